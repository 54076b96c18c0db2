// A minimal LV2 host for the wrapper's in-process tests: a URID map, a log that keeps what the
// plug-in writes, and one instance of a descriptor driven through its C functions.
#pragma once

#include <lv2/core/lv2.h>
#include <lv2/log/log.h>
#include <lv2/urid/urid.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace zk::lv2::test {

class TestHost {
public:
    TestHost();
    TestHost(const TestHost&) = delete;
    TestHost& operator=(const TestHost&) = delete;

    // Null-terminated; `withMap` and `withLog` choose which features are offered.
    const LV2_Feature* const* features(bool withMap = true, bool withLog = true);
    LV2_URID map(const std::string& uri);
    std::string unmap(LV2_URID urid) const;

    std::vector<std::string> messages; // "warning: ..." / "error: ...", one per log call
    LV2_URID_Map mapFeature{};

private:
    static LV2_URID mapUri(LV2_URID_Map_Handle handle, const char* uri);
    static int logPrintf(LV2_Log_Handle handle, LV2_URID type, const char* format, ...);
    static int logVprintf(LV2_Log_Handle handle, LV2_URID type, const char* format, va_list ap);

    std::map<std::string, LV2_URID> ids;
    LV2_Log_Log logFeature{};
    LV2_Feature mapEntry{}, logEntry{};
    const LV2_Feature* list[3]{};
};

// One plug-in instance: 0 is the mono descriptor, 1 the stereo one.
class Instance {
public:
    Instance(uint32_t index, double rate, const LV2_Feature* const* features);
    ~Instance();
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    bool valid() const { return handle != nullptr; }
    void connect(uint32_t port, void* data) { descriptor->connect_port(handle, port, data); }
    void activate();
    void deactivate();
    void run(uint32_t frames) { descriptor->run(handle, frames); }

    const LV2_Descriptor* descriptor = nullptr;
    LV2_Handle handle = nullptr;

private:
    bool active = false;
};

} // namespace zk::lv2::test
