#include "render/RenderJob.h"

#include "host/UnitHost.h"
#include "render/ChainDelay.h"
#include "render/DemoSignal.h"
#include "render/MeterThread.h"
#include "render/Numbers.h"
#include "render/OutputFile.h"
#include "render/OutputTarget.h"
#include "render/Progress.h"
#include "render/RenderError.h"
#include "render/Signals.h"
#include "render/SoundFileSource.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

namespace zk::render {

using tool::describeStatus;
using tool::ParameterDesc;
using tool::UnitHost;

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

// Anything longer than this is not a look-ahead but a broken report.
constexpr double kMaxLatencySeconds = 10.0;

std::string number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", value + 0.0);
    return text;
}

int64_t latencyInFrames(double seconds, double rate) {
    if (!std::isfinite(seconds) || seconds < 0 || seconds > kMaxLatencySeconds)
        throw RenderError("the unit reports an invalid latency of " + number(seconds) + " s");
    return std::llround(seconds * rate);
}

std::string upper(std::string text) {
    for (char& ch : text)
        ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    return text;
}

// Sets each knob given on the command line on the unit's parameter of the same name (the
// option without its dashes: --bass sets BASS), within the range the unit declares.
void applyKnobs(UnitHost& unit, const std::vector<ParameterDesc>& params,
                const std::vector<KnobSetting>& knobs) {
    for (const KnobSetting& knob : knobs) {
        const std::string name = upper(knob.option.substr(knob.option.find_first_not_of('-')));
        const auto param = std::find_if(params.begin(), params.end(), [&](const auto& p) {
            return upper(p.name) == name && p.isWritable() && !p.isMeter();
        });
        if (param == params.end())
            throw RenderError(knob.option + ": the unit has no parameter named " + name +
                              " that can be set");
        const std::optional<double> value = parseDecimal(knob.text);
        if (!value || *value < param->minValue || *value > param->maxValue)
            throw RenderError(knob.option + " wants a number from " + number(param->minValue) +
                              " to " + number(param->maxValue) + ", got '" +
                              tool::printable(knob.text) + "'");
        unit.setParameter(param->id, static_cast<float>(*value));
    }
}

void renderBlock(UnitHost& unit, float* const* input, float* const* output, int frames) {
    const OSStatus status = unit.render(input, output, frames);
    if (status == UnitHost::kNoOutputBuffer)
        throw RenderError("AudioUnitRender returned no output buffer");
    if (status != noErr) throw RenderError(describeStatus("AudioUnitRender", status));
}

// What an input that ended before its header's count is called in the error.
std::string shortInput(const RenderRequest& request, const BlockSource& source, int64_t frames) {
    const std::string name = quoted(request.input);
    if (source.totalFrames() >= 0)
        return name + " ended after " + std::to_string(frames) + " of the " +
               std::to_string(source.totalFrames()) + " frames its header promises";
    return name + " holds less audio than its header promises (" + std::to_string(frames) +
           " frames read)";
}

} // namespace

RenderReport runRender(const RenderRequest& request) {
    const int block = request.blockFrames;
    const OutputFormat format = chooseOutputFormat(request.output, request.sampleFormat);
    setActivity("opening the input");
    std::unique_ptr<BlockSource> source;
    std::optional<FileIdentity> inputIdentity;
    if (request.input.empty()) {
        source = std::make_unique<DemoSignal>();
    } else {
        auto file = std::make_unique<SoundFileSource>(request.input, block);
        inputIdentity = file->identity();
        source = std::move(file);
    }
    const OutputTarget target =
        resolveOutputTarget(request.output, inputIdentity ? &*inputIdentity : nullptr);
    const double rate = source->sampleRate();
    const int channels = source->channels();

    setActivity("loading the bundle");
    tool::requireBundle(request.bundle);
    UnitHost unit(request.bundle, UnitHost::Accept::EffectsOnly);
    setActivity("setting up the unit");
    unit.configure(rate, channels, block);
    std::vector<ParameterDesc> params;
    try {
        params = unit.parameters();
    } catch (const tool::HostError& e) {
        // A unit without a readable parameter list renders; it cannot take knobs.
        if (!request.knobs.empty())
            throw RenderError(request.knobs.front().option +
                              ": cannot read the unit's parameters: " + e.what());
    }
    applyKnobs(unit, params, request.knobs);
    unit.initialize();
    // Asked after initialising: the unit knows its rate only then.
    const int64_t latency =
        chainDelay(unit.description(), latencyInFrames(unit.latencySeconds(), rate), rate);
    const auto meter =
        std::find_if(params.begin(), params.end(), [](const auto& p) { return p.isMeter(); });

    setActivity("rendering");
    OutputFile output(target, format, rate, channels, block, source->totalFrames());
    PlanarBlock in(channels, block), out(channels, block);
    SampleWatch watch(channels, latency, block);
    std::optional<MeterThread> meters;
    if (request.summary) meters.emplace(channels, rate);
    Progress progress("rendering", source->totalFrames());
    float meterMin = INFINITY, meterMax = -INFINITY;
    OSStatus meterStatus = noErr;

    // The unit delays its output by `latency` frames: drop that many from the front and feed
    // as many frames of silence after the input, so the output lines up and keeps its tail.
    int64_t consumed = 0, rendered = 0, written = 0, flushLeft = latency;
    bool inputDone = false;
    for (;;) {
        int64_t filled = 0;
        while (!inputDone && filled < block) {
            float* shifted[2] = {in.data()[0] + filled, in.data()[channels - 1] + filled};
            const int64_t got = source->read(shifted, block - filled);
            if (got == 0) inputDone = true;
            filled += got;
        }
        watch.input(in.data(), filled);
        if (meters) meters->addInput(in.data(), filled);
        consumed += filled;
        const int64_t silence = std::min<int64_t>(block - filled, flushLeft);
        for (int c = 0; c < channels; ++c)
            std::fill_n(in.data()[c] + filled, silence, 0.0f);
        flushLeft -= silence;
        const int64_t frames = filled + silence;
        if (frames == 0) break;

        renderBlock(unit, in.data(), out.data(), static_cast<int>(frames));
        if (meter != params.end() && meterStatus == noErr) {
            float reading = 0;
            meterStatus = unit.parameter(meter->id, reading);
            if (meterStatus == noErr) {
                meterMin = std::min(meterMin, reading);
                meterMax = std::max(meterMax, reading);
            }
        }

        const int64_t skip = std::clamp<int64_t>(latency - rendered, 0, frames);
        rendered += frames;
        float* aligned[2] = {out.data()[0] + skip, out.data()[channels - 1] + skip};
        output.write(aligned, frames - skip);
        watch.output(aligned, frames - skip);
        if (meters) meters->addOutput(aligned, frames - skip);
        written += frames - skip;
        progress.update(consumed);
    }
    progress.finish();
    watch.finish();
    if (written != consumed)
        throw RenderError("internal error: wrote " + std::to_string(written) + " of " +
                          std::to_string(consumed) + " frames");
    if (source->cutShort() || consumed < source->totalFrames()) {
        const std::string what = shortInput(request, *source, consumed);
        if (request.keepPartial)
            throw RenderError(what + "; the rendered part is kept as " + quoted(output.keep()));
        throw RenderError(what + "; no output written (--keep-partial keeps the rendered part)");
    }

    setActivity("finishing the output");
    RenderReport report;
    if (meters) meters->finish(report.in, report.out);
    output.commit();

    report.inputName = request.input.empty() ? "built-in demo" : quoted(request.input);
    report.outputName = quoted(request.output);
    report.formatDescription = format.description;
    report.sampleRate = rate;
    report.channels = channels;
    report.frames = consumed;
    report.latencyFrames = latency;
    for (const ParameterDesc& p : params) {
        float value = 0;
        if (p.isWritable() && !p.isMeter() && unit.parameter(p.id, value) == noErr)
            report.knobs.push_back({p.name, value});
    }
    if (meter != params.end()) report.meterName = meter->name;
    report.meterMin = meterMin;
    report.meterMax = meterMax;
    report.meterStatus = meterStatus;
    report.facts = watch.facts();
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

int printReport(const RenderReport& r) {
    const double secs = static_cast<double>(r.frames) / r.sampleRate;
    std::printf("%s -> %s\n", r.inputName.c_str(), r.outputName.c_str());
    std::printf("  %.0f Hz %s, %.3f s, %s\n", r.sampleRate, r.channels == 1 ? "mono" : "stereo",
                secs, r.formatDescription.c_str());
    std::printf("  ");
    for (const KnobValue& k : r.knobs)
        std::printf("%s %s  ", tool::printable(k.name).c_str(), number(k.value).c_str());
    std::printf("latency %lld frames (%.2f ms), compensated\n",
                static_cast<long long>(r.latencyFrames),
                1000.0 * static_cast<double>(r.latencyFrames) / r.sampleRate);
    std::printf("  %-8s %15s %15s %15s\n", "", "loudness", "sample peak", "true peak");
    for (const auto& [name, lv] : {std::pair{"input", r.in}, std::pair{"output", r.out}})
        std::printf("  %-8s %10s LUFS %10s dBFS %10s dBTP\n", name,
                    level(lv.integratedLufs).c_str(), level(lv.samplePeakDb).c_str(),
                    level(lv.truePeakDb).c_str());
    if (r.meterName.empty())
        std::printf("  %-8s none (the unit declares no meter parameter)\n", "meter");
    else if (r.meterStatus != 0)
        std::printf("  %-8s unavailable, %s\n", "meter",
                    describeStatus("AudioUnitGetParameter", r.meterStatus).c_str());
    else
        std::printf(
            "  %-8s %10s .. %s dB (%s)\n", "meter", level(static_cast<double>(r.meterMin)).c_str(),
            level(static_cast<double>(r.meterMax)).c_str(), tool::printable(r.meterName).c_str());
    const SampleFacts& f = r.facts;
    if (f.nonFiniteInput + f.nonFiniteOutput > 0)
        std::printf("  %-8s %lld input and %lld output samples not finite (NaN or infinite), "
                    "not measured\n",
                    "samples", static_cast<long long>(f.nonFiniteInput),
                    static_cast<long long>(f.nonFiniteOutput));
    if (f.silencedFrames > 0)
        std::printf("  %-8s %lld frames where the input was not silent (output at or below "
                    "-100 dBFS)\n",
                    "silenced", static_cast<long long>(f.silencedFrames));
    errno = 0;
    if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return 0;
    return errno != 0 ? errno : EIO;
}

void printWarnings(const RenderReport& r) {
    const SampleFacts& f = r.facts;
    if (f.nonFiniteInput > 0)
        std::fprintf(stderr,
                     "tolvalite render: warning: %s holds %lld samples that are not finite "
                     "(NaN or infinite)\n",
                     r.inputName.c_str(), static_cast<long long>(f.nonFiniteInput));
    if (f.nonFiniteOutput > 0)
        std::fprintf(stderr,
                     "tolvalite render: warning: the unit wrote %lld samples that are not finite "
                     "(NaN or infinite) into %s\n",
                     static_cast<long long>(f.nonFiniteOutput), r.outputName.c_str());
    if (f.silencedFrames > 0)
        std::fprintf(stderr,
                     "tolvalite render: warning: the unit silenced %lld frames of %s where the "
                     "input was not silent\n",
                     static_cast<long long>(f.silencedFrames), r.outputName.c_str());
}

} // namespace zk::render
