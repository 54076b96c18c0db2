// `tolvalite render`: process an audio file (or the built-in demo) through the bundle over the
// Audio Unit host interface and write the result beside it.
#include "Command.h"
#include "render/Interrupt.h"
#include "render/RenderError.h"
#include "render/RenderJob.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>

#ifndef ZK_DEFAULT_BUNDLE
#define ZK_DEFAULT_BUNDLE "TolvaLite.component"
#endif

namespace zk::render {
namespace {

struct RenderArgs {
    std::string first, second;
    bool demo = false;
    std::string knobText[4];
    std::string format;
    std::string block = "512";
    std::string bundle = ZK_DEFAULT_BUNDLE;
};

// A whole-string decimal number, or NaN.
double parseNumber(const std::string& text) {
    if (text.empty()) return NAN;
    errno = 0;
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    if (errno != 0 || end != text.c_str() + text.size() || !std::isfinite(value)) return NAN;
    return value;
}

RenderRequest toRequest(const RenderArgs& args) {
    RenderRequest request;
    static constexpr const char* kOptions[4] = {"--bass", "--high", "--surround", "--tube"};
    for (int i = 0; i < 4; ++i) {
        Knob& knob = request.knobs[i];
        if (args.knobText[i].empty()) continue;
        const double value = parseNumber(args.knobText[i]);
        if (!(value >= 0 && value <= knob.maxValue)) {
            char range[16];
            std::snprintf(range, sizeof range, "%g", static_cast<double>(knob.maxValue));
            throw RenderError(std::string(kOptions[i]) + " wants a number from 0 to " + range +
                              ", got '" + args.knobText[i] + "'");
        }
        knob.value = static_cast<float>(value);
    }
    const double block = parseNumber(args.block);
    if (!(block >= 1 && block <= 65536 && block == std::floor(block)))
        throw RenderError("--block wants a whole number of frames from 1 to 65536, got '" +
                          args.block + "'");
    request.blockFrames = static_cast<int>(block);
    request.sampleFormat = args.format;
    request.bundle = args.bundle;
    if (args.demo) {
        if (args.first.empty() || !args.second.empty())
            throw RenderError("--demo takes one file, the output: render --demo OUT");
        request.output = args.first;
    } else {
        if (args.first.empty() || args.second.empty())
            throw RenderError("give an input and an output file: render IN OUT (or --demo OUT)");
        request.input = args.first;
        request.output = args.second;
    }
    return request;
}

int run(const RenderArgs& args) {
    installInterruptHandlers();
    try {
        printReport(runRender(toRequest(args)));
        return 0;
    } catch (const Interrupted& e) {
        std::fprintf(stderr, "tolvalite render: interrupted, no output written\n");
        return 128 + e.signal;
    } catch (const std::exception& e) {
        // A failure caused by the interruption itself is reported as the interruption.
        if (const int signo = pendingInterrupt()) {
            std::fprintf(stderr, "tolvalite render: interrupted, no output written\n");
            return 128 + signo;
        }
        std::fprintf(stderr, "tolvalite render: %s\n", e.what());
    }
    return 1;
}

const tool::CommandRegistration registration{[](CLI::App& app, int& exitCode) {
    auto args = std::make_shared<RenderArgs>();
    CLI::App* cmd = app.add_subcommand(
        "render", "Process an audio file through the TolvaLite bundle, as a host would");
    cmd->add_option("IN", args->first,
                    "input file: WAV, AIFF, FLAC, Ogg... mono or stereo, at its own rate "
                    "(with --demo: the output file)")
        ->type_name("IN");
    cmd->add_option("OUT", args->second,
                    "output file, same rate and channels; the extension picks the container "
                    "(.wav .aiff .flac .caf .w64 .ogg)")
        ->type_name("OUT");
    cmd->add_flag("--demo", args->demo, "render the built-in 26 s demo piece instead of a file");
    cmd->add_option("--bass", args->knobText[0], "BASS knob, 0 to 6 (default 0)")->type_name("B");
    cmd->add_option("--high", args->knobText[1], "HIGH knob, 0 to 6 (default 0)")->type_name("H");
    cmd->add_option("--surround", args->knobText[2], "SURROUND knob, 0 to 5 (default 0)")
        ->type_name("S");
    cmd->add_option("--tube", args->knobText[3], "TUBE knob, 0 to 8 (default 0)")->type_name("T");
    cmd->add_option("--format", args->format,
                    "sample format: float (default, lossless; FLAC defaults to pcm24), "
                    "pcm24 or pcm16 (both lossy: rounded to integers, no dither)")
        ->type_name("F");
    cmd->add_option("--block", args->block, "frames per render call (default 512)")->type_name("N");
    cmd->add_option("--bundle", args->bundle, "component bundle to load")
        ->type_name("PATH")
        ->capture_default_str();
    cmd->callback([args, &exitCode] { exitCode = run(*args); });
}};

} // namespace
} // namespace zk::render
