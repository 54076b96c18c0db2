#include "HostFeatures.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace zk::lv2 {

HostFeatures HostFeatures::find(const LV2_Feature* const* features) {
    HostFeatures host;
    for (const LV2_Feature* const* f = features; f != nullptr && *f != nullptr; ++f) {
        const char* uri = (*f)->URI;
        if (uri == nullptr || (*f)->data == nullptr) continue;
        if (std::strcmp(uri, LV2_URID__map) == 0)
            host.map = static_cast<const LV2_URID_Map*>((*f)->data);
        else if (std::strcmp(uri, LV2_LOG__log) == 0)
            host.log = static_cast<const LV2_Log_Log*>((*f)->data);
    }
    return host;
}

Log::Log(const HostFeatures& host) {
    // The log's message types are URIDs: without a map the host's log cannot be addressed.
    if (host.log == nullptr || host.log->printf == nullptr || host.map == nullptr ||
        host.map->map == nullptr)
        return;
    log_ = host.log;
    errorType_ = host.map->map(host.map->handle, LV2_LOG__Error);
    warningType_ = host.map->map(host.map->handle, LV2_LOG__Warning);
}

void Log::error(const char* format, ...) const {
    va_list args;
    va_start(args, format);
    write(errorType_, format, args);
    va_end(args);
}

void Log::warning(const char* format, ...) const {
    va_list args;
    va_start(args, format);
    write(warningType_, format, args);
    va_end(args);
}

void Log::write(LV2_URID type, const char* format, va_list args) const {
    char text[512];
    std::vsnprintf(text, sizeof text, format, args);
    if (log_ != nullptr)
        log_->printf(log_->handle, type, "TolvaLite: %s\n", text);
    else
        std::fprintf(stderr, "TolvaLite: %s\n", text);
}

} // namespace zk::lv2
