// The once-per-process sequence of the update check: throttle, request on a worker, storing on
// the main queue.
#include "UpdateCheck.h"

#include "HttpFetch.h"
#include "UpdateCheckInternal.h"

#include <zkplatform/CoreFoundation.h>
#include <zkplatform/Dispatch.h>

#include <dlfcn.h>

#include <atomic>
#include <cstdlib>
#include <memory>

namespace zk::ui::update {

namespace {

// Main thread only, like check() itself.
bool started = false;
std::atomic<int32_t> storedCount{0};

support::UserDefaults* storeOverride = nullptr;
double (*clockOverride)() = nullptr;
std::string urlOverride;
double timeoutOverride = 0;

support::UserDefaults& store() {
    return storeOverride ? *storeOverride : support::UserDefaults::standard();
}

double now() {
    return clockOverride ? clockOverride() : CFAbsoluteTimeGetCurrent();
}

// Lives until exit, when it cancels a request still in flight. libcurl (and the TLS library,
// which cleans up at exit) is set up first, so that the fetch is torn down before it.
support::HttpFetch& fetcher() {
    support::httpReady();
    static support::HttpFetch fetch;
    return fetch;
}

// A host may unload the plug-in while the worker runs or its result waits in the main queue:
// keep this code mapped for the life of the process once a request has been started.
void keepCodeLoaded() {
    Dl_info info{};
    if (::dladdr(reinterpret_cast<const void*>(&check), &info) != 0 && info.dli_fname)
        ::dlopen(info.dli_fname, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
}

void storeOnMain(void* context) {
    std::unique_ptr<detail::Manifest> manifest(static_cast<detail::Manifest*>(context));
    if (detail::storeManifest(*manifest, store(), now())) storedCount.fetch_add(1);
}

// Worker: parse there, carry the values to the main queue.
void received(std::optional<std::string> body) {
    if (!body) return;
    auto manifest = detail::parseManifest(*body);
    if (!manifest) return;
    auto* context = new detail::Manifest(std::move(*manifest));
    dispatch_async_f(dispatch_get_main_queue(), context, &storeOnMain);
}

} // namespace

void check() {
    if (started) return;
    started = true;
    try {
        const char* variable = std::getenv("ZK_UPDATE_URL");
        const bool fromEnvironment = variable && variable[0];
        if (!fromEnvironment && !detail::isDue(store(), now())) return;
        const std::string url = fromEnvironment       ? std::string(variable)
                                : urlOverride.empty() ? detail::builtInUrl()
                                                      : urlOverride;
        if (!support::isFetchableUrl(url)) return;
        support::FetchLimits limits;
        if (timeoutOverride > 0) limits.timeoutSeconds = timeoutOverride;
        keepCodeLoaded();
        fetcher().start(url, limits, &received);
    } catch (...) {
        // Silent: the next process tries again.
    }
}

int32_t generation() {
    return storedCount.load();
}

namespace testing {

void reset() {
    fetcher().cancel();
    started = false;
}

bool finish(double seconds) {
    const bool idle = fetcher().wait(seconds);
    ZKMainQueueDrainFor(seconds);
    return idle;
}

void setStore(support::UserDefaults* s) {
    storeOverride = s;
}

void setClock(double (*clock)()) {
    clockOverride = clock;
}

void setBuiltInUrl(std::string url) {
    urlOverride = std::move(url);
}

void setTimeout(double seconds) {
    timeoutOverride = seconds;
}

} // namespace testing

} // namespace zk::ui::update
