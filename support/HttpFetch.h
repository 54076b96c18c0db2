// One bounded HTTP(S) GET on a worker thread of its own (libcurl): peer and host verified, only
// http and https (a redirect from https stays on https), a few redirects, a total time limit,
// the body capped, no cache answering for the server.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace zk::support {

struct FetchLimits {
    double timeoutSeconds = 15;        // connecting, and the whole transfer
    std::size_t maxBytes = 256 * 1024; // a longer body aborts the transfer
    long maxRedirects = 3;
};

class HttpFetch {
public:
    // Runs on the worker once the transfer has ended: the body, or nothing when the transfer
    // failed, was refused, ran over a limit or was cancelled.
    using Done = std::function<void(std::optional<std::string> body)>;

    HttpFetch() = default;
    HttpFetch(const HttpFetch&) = delete;
    HttpFetch& operator=(const HttpFetch&) = delete;
    // Cancels a transfer in flight and waits for its thread (at once: the worker is woken).
    ~HttpFetch();

    // Starts the GET and returns at once; false (and `done` never runs) when `url` is not
    // fetchable, a transfer is already running, or no worker could be started.
    bool start(const std::string& url, const FetchLimits& limits, Done done);
    // Waits up to `seconds` for the transfer to end; true when no transfer is running.
    bool wait(double seconds);
    // Ends a transfer in flight (its `done` sees nothing) and waits for the worker.
    void cancel();

private:
    void run(std::string url, FetchLimits limits, Done done);

    std::mutex mutex_;
    std::condition_variable idle_;
    bool running_ = false;
    std::atomic<bool> stop_{false};
    void* multi_ = nullptr; // CURLM*, made before the worker starts so cancel() can wake it
    std::thread worker_;
};

// libcurl's process-wide set-up (TLS library included), done once; false when it failed.
// Call it before making an HttpFetch that lives until exit, so that the fetch is torn down
// (its transfer cancelled) before the TLS library's own exit handler runs.
bool httpReady();

// Whether `url` parses as an absolute http or https URL whose host may resolve (a name under
// .invalid never does).
bool isFetchableUrl(const std::string& url);

} // namespace zk::support
