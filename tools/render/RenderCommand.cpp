// `tolvalite render`: process an audio file (or the built-in demo) through the bundle over the
// Audio Unit host interface and write the result beside it.
#include "Command.h"
#include "KnobOptions.h"
#include "host/BundleLocation.h"
#include "render/Numbers.h"
#include "render/RenderError.h"
#include "render/RenderJob.h"
#include "render/Signals.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

namespace zk::render {
namespace {

using tool::kKnobOptions;

struct RenderArgs {
    std::string first, second;
    bool demo = false;
    std::string knobText[tool::kKnobCount];
    CLI::Option* knobOption[tool::kKnobCount] = {};
    std::string format;
    CLI::Option* formatOption = nullptr;
    std::string block = "512";
    std::string bundle = tool::defaultBundle().path;
    bool noSummary = false;
    bool keepPartial = false;
};

RenderRequest toRequest(const RenderArgs& args) {
    RenderRequest request;
    // Knob values are read against the ranges the unit declares, once it is open.
    for (uint32_t i = 0; i < tool::kKnobCount; ++i)
        if (args.knobOption[i]->count() > 0)
            request.knobs.push_back({kKnobOptions[i], args.knobText[i]});
    const std::optional<double> block = parseDecimal(args.block);
    if (!block || !(*block >= 1 && *block <= 65536 && *block == std::floor(*block)))
        throw RenderError("--block wants a whole number of frames from 1 to 65536, got '" +
                          tool::printable(args.block) + "'");
    request.blockFrames = static_cast<int>(*block);
    if (args.formatOption->count() > 0) request.sampleFormat = args.format;
    request.bundle = args.bundle;
    request.summary = !args.noSummary;
    request.keepPartial = args.keepPartial;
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
    installSignalHandlers();
    try {
        const RenderRequest request = toRequest(args);
        const RenderReport report = runRender(request);
        const int summaryError = request.summary ? printReport(report) : 0;
        printWarnings(report);
        if (summaryError == 0) return 0;
        // The output is in place; the user still learns that the summary went nowhere.
        std::fprintf(stderr,
                     "tolvalite render: cannot write the summary to standard output: %s (%s is "
                     "written)\n",
                     std::strerror(summaryError), report.outputName.c_str());
    } catch (const std::exception& e) {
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
    for (uint32_t i = 0; i < tool::kKnobCount; ++i) {
        const plugin::ParamInfo& p = tool::knob(i);
        char range[64];
        std::snprintf(range, sizeof range, "%g to %g, default %g", static_cast<double>(p.minValue),
                      static_cast<double>(p.maxValue), static_cast<double>(p.defaultValue));
        args->knobOption[i] = cmd->add_option(kKnobOptions[i], args->knobText[i],
                                              std::string(p.name) +
                                                  " knob: a plain decimal within the range the "
                                                  "unit declares (TolvaLite: " +
                                                  range + ")")
                                  ->type_name(tool::knobTypeName(i));
    }
    args->formatOption =
        cmd->add_option("--format", args->format,
                        "sample format: float (default, lossless; FLAC defaults to pcm24), "
                        "pcm24 or pcm16 (both lossy: rounded to integers, no dither)")
            ->type_name("F");
    cmd->add_option("--block", args->block, "frames per render call, 1 to 65536 (default 512)")
        ->type_name("N");
    tool::addBundleOption(cmd, args->bundle);
    cmd->add_flag("--no-summary", args->noSummary,
                  "print no summary: skip the loudness and peak measurements");
    cmd->add_flag("--keep-partial", args->keepPartial,
                  "when the input ends before its header's length, keep the rendered part under "
                  "its temporary name (.OUT.part-XXXXXX) instead of removing it");
    cmd->callback([args, &exitCode] { exitCode = run(*args); });
}};

} // namespace
} // namespace zk::render
