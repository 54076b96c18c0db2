// A tiny HTTP/1.1 server on 127.0.0.1 (an ephemeral port) for the update check's tests: one
// connection at a time, each answered by the reply set for its path, then closed. It stops
// by itself when destroyed.
#pragma once

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zk::test {

class LoopbackServer {
public:
    enum class Mode {
        Respond, // status line, headers, body
        Silent,  // reads the request, never answers
        Trickle, // headers, then one byte of a valid manifest every 50 ms, never finishing
        Endless, // headers without a length, then blank bytes as fast as they are taken
    };
    struct Reply {
        Mode mode = Mode::Respond;
        int status = 200;
        std::string body;
        std::string headers;       // extra header lines, each ending in \r\n
        bool contentLength = true; // send Content-Length (else the body ends with the connection)
    };

    LoopbackServer();
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    // Replies for a path (a request for any other path gets 404).
    void route(const std::string& path, Reply reply);
    std::string url(const std::string& path) const;
    // The paths asked for so far, and the raw request heads.
    std::vector<std::string> paths() const;
    std::vector<std::string> requests() const;
    void clearLog();

private:
    void serve();
    void answer(int client);

    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    mutable std::mutex mutex_;
    std::map<std::string, Reply> routes_;
    std::vector<std::string> paths_;
    std::vector<std::string> requests_;
    std::thread thread_;
};

} // namespace zk::test
