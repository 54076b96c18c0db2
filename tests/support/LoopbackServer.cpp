/*
 * Runs a small HTTP server on the loopback address inside the test process, with replies that can
 * be complete, silent, slow or endless. The constructor takes a free port and starts one thread,
 * which accepts a client, answers it and closes it before taking the next. Tests set replies by
 * path and read the request log from their own threads, so one mutex guards both. The socket loops
 * poll in short slices and look at the stop flag in between, which lets the destructor end the
 * thread.
 */
#include "LoopbackServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

namespace zk::test {

namespace {

constexpr int kPollMs = 20;

// Sends everything unless the client went away or the server is stopping.
bool sendAll(int fd, const std::string& data, const std::atomic<bool>& stop) {
    std::size_t sent = 0;
    while (sent < data.size() && !stop) {
        pollfd p{fd, POLLOUT, 0};
        if (::poll(&p, 1, kPollMs) <= 0) continue;
        // A send may take only part of the data, so sent advances by n. MSG_NOSIGNAL turns a
        // closed client into an error return; without it SIGPIPE could end the test process.
        const ssize_t n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return false;
        sent += static_cast<std::size_t>(n);
    }
    return sent == data.size();
}

// Waits until the client closes the connection (or the server stops).
void waitForClose(int fd, const std::atomic<bool>& stop) {
    char buffer[256];
    while (!stop) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, kPollMs) <= 0) continue;
        // Received bytes are thrown away. Zero means the client closed and a negative value an
        // error, and both end the wait.
        if (::recv(fd, buffer, sizeof buffer, 0) <= 0) return;
    }
}

} // namespace

LoopbackServer::LoopbackServer() {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel choose a free port, which getsockname reads back below.
    addr.sin_port = 0;
    socklen_t length = sizeof addr;
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(listener_, 8) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &length) != 0)
        return;
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread(&LoopbackServer::serve, this);
}

LoopbackServer::~LoopbackServer() {
    // The order matters: the flag ends the loop in serve, the join waits until the thread has let
    // go of the listener, and only then is it closed. The checks cover a constructor that returned
    // early.
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (listener_ >= 0) ::close(listener_);
}

void LoopbackServer::route(const std::string& path, Reply reply) {
    std::lock_guard lock(mutex_);
    routes_[path] = std::move(reply);
}

std::string LoopbackServer::url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

std::vector<std::string> LoopbackServer::paths() const {
    std::lock_guard lock(mutex_);
    return paths_;
}

std::vector<std::string> LoopbackServer::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

void LoopbackServer::clearLog() {
    std::lock_guard lock(mutex_);
    paths_.clear();
    requests_.clear();
}

void LoopbackServer::serve() {
    while (!stop_) {
        pollfd p{listener_, POLLIN, 0};
        if (::poll(&p, 1, kPollMs) <= 0) continue;
        const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) continue;
        // One client at a time: a Silent or Endless reply keeps later connections waiting in the
        // backlog until it ends.
        answer(client);
        ::close(client);
    }
}

void LoopbackServer::answer(int client) {
    // The request head, read for at most two seconds.
    std::string head;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536 && !stop_ &&
           std::chrono::steady_clock::now() < deadline) {
        pollfd p{client, POLLIN, 0};
        if (::poll(&p, 1, kPollMs) <= 0) continue;
        char buffer[4096];
        const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
        if (n <= 0) return;
        head.append(buffer, static_cast<std::size_t>(n));
    }
    const auto start = head.find(' ');
    // The path lies between the first two spaces, so "GET /v.json HTTP/1.1" gives /v.json. Without
    // both spaces the connection is closed with no reply and no log entry.
    const auto end = start == std::string::npos ? start : head.find(' ', start + 1);
    if (end == std::string::npos) return;
    const std::string path = head.substr(start + 1, end - start - 1);
    Reply reply;
    {
        // Held only to log the request and copy the reply, since the sending below can last as
        // long as the client stays.
        std::lock_guard lock(mutex_);
        paths_.push_back(path);
        requests_.push_back(head);
        auto it = routes_.find(path);
        if (it != routes_.end())
            reply = it->second;
        else
            reply.status = 404;
    }
    const std::string status = "HTTP/1.1 " + std::to_string(reply.status) + " X\r\n";
    switch (reply.mode) {
    case Mode::Respond: {
        std::string out = status + "Content-Type: application/json\r\nConnection: close\r\n";
        // Without this header the client learns the end of the body from the close that follows in
        // serve.
        if (reply.contentLength)
            out += "Content-Length: " + std::to_string(reply.body.size()) + "\r\n";
        sendAll(client, out + reply.headers + "\r\n" + reply.body, stop_);
        break;
    }
    case Mode::Silent:
        waitForClose(client, stop_);
        break;
    case Mode::Trickle: {
        if (!sendAll(client, status + "Connection: close\r\n\r\n", stop_)) break;
        // Valid JSON padded with a million blanks. At one character per pause of up to 50 ms it
        // would take about 50,000 seconds, so the client has to give up first.
        const std::string manifest = "{\"version\": \"9.9.9\"" + std::string(1000000, ' ') + "}";
        for (char c : manifest) {
            if (stop_ || !sendAll(client, std::string(1, c), stop_)) break;
            pollfd p{client, POLLIN, 0};
            char probe[64];
            if (::poll(&p, 1, 50) > 0 && ::recv(client, probe, sizeof probe, MSG_DONTWAIT) == 0)
                break; // the client gave up
        }
        break;
    }
    case Mode::Endless: {
        // The object is opened but its closing brace is never sent, so the body never becomes
        // complete JSON.
        if (!sendAll(client, status + "Connection: close\r\n\r\n{\"version\": \"9.9.9\"", stop_))
            break;
        const std::string blanks(16384, ' ');
        while (!stop_ && sendAll(client, blanks, stop_)) {
        }
        break;
    }
    }
}

} // namespace zk::test
