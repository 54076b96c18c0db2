// A minimal LV2 UI host for the panel's in-process tests: the feature list (parent window,
// resize, touch, idle marker, URID map and log, each optional), a write function and touch and
// resize callbacks that record what the UI sends, in order, and one UI instance.
#pragma once

#include "TestHost.h"

#include <lv2/ui/ui.h>

#include <cstdint>
#include <string>
#include <vector>

namespace zk::lv2::test {

// What the UI sent the host, in the order it sent it.
struct UiCall {
    enum Kind { Write, Touch, Release, Resize } kind;
    uint32_t port = 0;         // Write, Touch, Release
    float value = 0;           // Write
    int width = 0, height = 0; // Resize

    bool operator==(const UiCall&) const = default;
};
std::ostream& operator<<(std::ostream& os, const UiCall& call);

// Which features a host offers its UI.
struct UiOffer {
    bool parent = true; // the parent window given to open()
    bool resize = true;
    bool touch = true;
    bool log = true;
};

class FakeUiHost {
public:
    FakeUiHost();
    ~FakeUiHost(); // cleans the UI up when one is open
    FakeUiHost(const FakeUiHost&) = delete;
    FakeUiHost& operator=(const FakeUiHost&) = delete;

    // Instantiates the UI for `pluginUri` in `parent`, offering what `offer` says. Null on
    // refusal (the log then says why). `write` false passes no write function.
    LV2UI_Handle open(unsigned long parent, UiOffer offer = {}, const char* pluginUri = nullptr,
                      bool write = true);
    void close();

    void portEvent(uint32_t port, float value);
    void portEvent(uint32_t port, uint32_t size, uint32_t format, const void* buffer);
    int idle();

    const LV2UI_Descriptor* descriptor;
    LV2UI_Handle handle = nullptr;
    LV2UI_Widget widget = nullptr;
    std::vector<UiCall> calls;
    TestHost host; // its messages hold the UI's log lines

private:
    static void write(LV2UI_Controller controller, uint32_t port, uint32_t size, uint32_t protocol,
                      const void* buffer);
    static void touch(LV2UI_Feature_Handle self, uint32_t port, bool grabbed);
    static int resize(LV2UI_Feature_Handle self, int width, int height);

    LV2UI_Resize resizeFeature{};
    LV2UI_Touch touchFeature{};
    const LV2UI_Idle_Interface* idleInterface = nullptr;
};

} // namespace zk::lv2::test
