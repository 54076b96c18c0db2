// The core as every format drives it: the latency it reports is the delay an impulse sees,
// processed or bypassed; the bypass crossfades without a click; host blocks of any size give the
// output the engine's own grid gives; events apply from their frame on; and the audio path
// allocates and locks nothing.
#include "Processor.h"
#include "AllocationTrap.h"
#include "ChainLatency.h"
#include "Planar.h"

#include <gtest/gtest.h>

#include <limits>
#include <numeric>
#include <span>

namespace zk::plugin::test {
namespace {

using zk::test::errorEnergyDb;
using zk::test::largestStep;
using zk::test::musicLike;
using zk::test::peakFrame;
using zk::test::Planar;
using zk::test::sine;

// Renders `in` through `p` in blocks that cycle through `pattern`, applying `events` (frames
// counted from the start of the signal) in the blocks they fall in.
Planar render(Processor& p, const Planar& in, const std::vector<uint32_t>& pattern,
              const std::vector<ParameterEvent>& events = {}) {
    Planar out(in.size(), std::vector<float>(in[0].size()));
    size_t next = 0;
    for (size_t pos = 0, k = 0; pos < in[0].size(); ++k) {
        const auto n = static_cast<uint32_t>(
            std::min<size_t>(pattern[k % pattern.size()], in[0].size() - pos));
        std::vector<ParameterEvent> local;
        while (next < events.size() && events[next].frame < pos + n) {
            ParameterEvent e = events[next++];
            e.frame -= static_cast<uint32_t>(pos);
            local.push_back(e);
        }
        const float* ins[2]{};
        float* outs[2]{};
        for (size_t c = 0; c < in.size(); ++c) {
            ins[c] = in[c].data() + pos;
            outs[c] = out[c].data() + pos;
        }
        p.process(ins, outs, n, local);
        pos += n;
    }
    return out;
}

void setKnobs(Processor& p, float bass, float high, float surround, float tube) {
    p.parameters().setKnob(0, bass);
    p.parameters().setKnob(1, high);
    p.parameters().setKnob(2, surround);
    p.parameters().setKnob(3, tube);
}

TEST(Processor, AnImpulseComesOutAsLateAsTheLatencySaysProcessedAndBypassed) {
    for (const double rate : {8000.0, 44100.0, 48000.0, 96000.0, 192000.0, 768000.0})
        for (const uint32_t channels : {1u, 2u})
            for (const bool enabled : {true, false}) {
                Processor p(channels);
                ASSERT_TRUE(p.activate(rate));
                EXPECT_EQ(p.latencyFrames(), chainLatencyFrames(rate)) << rate;
                p.setEnabled(enabled);
                const auto frames = static_cast<size_t>(rate / 10);
                Planar in(channels, std::vector<float>(frames));
                for (auto& ch : in)
                    ch[frames / 4] = 0.5f;
                const Planar out = render(p, in, {512});
                for (size_t c = 0; c < channels; ++c) {
                    EXPECT_EQ(peakFrame(out[c]), frames / 4 + p.latencyFrames())
                        << rate << " Hz, " << channels << " channels, enabled " << enabled;
                    if (!enabled) { // bypassed: the input itself, delayed
                        EXPECT_EQ(out[c][frames / 4 + p.latencyFrames()], 0.5f);
                    }
                }
            }
}

TEST(Processor, TheLatencyIsTheChainsAtTheCommonRates) {
    const struct {
        double rate;
        uint32_t frames;
    } cases[] = {{44100, 233}, {48000, 252}, {96000, 492}};
    for (const auto& c : cases) {
        Processor p(2);
        ASSERT_TRUE(p.activate(c.rate));
        EXPECT_EQ(p.latencyFrames(), c.frames) << c.rate;
    }
}

TEST(Processor, SwitchingTheBypassOnASineMakesNoStepBeyondItsOwn) {
    constexpr double kRate = 48000;
    const Planar in = sine(2, 48000, kRate, 220, 0.5f);
    // The steps of either side on its own: the sine, and the sine processed throughout.
    Processor processed(2);
    ASSERT_TRUE(processed.activate(kRate));
    setKnobs(processed, 3, 2, 2, 4);
    const float own = std::max(largestStep(in, 1), largestStep(render(processed, in, {256}), 2000));
    Processor p(2);
    ASSERT_TRUE(p.activate(kRate));
    setKnobs(p, 3, 2, 2, 4);
    // Off and on every 0.1 s, and once back in the middle of a ramp.
    std::vector<ParameterEvent> events;
    for (uint32_t f = 4800; f < 40000; f += 4800)
        events.push_back({f, kBypassId, (f / 4800) % 2 ? 1.0f : 0.0f});
    events.push_back({40000, kBypassId, 1.0f});
    events.push_back({40300, kBypassId, 0.0f});
    const Planar out = render(p, in, {256}, events);
    EXPECT_LE(largestStep(out, 2000), 1.5f * own);
}

// `in` through a fresh stereo instance at `rate`, knobs at 4/3/3/6, in blocks of `pattern`.
Planar renderFresh(const Planar& in, double rate, const std::vector<uint32_t>& pattern) {
    Processor p(2);
    EXPECT_TRUE(p.activate(rate));
    setKnobs(p, 4, 3, 3, 6);
    return render(p, in, pattern);
}

TEST(Processor, HostBlocksOnTheEnginesGridGiveTheOutputOfOneBlock) {
    const Planar in = musicLike(2, 30000, 44100);
    const Planar whole = renderFresh(in, 44100, {30000});
    for (const auto& pattern :
         std::vector<std::vector<uint32_t>>{{256}, {512}, {4096}, {8192}, {256, 1024, 768}})
        EXPECT_EQ(renderFresh(in, 44100, pattern), whole) << pattern[0];
}

TEST(Processor, AnyOtherSplitAgreesFarBelowHearingOnceSettled) {
    // The engine's 256-frame grid starts again with each block, so a split off that grid moves
    // its control steps; once the controls have settled (after two seconds) only rounding
    // remains: below -120 dB of the signal, no sample 1e-5 apart; never equal to the bit.
    const Planar in = musicLike(2, 3 * 48000, 48000);
    const Planar reference = renderFresh(in, 48000, {512});
    for (const auto& pattern : std::vector<std::vector<uint32_t>>{
             {1}, {7}, {64}, {1000}, {4095}, {1, 4096, 333, 17, 2048}}) {
        const Planar split = renderFresh(in, 48000, pattern);
        EXPECT_LT(errorEnergyDb(split, reference, 2 * 48000), -120.0) << pattern[0];
        float peak = 0;
        for (size_t c = 0; c < 2; ++c)
            for (size_t i = 2 * 48000; i < in[c].size(); ++i)
                peak = std::max(peak, std::fabs(split[c][i] - reference[c][i]));
        EXPECT_LT(peak, 1e-5f) << pattern[0];
    }
}

TEST(Processor, AKnobEventChangesTheSoundFromItsFrame) {
    constexpr double kRate = 48000;
    const Planar in = musicLike(2, 20000, kRate);
    constexpr uint32_t kAt = 10000 + 37; // inside a 512-frame block, off the engine's grid
    // Both runs split the block at the event's frame; only one changes TUBE there.
    const auto run = [&](float tube, uint32_t& latency) {
        Processor p(2);
        EXPECT_TRUE(p.activate(kRate));
        setKnobs(p, 2, 0, 0, 0);
        latency = p.latencyFrames();
        return render(p, in, {512}, {{kAt, 3, tube}});
    };
    uint32_t latency = 0;
    const Planar same = run(0.0f, latency), changed = run(8.0f, latency);
    for (size_t c = 0; c < 2; ++c) {
        const auto firstDifference = static_cast<size_t>(
            std::mismatch(same[c].begin(), same[c].end(), changed[c].begin()).first -
            same[c].begin());
        // The input from the event's frame on meets the new setting, and reaches the output
        // through the chain's delay.
        EXPECT_GE(firstDifference, size_t{kAt}) << c;
        EXPECT_LE(firstDifference, size_t{kAt} + latency + 16) << c;
    }
}

TEST(Processor, EventsPastTheBlockApplyAtItsEndAndUnknownIdsAreIgnored) {
    Processor p(1);
    ASSERT_TRUE(p.activate(48000));
    std::vector<float> buffer(64, 0.1f);
    const float* in[1] = {buffer.data()};
    float* out[1] = {buffer.data()}; // in place
    const ParameterEvent events[] = {{10, 0, 2.0f}, {30, 4, 1.0f}, {40, 77, 1.0f}, {500, 1, 9.0f}};
    p.process(in, out, 64, events);
    EXPECT_EQ(p.parameters().get(0), 2.0f);
    EXPECT_EQ(p.parameters().get(1), 6.0f); // clamped
    EXPECT_NE(p.parameters().get(4), 1.0f); // the meter is the audio side's
    for (const float v : buffer)
        EXPECT_TRUE(std::isfinite(v));
}

TEST(Processor, InactiveOrAtARateItDoesNotTakeItIsSilent) {
    for (const double rate : {7999.999, 768000.5, std::numeric_limits<double>::quiet_NaN(), 0.0}) {
        Processor p(2);
        EXPECT_FALSE(p.activate(rate)) << rate;
        EXPECT_EQ(p.latencyFrames(), 0u);
    }
    Processor p(2);
    std::vector<float> l(100, 0.5f), r(100, 0.5f);
    const float* in[2] = {l.data(), r.data()};
    float* out[2] = {l.data(), r.data()};
    p.process(in, out, 100);
    EXPECT_EQ(l, std::vector<float>(100, 0.0f));
    ASSERT_TRUE(p.activate(48000));
    p.deactivate();
    r.assign(100, 0.5f);
    p.process(in, out, 100);
    EXPECT_EQ(r, std::vector<float>(100, 0.0f));
}

TEST(Processor, NullBuffersReadAsSilenceOrAreSkipped) {
    Processor p(2);
    ASSERT_TRUE(p.activate(48000));
    std::vector<float> out(300, 1.0f);
    const float* in[2] = {nullptr, nullptr};
    float* outs[2] = {out.data(), nullptr};
    p.process(in, outs, 300);
    for (const float v : out)
        EXPECT_TRUE(std::isfinite(v) && std::fabs(v) < 0.01f);
}

TEST(Processor, ActivatingAfterARunOrAResetStartsFromCleanState) {
    constexpr double kRate = 48000;
    const Planar in = musicLike(2, 12000, kRate);
    Processor fresh(2);
    ASSERT_TRUE(fresh.activate(kRate));
    setKnobs(fresh, 3, 3, 3, 3);
    const Planar first = render(fresh, in, {512});

    Processor used(2);
    ASSERT_TRUE(used.activate(96000));
    setKnobs(used, 3, 3, 3, 3);
    render(used, in, {512});
    ASSERT_TRUE(used.activate(kRate)); // another rate, after a run: a new engine
    EXPECT_EQ(render(used, in, {512}), first);
    EXPECT_EQ(used.parameters().get(2), 3.0f); // the knobs carry over
}

TEST(Processor, ProcessAllocatesAndLocksNothing) {
    Processor p(2);
    ASSERT_TRUE(p.activate(48000));
    const Planar in = musicLike(2, 9000, 48000);
    Planar out = in;
    const float* ins[2] = {in[0].data(), in[1].data()};
    float* outs[2] = {out[0].data(), out[1].data()};
    const ParameterEvent events[] = {{5, 0, 4.0f}, {100, kBypassId, 1.0f}, {4000, 3, 7.0f}};
    zk::test::trap::Watch watch;
    p.process(ins, outs, 9000, events);
    p.process(ins, outs, 1);
    p.reset();
    p.process(ins, outs, 5000);
    EXPECT_EQ(watch.counts().allocations, 0);
    EXPECT_EQ(watch.counts().locks, 0);
}

} // namespace
} // namespace zk::plugin::test
