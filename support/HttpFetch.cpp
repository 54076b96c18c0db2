#include "HttpFetch.h"

#include <curl/curl.h>

#include <chrono>
#include <memory>
#include <string_view>

namespace zk::support {

namespace {

struct Body {
    std::string data;
    std::size_t maxBytes = 0;
};

// Returning less than it was given aborts the transfer (CURLE_WRITE_ERROR).
std::size_t onData(char* bytes, std::size_t size, std::size_t count, void* user) {
    auto* body = static_cast<Body*>(user);
    const std::size_t length = size * count;
    if (length > body->maxBytes - body->data.size()) return 0;
    try {
        body->data.append(bytes, length);
    } catch (...) {
        return 0;
    }
    return length;
}

std::string lower(const char* text) {
    std::string out;
    for (const char* c = text; c && *c; ++c)
        out += static_cast<char>(*c >= 'A' && *c <= 'Z' ? *c - 'A' + 'a' : *c);
    return out;
}

struct UrlParts {
    std::string scheme; // lower case; empty when the URL does not parse
    std::string host;   // lower case, without a trailing dot
};

UrlParts partsOf(const std::string& url) {
    std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> handle(curl_url(), &curl_url_cleanup);
    if (!handle || curl_url_set(handle.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK)
        return {};
    char* scheme = nullptr;
    char* host = nullptr;
    UrlParts parts;
    if (curl_url_get(handle.get(), CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
        curl_url_get(handle.get(), CURLUPART_HOST, &host, 0) == CURLUE_OK) {
        parts.scheme = lower(scheme);
        parts.host = lower(host);
        if (!parts.host.empty() && parts.host.back() == '.') parts.host.pop_back();
    }
    curl_free(scheme);
    curl_free(host);
    return parts;
}

struct Easy {
    CURL* handle = curl_easy_init();
    curl_slist* headers = nullptr;
    ~Easy() {
        if (handle) curl_easy_cleanup(handle);
        curl_slist_free_all(headers);
    }
};

// Every limit of the transfer. False when libcurl refuses one of them: better no request than
// one without its limits.
bool configure(Easy& easy, const std::string& url, const FetchLimits& limits, Body& body) {
    CURL* h = easy.handle;
    const auto ms = static_cast<long>(limits.timeoutSeconds * 1000.0);
    const bool https = partsOf(url).scheme == "https";
    for (const char* line : {"Cache-Control: no-cache", "Pragma: no-cache"}) {
        curl_slist* longer = curl_slist_append(easy.headers, line);
        if (!longer) return false;
        easy.headers = longer;
    }
    bool ok = true;
    ok = ok && curl_easy_setopt(h, CURLOPT_URL, url.c_str()) == CURLE_OK;
    ok = ok && curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK;
    // A redirect never leaves TLS once the request started with it.
    ok = ok && curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, https ? "https" : "http,https") ==
                   CURLE_OK;
    ok = ok && curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L) == CURLE_OK;
    ok = ok && curl_easy_setopt(h, CURLOPT_MAXREDIRS, limits.maxRedirects) == CURLE_OK;
    ok = ok && curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, ms) == CURLE_OK;
    ok = ok && curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, ms) == CURLE_OK;
    ok = ok && curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L) == CURLE_OK;
    ok = ok && curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L) == CURLE_OK;
    ok = ok && curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L) == CURLE_OK;
    ok = ok && curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE,
                                static_cast<curl_off_t>(limits.maxBytes)) == CURLE_OK;
    ok = ok && curl_easy_setopt(h, CURLOPT_HTTPHEADER, easy.headers) == CURLE_OK;
    ok = ok && curl_easy_setopt(h, CURLOPT_USERAGENT, "ZelvikUpdateCheck/1") == CURLE_OK;
    ok = ok && curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &onData) == CURLE_OK;
    ok = ok && curl_easy_setopt(h, CURLOPT_WRITEDATA, &body) == CURLE_OK;
    // One request: no connection is kept open after it.
    ok = ok && curl_easy_setopt(h, CURLOPT_FORBID_REUSE, 1L) == CURLE_OK;
    // Cancelling must not wait for a name lookup that hangs.
    curl_easy_setopt(h, CURLOPT_QUICK_EXIT, 1L);
    return ok;
}

} // namespace

bool httpReady() {
    // Never undone: a host may use libcurl itself.
    static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    return ready;
}

bool isFetchableUrl(const std::string& url) {
    const UrlParts parts = partsOf(url);
    if (parts.scheme != "http" && parts.scheme != "https") return false;
    // Names under .invalid never resolve: not even a name lookup leaves the machine.
    const std::string_view host = parts.host;
    return !host.empty() && host != "invalid" && !host.ends_with(".invalid");
}

HttpFetch::~HttpFetch() {
    cancel();
}

bool HttpFetch::start(const std::string& url, const FetchLimits& limits, Done done) {
    if (!isFetchableUrl(url) || !httpReady()) return false;
    {
        std::lock_guard lock(mutex_);
        if (running_) return false;
    }
    cancel(); // joins a finished worker and frees its handle
    CURLM* multi = curl_multi_init();
    if (!multi) return false;
    multi_ = multi;
    stop_ = false;
    {
        std::lock_guard lock(mutex_);
        running_ = true;
    }
    try {
        worker_ = std::thread(&HttpFetch::run, this, url, limits, std::move(done));
    } catch (...) {
        {
            std::lock_guard lock(mutex_);
            running_ = false;
        }
        curl_multi_cleanup(multi);
        multi_ = nullptr;
        return false;
    }
    return true;
}

void HttpFetch::run(std::string url, FetchLimits limits, Done done) {
    std::optional<std::string> result;
    try {
        auto* multi = static_cast<CURLM*>(multi_);
        Body body;
        body.maxBytes = limits.maxBytes;
        Easy easy;
        if (easy.handle && configure(easy, url, limits, body) &&
            curl_multi_add_handle(multi, easy.handle) == CURLM_OK) {
            CURLcode code = CURLE_FAILED_INIT;
            int running = 1;
            while (!stop_.load()) {
                if (curl_multi_perform(multi, &running) != CURLM_OK) break;
                if (running == 0) {
                    int queued = 0;
                    while (CURLMsg* msg = curl_multi_info_read(multi, &queued))
                        if (msg->msg == CURLMSG_DONE) code = msg->data.result;
                    break;
                }
                // Wakes for socket activity, libcurl's own timers, or cancel().
                if (curl_multi_poll(multi, nullptr, 0, 1000, nullptr) != CURLM_OK) break;
            }
            curl_multi_remove_handle(multi, easy.handle);
            if (code == CURLE_OK && !stop_.load()) result = std::move(body.data);
        }
    } catch (...) {
        result.reset();
    }
    try {
        done(std::move(result));
    } catch (...) {
        // The receiver's failure is its own; the worker still ends cleanly.
    }
    {
        std::lock_guard lock(mutex_);
        running_ = false;
    }
    idle_.notify_all();
}

bool HttpFetch::wait(double seconds) {
    std::unique_lock lock(mutex_);
    return idle_.wait_for(lock, std::chrono::duration<double>(seconds),
                          [this] { return !running_; });
}

void HttpFetch::cancel() {
    stop_ = true;
    if (multi_) curl_multi_wakeup(static_cast<CURLM*>(multi_));
    if (worker_.joinable()) worker_.join();
    if (multi_) curl_multi_cleanup(static_cast<CURLM*>(multi_));
    multi_ = nullptr;
}

} // namespace zk::support
