// The test host's audio thread: a thread of its own that runs what the host hands it (the
// plug-in's [audio-thread] calls) while the main thread waits, so the plug-in meets two real
// threads and the host can tell them apart.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace zk::clap::test {

class AudioThread {
public:
    AudioThread();
    ~AudioThread();
    AudioThread(const AudioThread&) = delete;
    AudioThread& operator=(const AudioThread&) = delete;

    // Runs `task` there and returns once it is done.
    void run(const std::function<void()>& task);
    std::thread::id id() const { return thread_.get_id(); }

private:
    void loop();
    std::mutex mutex_;
    std::condition_variable wake_, done_;
    const std::function<void()>* task_ = nullptr;
    bool quit_ = false;
    std::thread thread_; // last: starts once the members above exist
};

} // namespace zk::clap::test
