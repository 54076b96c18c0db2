#include "AudioThread.h"

namespace zk::clap::test {

AudioThread::AudioThread() : thread_([this] { loop(); }) {}

AudioThread::~AudioThread() {
    {
        const std::lock_guard lock(mutex_);
        quit_ = true;
    }
    wake_.notify_one();
    thread_.join();
}

void AudioThread::run(const std::function<void()>& task) {
    std::unique_lock lock(mutex_);
    task_ = &task;
    wake_.notify_one();
    done_.wait(lock, [this] { return task_ == nullptr; });
}

void AudioThread::loop() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return quit_ || task_ != nullptr; });
        if (task_ != nullptr) {
            // The task runs unlocked: the trap around the plug-in's call sees no lock of ours.
            const std::function<void()>* task = task_;
            lock.unlock();
            (*task)();
            lock.lock();
            task_ = nullptr;
            done_.notify_one();
        } else if (quit_) {
            return;
        }
    }
}

} // namespace zk::clap::test
