#include "render/RenderJob.h"

#include "render/DemoSignal.h"
#include "render/Interrupt.h"
#include "render/OutputFile.h"
#include "render/Progress.h"
#include "render/RenderError.h"
#include "render/SoundFileSource.h"
#include "render/UnitHost.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

namespace zk::render {
namespace {

// Planar buffers of a fixed block size, allocated once per render.
struct PlanarBlock {
    PlanarBlock(int channels, int frames)
        : storage(static_cast<size_t>(channels) * frames), pointers(channels) {
        for (int c = 0; c < channels; ++c)
            pointers[c] = storage.data() + size_t(c) * frames;
    }
    float* const* data() { return pointers.data(); }
    std::vector<float> storage;
    std::vector<float*> pointers;
};

void checkInterrupt() {
    if (const int signo = pendingInterrupt()) throw Interrupted{signo};
}

// Anything longer than this is not a look-ahead but a broken report.
constexpr double kMaxLatencySeconds = 10.0;

int64_t latencyInFrames(double seconds, double rate) {
    if (!std::isfinite(seconds) || seconds < 0 || seconds > kMaxLatencySeconds) {
        char text[64];
        std::snprintf(text, sizeof text, "%g", seconds);
        throw RenderError(std::string("the unit reports an invalid latency of ") + text + " s");
    }
    return std::llround(seconds * rate);
}

} // namespace

RenderReport runRender(const RenderRequest& request) {
    const int block = request.blockFrames;
    const OutputFormat format = chooseOutputFormat(request.output, request.sampleFormat);
    std::unique_ptr<BlockSource> source;
    if (request.input.empty())
        source = std::make_unique<DemoSignal>();
    else
        source = std::make_unique<SoundFileSource>(request.input, block);
    const double rate = source->sampleRate();
    const int channels = source->channels();

    OutputFile output(request.output, format, rate, channels, block, source->totalFrames());

    UnitHost unit(request.bundle);
    unit.configure(rate, channels, block);
    for (const Knob& knob : request.knobs)
        unit.setParameter(knob.parameterId, knob.value);
    unit.initialize();
    // Asked after initialising: the unit knows its rate only then.
    const int64_t latency = latencyInFrames(unit.latencySeconds(), rate);

    LevelMeter inputLevels(channels, rate, block), outputLevels(channels, rate, block);
    PlanarBlock in(channels, block), out(channels, block);
    Progress progress("rendering", source->totalFrames());
    float meterMin = INFINITY, meterMax = -INFINITY;
    OSStatus meterStatus = noErr;

    // The unit delays its output by `latency` frames: drop that many from the front and feed
    // as many frames of silence after the input, so the output lines up and keeps its tail.
    int64_t consumed = 0, rendered = 0, written = 0, flushLeft = latency;
    bool inputDone = false;
    for (;;) {
        checkInterrupt();
        int64_t filled = 0;
        while (!inputDone && filled < block) {
            float* shifted[2] = {in.data()[0] + filled, in.data()[channels - 1] + filled};
            const int64_t got = source->read(shifted, block - filled);
            if (got == 0) inputDone = true;
            filled += got;
        }
        inputLevels.add(in.data(), filled);
        consumed += filled;
        const int64_t silence = std::min<int64_t>(block - filled, flushLeft);
        for (int c = 0; c < channels; ++c)
            std::fill_n(in.data()[c] + filled, silence, 0.0f);
        flushLeft -= silence;
        const int64_t frames = filled + silence;
        if (frames == 0) break;

        unit.render(in.data(), out.data(), static_cast<int>(frames));
        float meter = 0;
        if (meterStatus == noErr) meterStatus = unit.parameter(kMeterParameter, meter);
        if (meterStatus == noErr) {
            meterMin = std::min(meterMin, meter);
            meterMax = std::max(meterMax, meter);
        }

        const int64_t skip = std::clamp<int64_t>(latency - rendered, 0, frames);
        rendered += frames;
        float* aligned[2] = {out.data()[0] + skip, out.data()[channels - 1] + skip};
        output.write(aligned, frames - skip);
        outputLevels.add(aligned, frames - skip);
        written += frames - skip;
        progress.update(consumed);
    }
    progress.finish();
    checkInterrupt();
    if (written != consumed)
        throw RenderError("internal error: wrote " + std::to_string(written) + " of " +
                          std::to_string(consumed) + " frames");
    output.commit();

    RenderReport report;
    report.inputName = request.input.empty() ? "built-in demo" : quoted(request.input);
    report.outputName = quoted(request.output);
    report.formatDescription = format.description;
    report.sampleRate = rate;
    report.channels = channels;
    report.frames = consumed;
    report.latencyFrames = latency;
    report.knobs = request.knobs;
    report.in = inputLevels.levels();
    report.out = outputLevels.levels();
    report.meterMin = meterMin;
    report.meterMax = meterMax;
    report.meterStatus = meterStatus;
    return report;
}

namespace {

std::string level(double value) {
    if (!std::isfinite(value)) return "-inf";
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", value);
    return text;
}

} // namespace

void printReport(const RenderReport& r) {
    const double secs = static_cast<double>(r.frames) / r.sampleRate;
    std::printf("%s -> %s\n", r.inputName.c_str(), r.outputName.c_str());
    std::printf("  %.0f Hz %s, %.3f s, %s\n", r.sampleRate, r.channels == 1 ? "mono" : "stereo",
                secs, r.formatDescription.c_str());
    std::printf("  ");
    for (const Knob& k : r.knobs)
        std::printf("%s %g  ", k.name, static_cast<double>(k.value));
    std::printf("latency %lld frames (%.2f ms), compensated\n",
                static_cast<long long>(r.latencyFrames),
                1000.0 * static_cast<double>(r.latencyFrames) / r.sampleRate);
    std::printf("  %-8s %15s %15s %15s\n", "", "loudness", "sample peak", "true peak");
    for (const auto& [name, lv] : {std::pair{"input", r.in}, std::pair{"output", r.out}})
        std::printf("  %-8s %10s LUFS %10s dBFS %10s dBTP\n", name,
                    level(lv.integratedLufs).c_str(), level(lv.samplePeakDb).c_str(),
                    level(std::max(lv.truePeakDb, lv.samplePeakDb)).c_str());
    if (r.meterStatus != 0)
        std::printf("  %-8s unavailable, %s\n", "meter",
                    describeStatus("AudioUnitGetParameter", r.meterStatus).c_str());
    else
        std::printf("  %-8s %10s .. %s dB (TUBE METER)\n", "meter",
                    level(static_cast<double>(r.meterMin)).c_str(),
                    level(static_cast<double>(r.meterMax)).c_str());
}

} // namespace zk::render
