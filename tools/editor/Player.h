// Plays a source through the live unit at real-time pace, looping it. Three threads:
//  - the feeder reads the source (file reads, reopening at the end) into a lock-free ring;
//  - the render thread (PortAudio's audio thread, or our own clock-paced thread when there is
//    no device or it went away) pops a block, renders it through the unit, hands it to the
//    recorder's ring and to the device: no allocation, lock or system call there;
//  - the watcher notices a device that stopped and carries on by the clock.
#pragma once

#include "editor/AudioOutput.h"
#include "editor/Recorder.h"
#include "editor/SampleRing.h"
#include "host/UnitHost.h"
#include "render/BlockSource.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace zk::editor {

class Player {
public:
    using SourceMaker = std::function<std::unique_ptr<render::BlockSource>()>;
    static constexpr int kBlock = 512; // frames per render call

    // `first` is the opened source; `reopen` opens it again each time it ends. `recorder` may
    // be null.
    Player(tool::UnitHost& unit, std::unique_ptr<render::BlockSource> first, SourceMaker reopen,
           Recorder* recorder);
    ~Player();
    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;

    // Starts playing on the default output device, or paced by the clock when `useDevice` is
    // false or no device plays (then says so once on stderr).
    void start(bool useDevice);
    void stop();

private:
    static void renderToDevice(void* self, float* interleaved, unsigned long frames);
    void render(float* deviceOut, int frames) noexcept; // deviceOut may be null
    void feed();
    void watch(); // device mode: watches it; clock mode: paces the renders

    tool::UnitHost& unit_;
    std::unique_ptr<render::BlockSource> source_;
    SourceMaker reopen_;
    Recorder* recorder_;
    const int channels_;
    const double rate_;

    SampleRing input_;
    std::vector<float> inInterleaved_, outInterleaved_, inPlanar_, outPlanar_;
    AudioOutput output_;
    std::mutex outputMutex_; // the watcher and stop() both may close the device
    std::atomic<bool> deviceMode_{false};
    std::atomic<bool> stop_{false};
    std::thread feeder_, watcher_;
};

} // namespace zk::editor
