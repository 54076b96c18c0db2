// The instance whose panel a snapshot shows: opened from a bundle through the host runtime,
// configured and initialised as a host does, its knobs set, and audio rendered through it so its
// meter and activity are those of a playing unit.
#pragma once

#include <zkplatform/AudioUnitHost.h>

#include <string>
#include <vector>

namespace zk::render {
class BlockSource;
}

namespace zk::snapshot {

class LiveUnit {
public:
    // Opens the bundle and one instance. Throws SnapshotError naming the failing call.
    explicit LiveUnit(const std::string& bundlePath);
    ~LiveUnit();
    LiveUnit(const LiveUnit&) = delete;
    LiveUnit& operator=(const LiveUnit&) = delete;

    // Float, non-interleaved formats with `channels` at `sampleRate`, the input callback, then
    // Initialize.
    void start(double sampleRate, int channels);
    void setParameter(AudioUnitParameterID id, float value);
    // Renders up to `seconds` of the source through the unit (the output is discarded).
    void play(render::BlockSource& source, double seconds);

    AudioUnit unit() const { return unit_; }

private:
    static OSStatus supplyInput(void* refCon, AudioUnitRenderActionFlags* flags,
                                const AudioTimeStamp* timeStamp, UInt32 bus, UInt32 frames,
                                AudioBufferList* ioData);

    static constexpr int kBlock = 512;
    ZKBundleRef bundle_ = nullptr;
    AudioComponentInstance unit_ = nullptr;
    bool initialized_ = false;
    int channels_ = 0;
    std::vector<std::vector<float>> input_, output_;
};

} // namespace zk::snapshot
