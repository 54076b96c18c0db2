// The table every format reads, against the component that declares its parameters from it and
// reports its latency on its own: the two must agree.
#include "ChainLatency.h"
#include "Parameters.h"
#include "TolvaLite.h"
#include "dsp/PathDelay.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

namespace zk::plugin::test {
namespace {

std::unique_ptr<TolvaLite> component() {
    return std::make_unique<TolvaLite>(
        nullptr, AudioComponentDescription{kAudioUnitType_Effect, 0, 0, 0, 0});
}

TEST(Table, TheComponentDeclaresExactlyTheTable) {
    const auto effect = component();
    ASSERT_EQ(effect->parameterCount(), size_t{kParamCount});
    for (const ParamInfo& p : kParams) {
        const ParamDef& def = effect->paramDef(p.id);
        EXPECT_STREQ(def.name, p.name);
        EXPECT_EQ(def.minValue, p.minValue) << p.name;
        EXPECT_EQ(def.maxValue, p.maxValue) << p.name;
        EXPECT_EQ(def.defaultValue, p.defaultValue) << p.name;
        EXPECT_EQ(def.isMeter, p.isMeter()) << p.name;
        EXPECT_EQ(def.unit, p.unit == ParamUnit::Decibels ? kAudioUnitParameterUnit_Decibels
                                                          : kAudioUnitParameterUnit_Generic);
        if (!p.isMeter()) {
            EXPECT_EQ(std::string(p.option), "--" + std::string(p.symbol));
        }
    }
}

TEST(Table, TheChainsLatencyIsTheComponentsLookAheadPlusTheResamplers) {
    for (const double rate : {8000.0, 22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 192000.0,
                              384000.0, 400000.0, 705600.0, 768000.0}) {
        const auto effect = component();
        effect->prepare(rate, 4096, 2);
        const auto lookAhead = std::llround(effect->latencySeconds() * rate);
        EXPECT_EQ(chainLatencyFrames(rate), lookAhead + unreportedDelayFrames(rate)) << rate;
    }
    EXPECT_EQ(chainLatencyFrames(7999.0), 0u);
}

} // namespace
} // namespace zk::plugin::test
