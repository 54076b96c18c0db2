// A real TolvaLite instance opened from the built bundle through the host runtime, as a host
// would open it, with an event listener that records what the host hears from the editor:
// gesture begins and ends and parameter changes.
#pragma once

#include "PanelController.h"

#include <zkplatform/AudioUnitHost.h>

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace zk::ui::test {

struct HostEvent {
    AudioUnitEventType type; // kAudioUnitEvent_* (0 value, 1 begin, 2 end)
    AudioUnitParameterID param;
    float value; // value changes only

    bool operator==(const HostEvent& o) const {
        // Values within single-precision rounding of the travel mapping count as equal.
        return type == o.type && param == o.param &&
               (type != 0 || std::fabs(value - o.value) <= 1e-6f);
    }
};
inline HostEvent began(AudioUnitParameterID p) {
    return {kAudioUnitEvent_BeginParameterChangeGesture, p, 0};
}
inline HostEvent ended(AudioUnitParameterID p) {
    return {kAudioUnitEvent_EndParameterChangeGesture, p, 0};
}
inline HostEvent changed(AudioUnitParameterID p, float v) {
    return {kAudioUnitEvent_ParameterValueChange, p, v};
}
void PrintTo(const HostEvent& e, std::ostream* os);

class LiveUnit {
public:
    LiveUnit();
    ~LiveUnit();
    LiveUnit(const LiveUnit&) = delete;
    LiveUnit& operator=(const LiveUnit&) = delete;

    // Empty when the instance is open, else why not.
    const std::string& failure() const { return failure_; }
    AudioUnit unit() const { return unit_; }

    void set(AudioUnitParameterID id, float value);
    float get(AudioUnitParameterID id) const;

    // Stereo at 48 kHz with silence as input, then Initialize.
    void initialize();
    // One block of 512 frames through the unit.
    void render();
    void setBypass(bool on);

    // What the host heard since the last call (synchronous delivery, in order).
    std::vector<HostEvent> takeEvents();

private:
    static void heard(void* self, void*, const AudioUnitEvent* event, UInt64, Float32 value);
    static OSStatus silence(void*, AudioUnitRenderActionFlags*, const AudioTimeStamp*, UInt32,
                            UInt32 frames, AudioBufferList* list);

    std::string failure_;
    ZKBundleRef bundle_ = nullptr;
    AudioComponentInstance unit_ = nullptr;
    AUEventListenerRef listener_ = nullptr;
    std::vector<HostEvent> events_;
    std::vector<float> buffer_;
    std::vector<float> zeros_ = std::vector<float>(512);
    Float64 sampleTime_ = 0;
    bool initialized_ = false;
};

// A controller of no instance, for geometry and drawing: its clock stands at 0, it finds no
// saved scale and saves none.
inline PanelController offline() {
    return PanelController(nullptr, {190, 690}, "test",
                           {[] { return 0.0; }, [](const std::string&) { return 0.0; },
                            [](const std::string&, double) {}});
}

// A fixture holding one live instance; tests are skipped when the bundle is not built.
class LiveUnitTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!live.failure().empty()) GTEST_SKIP() << live.failure();
    }
    LiveUnit live;
};

} // namespace zk::ui::test
