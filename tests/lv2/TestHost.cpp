#include "TestHost.h"

#include <cstdarg>
#include <cstdio>

namespace zk::lv2::test {

TestHost::TestHost() {
    mapFeature = {this, &TestHost::mapUri};
    logFeature = {this, &TestHost::logPrintf, &TestHost::logVprintf};
    mapEntry = {LV2_URID__map, &mapFeature};
    logEntry = {LV2_LOG__log, &logFeature};
}

const LV2_Feature* const* TestHost::features(bool withMap, bool withLog) {
    size_t n = 0;
    if (withMap) list[n++] = &mapEntry;
    if (withLog) list[n++] = &logEntry;
    list[n] = nullptr;
    return list;
}

LV2_URID TestHost::map(const std::string& uri) {
    const auto found = ids.find(uri);
    if (found != ids.end()) return found->second;
    const auto id = static_cast<LV2_URID>(ids.size() + 1);
    ids.emplace(uri, id);
    return id;
}

std::string TestHost::unmap(LV2_URID urid) const {
    for (const auto& [uri, id] : ids)
        if (id == urid) return uri;
    return {};
}

LV2_URID TestHost::mapUri(LV2_URID_Map_Handle handle, const char* uri) {
    return static_cast<TestHost*>(handle)->map(uri);
}

int TestHost::logPrintf(LV2_Log_Handle handle, LV2_URID type, const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    const int n = logVprintf(handle, type, format, ap);
    va_end(ap);
    return n;
}

int TestHost::logVprintf(LV2_Log_Handle handle, LV2_URID type, const char* format, va_list ap) {
    auto* self = static_cast<TestHost*>(handle);
    char text[1024];
    const int n = std::vsnprintf(text, sizeof text, format, ap);
    const std::string uri = self->unmap(type);
    const std::string kind = uri == LV2_LOG__Error     ? "error"
                             : uri == LV2_LOG__Warning ? "warning"
                                                       : "other";
    self->messages.push_back(kind + ": " + text);
    return n;
}

} // namespace zk::lv2::test
