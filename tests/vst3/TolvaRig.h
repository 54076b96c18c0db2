// Our own VST3 bundle (the build's TolvaLite.vst3) in the test host: its module, and instances
// of its mono and stereo classes made as hosts make them, set up and started.
#pragma once

#include "KnobState.h"
#include "Parameters.h"
#include "Render.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace zk::vst3::test {

// The class IDs as first published: they must never change.
inline constexpr Uid kMonoCid{0xF5FCF20B, 0x11C448D1, 0xBE960F05, 0x519F17D7};
inline constexpr Uid kStereoCid{0xEF427EE1, 0x18224063, 0xA97989B9, 0xDFB99A43};

inline constexpr ParamID kBass = plugin::paramId("bass");
inline constexpr ParamID kHigh = plugin::paramId("high");
inline constexpr ParamID kSurround = plugin::paramId("surround");
inline constexpr ParamID kTube = plugin::paramId("tube");
inline constexpr ParamID kMeter = plugin::kMeterId;
inline constexpr ParamID kBypass = plugin::kBypassId;

// The knobs' plain values in normalised form, as a host sends them.
inline double normalizedKnob(ParamID id, double plain) {
    const plugin::ParamInfo& p = plugin::kParams[id];
    return (plain - p.minValue) / (double{p.maxValue} - p.minValue);
}

struct TolvaRig {
    // The module, and an instance of the class with `channels` (0: none yet).
    explicit TolvaRig(int channels = 2) {
        std::string error;
        module = Module::open(ZK_VST3_DIR, &host, error);
        if (module == nullptr) {
            ADD_FAILURE() << error;
            return;
        }
        if (channels > 0) plugIn = make(channels, error);
        if (channels > 0 && plugIn == nullptr) ADD_FAILURE() << error;
    }
    bool ok() const { return module != nullptr && plugIn != nullptr; }
    std::unique_ptr<PlugIn> make(int channels, std::string& error) {
        return PlugIn::create(*module, channels == 1 ? kMonoCid : kStereoCid, host, error);
    }
    // Arranged for its own channels and started (setup, buses, setActive, setProcessing).
    static void start(PlugIn& p, int channels, double rate = 48000, int32 maxBlock = 4096) {
        const SpeakerArrangement a = channels == 1 ? SpeakerArr::kMono : SpeakerArr::kStereo;
        ASSERT_EQ(p.arrange(a, a), kResultTrue);
        std::string error;
        ASSERT_TRUE(p.start(rate, maxBlock, kRealtime, error)) << error;
    }
    // A started instance of the class with `channels`, with the knobs at `knobs` (plain values
    // in table order) set as a host restores them, through the state.
    std::unique_ptr<PlugIn> started(int channels, double rate, const std::vector<float>& knobs,
                                    int32 maxBlock = 4096) {
        std::string error;
        std::unique_ptr<PlugIn> p = make(channels, error);
        if (p == nullptr) {
            ADD_FAILURE() << error;
            return nullptr;
        }
        if (!knobs.empty()) {
            plugin::ParameterValues values;
            for (size_t id = 0; id < knobs.size(); ++id)
                values.setKnob(static_cast<uint32_t>(id), knobs[id]);
            const auto bytes = plugin::saveKnobs(values);
            EXPECT_EQ(p->loadState(std::string(bytes.begin(), bytes.end())), kResultOk);
        }
        start(*p, channels, rate, maxBlock);
        return p;
    }

    HostApplication host; // outlives the module and the instances
    std::unique_ptr<Module> module;
    std::unique_ptr<PlugIn> plugIn;
};

} // namespace zk::vst3::test
