// One instance's panel through clap.gui: the panel module's view embedded in the host's X11
// window, fed from the core (values, the blocks processed, the bypass) and driven by the host's
// main loop only: a timer of its timer-support, and its posix-fd-support watching the X
// connection where it offers one (plugin/PanelConnections.h). The user's edits go to the core at
// once and to the host as output events (EventQueue), with a request to flush when no block runs.
// [main-thread] for every call.
#pragma once

#include "PanelConnections.h"
#include "PanelLoader.h"

#include "abi/Clap.h"

#include <cstdint>

namespace zk::clap {

class Plugin;

class Gui final : public plugin::ConnectionPanel {
public:
    explicit Gui(Plugin& plugin);
    // With the instance: no more requests to its host.
    ~Gui() {
        quiet_ = true;
        destroy();
    }
    Gui(const Gui&) = delete;
    Gui& operator=(const Gui&) = delete;

    // Embedded X11 only; false for any other api, a floating window, a second panel, a host
    // without timer-support, or a module that cannot be loaded (the log says which).
    bool create(const char* api, bool floating);
    // Unregisters the timer and the descriptor, releases any held gesture, frees the panel.
    void destroy();
    bool created() const { return panel_ != nullptr; }

    bool setParent(const clap_window_t* window);
    bool setScale(double scale);
    bool size(uint32_t* width, uint32_t* height);
    bool resizeHints(clap_gui_resize_hints_t* hints);
    bool adjustSize(uint32_t* width, uint32_t* height);
    bool setSize(uint32_t width, uint32_t height);
    bool setVisible(bool visible);

    void onTimer(clap_id timer);
    // One pass of the panel: its window events, the values, a draw when anything changed.
    void idle() override;

    // The host of this instance watches `fd`, or stops.
    bool watchFd(int fd) override;
    void unwatchFd(int fd) override;

private:
    static float value(void* self, uint32_t id);
    static int activity(void* self, uint32_t* blocks, int* bypassed);
    static void edit(void* self, uint32_t id, float value);
    static void gesture(void* self, uint32_t id, int begin);
    static void resize(void* self, uint32_t width, uint32_t height);
    void requestFlush();
    void followConnection();

    Plugin& plugin_;
    const ZKPanelModule& module() const { return library_->module(); }
    std::unique_ptr<plugin::PanelModuleLibrary> library_;
    ZKPanel* panel_ = nullptr;
    clap_id timer_ = CLAP_INVALID_ID;
    int fd_ = -1;         // the connection this panel is watched by, or -1
    bool inIdle_ = false; // the grip's new sizes come from inside idle()
    bool quiet_ = false;  // the instance goes: no more requests to its host
};

} // namespace zk::clap
