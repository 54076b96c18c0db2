// What the wrapper takes from the host's feature list, and the one place it writes messages:
// the host's log where it offers one (log:log together with urid:map), else standard error.
// [instantiation threads only] Nothing here runs on the audio thread.
#pragma once

#include <cstdarg>

#include <lv2/core/lv2.h>
#include <lv2/log/log.h>
#include <lv2/urid/urid.h>

namespace zk::lv2 {

struct HostFeatures {
    const LV2_URID_Map* map = nullptr;
    const LV2_Log_Log* log = nullptr;

    // Reads a feature list that may be null or hold null entries; later duplicates win.
    static HostFeatures find(const LV2_Feature* const* features);
};

class Log {
public:
    Log() = default;
    explicit Log(const HostFeatures& host);

    // One line, "TolvaLite: " and the formatted text.
    void error(const char* format, ...) const __attribute__((format(printf, 2, 3)));
    void warning(const char* format, ...) const __attribute__((format(printf, 2, 3)));

private:
    void write(LV2_URID type, const char* format, va_list args) const;

    const LV2_Log_Log* log_ = nullptr;
    LV2_URID errorType_ = 0;
    LV2_URID warningType_ = 0;
};

} // namespace zk::lv2
