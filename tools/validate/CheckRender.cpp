// Rendering: silence and a sine, mono and stereo, at three rates and block sizes from one
// frame to the maximum, pulled through a render callback; the refusals of a bad render call.
#include "validate/Checks.h"
#include "validate/Contract.h"
#include "validate/Harness.h"

#include <cmath>
#include <cstdio>

namespace zk::validate {
namespace {

// Renders test signals through prepared instances and judges the result by status, finite samples,
// peak level and the unit's own render counter. checkRender runs checkOneSetup on a fresh instance
// for each pairing of rate and channel count, then lets one instance feed another in
// checkConnection. scan folds block after block into one Outcome, so a single bad sample fails the
// whole pass. checkRenderRefusals makes wrong calls on one instance and ends with a valid one.
constexpr UInt32 kBlockSizes[] = {1, 7, 64, 256, 511, 4096};

// Collects over many blocks: finite can only turn false and peak can only grow. The status keeps
// the first failure, because the render loops stop there.
struct Outcome {
    OSStatus status = noErr;
    bool finite = true;
    float peak = 0;
    UInt32 renders = 0;
};

void scan(const Renderer& renderer, UInt32 channels, UInt32 frames, Outcome& o) {
    for (UInt32 c = 0; c < channels; ++c) {
        const float* out = renderer.output(c);
        // A missing output channel counts as bad output and ends the scan, as there is nothing to
        // read.
        if (!out) {
            o.finite = false;
            return;
        }
        for (UInt32 k = 0; k < frames; ++k) {
            // A non-finite sample clears the flag but stays out of the peak, so the peak remains a
            // usable number for the report.
            if (!std::isfinite(out[k]))
                o.finite = false;
            else
                o.peak = std::fmax(o.peak, std::fabs(out[k]));
        }
    }
}

// The limiter's look-ahead: 228 samples at 44.1 kHz, 247 at 48 kHz, 487 at 96 kHz.
UInt32 expectedLatency(double rate) {
    // Exact comparison works because the callers pass these rates as literals. Any other rate gets
    // the 96 kHz value, so a rate added to checkRender needs its own entry here.
    return rate == 44100 ? 228 : (rate == 48000 ? 247 : 487);
}

const char* channelName(UInt32 channels) {
    return channels == 1 ? "mono" : "stereo";
}

std::string decibels(float value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f dB", static_cast<double>(value));
    return text;
}

std::string dbfs(float peak) {
    // Written as a negation so that NaN is caught along with zero and never reaches the logarithm.
    // A peak of 0.5 gives 20 * log10(0.5), which is -6.02 dBFS.
    if (!(peak > 0)) return "silent";
    char text[32];
    std::snprintf(text, sizeof text, "%.2f dBFS", 20 * std::log10(static_cast<double>(peak)));
    return text;
}

// One instance carries all four passes, so filter and limiter state runs on from one pass to the
// next. The pass with the knobs at maximum comes last because nothing sets them back.
void checkOneSetup(Context& ctx, double rate, UInt32 channels) {
    Report& r = ctx.report;
    const std::string setup = std::string(channelName(channels)) + " " + number(rate) + " Hz";
    Unit unit(ctx.bundle);
    const OSStatus prepared = unit.prepare(rate, channels);
    if (!r.status("prepare " + setup, noErr, prepared)) return;
    Renderer renderer(unit.get(), channels, kDefaultMaxFrames, rate);
    renderer.attachInput();
    UInt32 countBefore = 0, bypass = 0;
    unit.renderStatus(countBefore, bypass);

    // The latency is the limiter's look-ahead at this rate.
    Float64 latency = -1;
    UInt32 size = sizeof latency;
    const OSStatus ls = AudioUnitGetProperty(unit.get(), kAudioUnitProperty_Latency,
                                             kAudioUnitScope_Global, 0, &latency, &size);
    // Latency is given in seconds, so it is multiplied by the rate: 228 / 44100 s comes back as
    // 228 samples.
    const double samples = latency * rate;
    const UInt32 want = expectedLatency(rate);
    r.check("latency after Initialize (" + setup + ") is " + std::to_string(want) + " samples",
            ls == noErr && std::fabs(samples - want) < 1e-6, std::to_string(want) + " samples",
            statusText(ls) + ", " + number(samples) + " samples");

    struct Pass {
        const char* name;
        Signal signal;
        float amplitude;
        bool knobsAtMaximum;
    } passes[] = {{"silence", Signal::Silence, 0, false},
                  {"sine at -6 dBFS", Signal::Sine, 0.5f, false},
                  {"sine at 0 dBFS", Signal::Sine, 1.0f, false},
                  {"sine at 0 dBFS, every knob at its maximum", Signal::Sine, 1.0f, true}};
    UInt32 renders = 0;
    for (const auto& pass : passes) {
        // The IDs below kMeterID are the four knobs. The meter is left out because it ignores
        // writes.
        if (pass.knobsAtMaximum)
            for (UInt32 id = 0; id < kMeterID; ++id)
                AudioUnitSetParameter(unit.get(), id, kAudioUnitScope_Global, 0,
                                      kParameters[id].maxValue, 0);
        renderer.setSignal(pass.signal, pass.amplitude);
        Outcome o;
        for (UInt32 frames : kBlockSizes) {
            // A few blocks of each size, so filters and the limiter see a steady signal.
            const UInt32 repeats = frames < 64 ? 64 : 4;
            // The sizes 1 and 7 run 64 times and the other four sizes 4 times, so a pass makes 128
            // + 16 = 144 renders and four passes make 576. A failure ends the pass, since the
            // status is not reset for the next size.
            for (UInt32 k = 0; k < repeats && o.status == noErr; ++k) {
                o.status = renderer.render(frames);
                if (o.status == noErr) scan(renderer, channels, frames, o);
                ++renders;
            }
        }
        const bool ok = o.status == noErr && o.finite && o.peak <= kCeiling;
        r.check("render " + std::string(pass.name) + ", " + setup +
                    ", blocks 1 to 4096: finite, peak " + dbfs(o.peak),
                ok,
                "0 (noErr), finite samples within the -0.3 dBFS ceiling (" + number(kCeiling) + ")",
                statusText(o.status) + (o.finite ? "" : ", non-finite samples") + ", peak " +
                    number(o.peak));
        // If the read fails and leaves NaN, both range comparisons are false and the check fails.
        float meter = NAN;
        unit.getParameter(kMeterID, meter);
        r.check("the TUBE METER reading stays in its range after " + std::string(pass.name) + " (" +
                    setup + "): " + decibels(meter),
                meter >= kParameters[kMeterID].minValue && meter <= kParameters[kMeterID].maxValue,
                "-20 to 3", number(meter));
    }
    UInt32 countAfter = 0;
    unit.renderStatus(countAfter, bypass);
    // The unsigned difference stays right even if the counter wraps. It is taken before the
    // null-buffer render below, which is not included in renders.
    r.check("the render counter counts every block (" + setup + ")",
            countAfter - countBefore == renders, std::to_string(renders),
            std::to_string(countAfter - countBefore));

    // With null output buffers the unit supplies its own memory.
    const OSStatus s = renderer.render(256, nullptr, 0, true);
    bool filled = s == noErr;
    // Each channel has its own buffer of 256 four-byte floats, 1024 bytes. The unit must have set
    // both the pointer and the size.
    for (UInt32 c = 0; c < channels && filled; ++c) {
        const auto& b = buffersOf(renderer.outputList())[c];
        filled = b.mData != nullptr && b.mDataByteSize == 256 * 4;
    }
    r.check("render into null output buffers fills them in (" + setup + ")", filled,
            "0 (noErr), data pointers set, 1024 bytes each", statusText(s));
}

// A second instance fed through a connection from the first: it pulls its input with
// AudioUnitRender on the upstream unit. Bypassed, it passes the upstream output on unchanged.
void checkConnection(Context& ctx) {
    Report& r = ctx.report;
    Unit upstream(ctx.bundle), downstream(ctx.bundle);
    const OSStatus first = upstream.prepare(48000, 2);
    const OSStatus second = downstream.prepare(48000, 2);
    // Reports the first failure of the two, or the second status when the first instance was
    // prepared.
    if (!r.status("prepare two stereo 48000 Hz instances for a connection", noErr,
                  first != noErr ? first : second))
        return;
    Renderer source(upstream.get(), 2, kDefaultMaxFrames, 48000);
    // Only the upstream instance gets an input. The sink's renderer has none attached, so the
    // downstream unit depends on the connection for its audio.
    source.attachInput();
    source.setSignal(Signal::Sine, 0.5f);
    const AudioUnitConnection connection{upstream.get(), 0, 0};
    r.status("connect the second instance's input to the first", noErr,
             AudioUnitSetProperty(downstream.get(), kAudioUnitProperty_MakeConnection,
                                  kAudioUnitScope_Input, 0, &connection, sizeof connection));
    Renderer sink(downstream.get(), 2, kDefaultMaxFrames, 48000);
    UInt32 before = 0, after = 0, bypass = 0;
    upstream.renderStatus(before, bypass);
    Outcome o;
    // The upstream unit is never rendered directly here, so its counter moves only when the
    // downstream unit pulls. Eight blocks must add exactly 8: fewer would mean a skipped pull,
    // more a repeated one.
    for (int k = 0; k < 8 && o.status == noErr; ++k) {
        o.status = sink.render(256);
        if (o.status == noErr) scan(sink, 2, 256, o);
    }
    upstream.renderStatus(after, bypass);
    r.check("render through the connection pulls the first instance once per block",
            o.status == noErr && o.finite && o.peak <= kCeiling && after - before == 8,
            "0 (noErr), finite output within the ceiling, 8 upstream blocks",
            statusText(o.status) + (o.finite ? "" : ", non-finite samples") + ", peak " +
                number(o.peak) + ", " + std::to_string(after - before) + " upstream blocks");
}

} // namespace

void checkRender(Context& ctx) {
    for (double rate : {44100.0, 48000.0, 96000.0})
        for (UInt32 channels : {1u, 2u})
            checkOneSetup(ctx, rate, channels);
    checkConnection(ctx);
}

void checkRenderRefusals(Context& ctx) {
    Report& r = ctx.report;
    Unit unit(ctx.bundle);
    if (!r.status("prepare stereo 48000 Hz for the refusals", noErr, unit.prepare(48000, 2)))
        return;
    // Room for 4097 frames, one over the maximum, so the oversized request below meets the unit's
    // limit and not a shortage of buffer space.
    Renderer renderer(unit.get(), 2, kDefaultMaxFrames + 1, 48000);
    // This has to come before attachInput, since the missing source is the point of the check.
    r.status("render without an input source", kAudioUnitErr_NoConnection, renderer.render(64));
    renderer.attachInput();
    r.status("render of bus 1", kAudioUnitErr_InvalidElement, renderer.render(64, nullptr, 1));
    r.status("render of 4097 frames (maximum 4096)", kAudioUnitErr_TooManyFramesToProcess,
             renderer.render(kDefaultMaxFrames + 1));
    // The last argument offers a single buffer, while the unit was prepared for two channels.
    r.status("render of a stereo unit into one buffer", kAudioUnitErr_FormatNotSupported,
             renderer.render(64, nullptr, 0, false, 1));
    AudioUnitRenderActionFlags flags = 0;
    r.status("render without a time stamp or buffer list", paramErr,
             AudioUnitRender(unit.get(), &flags, nullptr, 0, 64, nullptr));
    // Follows the refusals on the same instance, so it shows that they left the unit able to
    // render and that the limit itself is allowed: 4096 passes where 4097 was refused.
    r.status("render of exactly 4096 frames", noErr, renderer.render(kDefaultMaxFrames));
}

} // namespace zk::validate
