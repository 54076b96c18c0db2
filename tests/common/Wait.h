// Waiting in tests for something another process or thread does, within a bound that only a
// broken program comes near.
#pragma once

#include <chrono>
#include <thread>

namespace zk::test {

// Asks `done` until it says yes, calling `between` after each no (a short sleep, a turn of a run
// loop); false when `seconds` pass first.
template <typename Done, typename Between>
bool waitUntil(double seconds, Done done, Between between) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        between();
    }
    return true;
}

// The same, sleeping `pause` between the asks.
template <typename Done>
bool pollUntil(double seconds, Done done, std::chrono::milliseconds pause) {
    return waitUntil(seconds, done, [pause] { std::this_thread::sleep_for(pause); });
}

} // namespace zk::test
