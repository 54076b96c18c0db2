// `tolvalite snapshot`: pictures of the editor. `snapshot OUT.png` draws the real panel of a live
// instance; `--sheet OUT.png` draws the review sheet of every renderer.
#include "Command.h"
#include "Interrupts.h"
#include "KnobOptions.h"
#include "Sheet.h"
#include "host/BundleLocation.h"
#include "render/Numbers.h"
#include "snapshot/PanelSnapshot.h"
#include "snapshot/SnapshotError.h"

#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace zk::snapshot {

void checkInterrupt() {
    if (const int signo = tool::interruptReceived()) throw Interrupted{signo};
}

namespace {

using tool::kKnobOptions;

struct SnapshotArgs {
    std::string output;
    std::string sheet;
    std::string knobText[tool::kKnobCount];
    std::string audio;
    bool idle = false;
    std::string scale;
    std::string backing;
    // Which options were given (an empty value is refused, never taken as "not given").
    bool knobGiven[tool::kKnobCount] = {};
    bool audioGiven = false, scaleGiven = false, backingGiven = false;
    std::string bundle = tool::defaultBundle().path;
};

double numberIn(const char* option, const std::string& text, double lo, double hi,
                const char* range) {
    const double value = render::parseDecimal(text).value_or(NAN);
    if (!(value >= lo && value <= hi))
        throw SnapshotError(std::string(option) + " wants a number from " + range + ", got '" +
                            text + "'");
    return value;
}

void drawSheet(const SnapshotArgs& args) {
    if (!args.output.empty())
        throw SnapshotError("--sheet takes the output file: snapshot --sheet OUT.png");
    for (uint32_t i = 0; i < tool::kKnobCount; ++i)
        if (!args.knobText[i].empty())
            throw SnapshotError(std::string(kKnobOptions[i]) +
                                " applies to the panel, not --sheet");
    if (!args.audio.empty() || args.idle || !args.backing.empty())
        throw SnapshotError("--audio, --idle and --backing apply to the panel, not --sheet");
    // Pixels per point for the sheet.
    const double scale =
        args.scale.empty() ? 1 : numberIn("--scale", args.scale, 0.25, 8, "0.25 to 8");
    tool::sheet::renderSheet(args.sheet, scale);
}

void drawPanel(const SnapshotArgs& args) {
    if (args.output.empty())
        throw SnapshotError("give an output file: snapshot OUT.png (or --sheet OUT.png)");
    PanelRequest request;
    request.output = args.output;
    request.bundle = args.bundle;
    for (uint32_t i = 0; i < tool::kKnobCount; ++i) {
        if (!args.knobGiven[i]) continue;
        const plugin::ParamInfo& p = tool::knob(i);
        char range[32];
        std::snprintf(range, sizeof range, "%g to %g", static_cast<double>(p.minValue),
                      static_cast<double>(p.maxValue));
        request.knobs[i] = static_cast<float>(
            numberIn(kKnobOptions[i], args.knobText[i], p.minValue, p.maxValue, range));
    }
    if (args.audioGiven && args.audio.empty()) throw SnapshotError("--audio wants a file name");
    if (args.idle && args.audioGiven)
        throw SnapshotError("--idle plays nothing: leave out --audio or --idle");
    request.audio = args.audio;
    request.idle = args.idle;
    if (args.scaleGiven) request.scale = numberIn("--scale", args.scale, 0.75, 2, "0.75 to 2");
    if (args.backingGiven) {
        if (args.backing != "1" && args.backing != "2")
            throw SnapshotError("--backing wants 1 or 2, got '" + args.backing + "'");
        request.backing = args.backing == "1" ? 1 : 2;
    }
    snapshotPanel(request);
}

int run(const SnapshotArgs& args) {
    // The handlers only record the signal; the drawing polls it between strips and unwinds, so
    // the temporary picture is removed.
    tool::recordInterrupts();
    // A write past the file-size limit then fails with EFBIG, which is reported, instead of
    // killing the process with the temporary picture left behind.
    std::signal(SIGXFSZ, SIG_IGN);
    try {
        if (!args.sheet.empty())
            drawSheet(args);
        else
            drawPanel(args);
        return 0;
    } catch (const Interrupted& e) {
        std::fprintf(stderr, "tolvalite snapshot: interrupted, no picture written\n");
        return 128 + e.signal;
    } catch (const std::exception& e) {
        if (const int signo = tool::interruptReceived()) {
            std::fprintf(stderr, "tolvalite snapshot: interrupted, no picture written\n");
            return 128 + signo;
        }
        std::fprintf(stderr, "tolvalite snapshot: %s\n", e.what());
    }
    return 1;
}

const tool::CommandRegistration registration{[](CLI::App& app, int& exitCode) {
    auto args = std::make_shared<SnapshotArgs>();
    CLI::App* cmd = app.add_subcommand(
        "snapshot", "Draw the editor panel of a live instance (or the renderers' sheet) to a PNG");
    cmd->add_option("OUT", args->output,
                    "PNG of the panel: static layer, instruments, knobs and grip at --scale × "
                    "--backing pixels per point")
        ->type_name("OUT.png");
    for (uint32_t i = 0; i < tool::kKnobCount; ++i)
        cmd->add_option(kKnobOptions[i], args->knobText[i], tool::knobHelp(i))
            ->type_name(tool::knobTypeName(i));
    cmd->add_option("--audio", args->audio,
                    "play the first seconds of this file through the unit (default: the "
                    "built-in demo)")
        ->type_name("IN");
    cmd->add_flag("--idle", args->idle, "play nothing: the panel of a stopped unit");
    cmd->add_option("--scale", args->scale,
                    "UI scale, 0.75 to 2 (default 1); with --sheet pixels per point, 0.25 to 8")
        ->type_name("K");
    cmd->add_option("--backing", args->backing, "device pixels per point, 1 or 2 (default 2)")
        ->type_name("B");
    tool::addBundleOption(cmd, args->bundle);
    cmd->add_option("--sheet", args->sheet, "draw the sheet of every renderer to this PNG instead")
        ->type_name("OUT.png");
    cmd->callback([args, cmd, &exitCode] {
        for (uint32_t i = 0; i < tool::kKnobCount; ++i)
            args->knobGiven[i] = cmd->count(kKnobOptions[i]) > 0;
        args->audioGiven = cmd->count("--audio") > 0;
        args->scaleGiven = cmd->count("--scale") > 0;
        args->backingGiven = cmd->count("--backing") > 0;
        exitCode = run(*args);
    });
}};

} // namespace
} // namespace zk::snapshot
