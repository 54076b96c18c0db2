// `tolvalite editor [IN | --demo]`: the panel in a window on a live instance. The source plays
// in a loop through the unit on the default audio output while the knobs are turned; closing
// the window, Ctrl-C or the X server going away ends it and prints the settings as render flags.
#include "Command.h"
#include "Interrupts.h"
#include "editor/Player.h"
#include "editor/Recorder.h"
#include "editor/SettingsFlags.h"
#include "host/BundleLocation.h"
#include "host/UnitHost.h"
#include "render/DemoSignal.h"
#include "render/RenderError.h"
#include "render/SoundFileSource.h"

#include <zkplatform/AudioUnitView.h>
#include <zkplatform/RunLoop.h>

#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace zk::editor {
namespace {

using render::RenderError;

constexpr int kMaxFrames = 4096; // the largest block the unit is asked to render

struct EditorArgs {
    std::string input;
    bool demo = false;
    std::string out;
    std::string bundle = tool::defaultBundle().path;
    std::string scale;
    bool noAudio = false;
};

double parseScale(const std::string& text) {
    errno = 0;
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    if (text.empty() || errno != 0 || end != text.c_str() + text.size() ||
        !(value >= 0.4 && value <= 2.0))
        throw RenderError("--scale wants a number from 0.4 to 2, got '" + text + "'");
    return value;
}

std::unique_ptr<render::BlockSource> openSource(const EditorArgs& args) {
    if (args.demo) return std::make_unique<render::DemoSignal>();
    return std::make_unique<render::SoundFileSource>(args.input, 4096);
}

// The host side of the view: a close request (the view makes one when its display goes away
// too) or a window that went away ends the session.
struct Session {
    ZKAudioUnitEditor editor{};

    static void closeRequested(void*) { ZKRunLoopStop(); }
    static void watchWindow(void* self) {
        const ZKAudioUnitEditor& e = static_cast<Session*>(self)->editor;
        if (e.factory != nullptr && e.factory->window(e.view) == 0) ZKRunLoopStop();
    }
};

int run(const EditorArgs& args) {
    try {
        if (args.demo == !args.input.empty())
            throw RenderError("give one input file or --demo: editor IN (or editor --demo)");
        const double scale = args.scale.empty() ? 0 : parseScale(args.scale);
        tool::recordInterrupts(ZKRunLoopStop); // async-signal-safe: Ctrl-C ends the loop

        std::unique_ptr<render::BlockSource> source = openSource(args);
        tool::UnitHost unit(args.bundle);
        unit.configure(source->sampleRate(), source->channels(), kMaxFrames);
        unit.initialize();

        Session session;
        const ZKAudioUnitViewHost host{&session, nullptr, &Session::closeRequested};
        const OSStatus opened =
            ZKAudioUnitEditorOpen(unit.handle(), kZKViewTopLevel, &host, &session.editor);
        if (opened != noErr) throw RenderError(ZKAudioUnitEditorLastError());
        const ZKAudioUnitEditor& editor = session.editor;
        if (scale > 0) editor.factory->setScale(editor.view, scale);

        std::unique_ptr<Recorder> recorder;
        if (!args.out.empty()) {
            const auto* file = dynamic_cast<const render::SoundFileSource*>(source.get());
            const render::FileIdentity input = file ? file->identity() : render::FileIdentity{};
            recorder = std::make_unique<Recorder>(args.out, file ? &input : nullptr,
                                                  source->sampleRate(), source->channels());
            recorder->start();
        }
        {
            Player player(
                unit, std::move(source), [&args] { return openSource(args); }, recorder.get());
            player.start(!args.noAudio);
            ZKRunLoopTimerRef watch = ZKRunLoopAddTimer(0.25, &Session::watchWindow, &session);
            if (tool::interruptReceived() == 0) ZKRunLoopRun(-1);
            ZKRunLoopRemoveTimer(watch);
            player.stop();
        }
        ZKAudioUnitEditorClose(&session.editor);

        int status = 0;
        if (recorder) {
            try {
                recorder->finish();
                if (recorder->framesLost() > 0)
                    std::fprintf(stderr,
                                 "tolvalite editor: %lld frames could not be recorded in time\n",
                                 static_cast<long long>(recorder->framesLost()));
            } catch (const std::exception& e) {
                std::fprintf(stderr, "tolvalite editor: %s\n", e.what());
                status = 1;
            }
        }
        std::array<float, tool::kKnobCount> knobs{};
        for (uint32_t n = 0; n < tool::kKnobCount; ++n)
            unit.parameter(plugin::kKnobIds[n], knobs[n]); // one that cannot be read stays 0
        std::printf("%s\n", renderFlags(knobs).c_str());
        std::fflush(stdout);
        return status;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tolvalite editor: %s\n", e.what());
        return 1;
    }
}

const tool::CommandRegistration registration{[](CLI::App& app, int& exitCode) {
    auto args = std::make_shared<EditorArgs>();
    CLI::App* cmd = app.add_subcommand(
        "editor", "Open the TolvaLite panel on a live instance and play audio through it");
    cmd->add_option("IN", args->input,
                    "audio file to play in a loop: WAV, AIFF, FLAC, Ogg... mono or stereo")
        ->type_name("IN");
    cmd->add_flag("--demo", args->demo, "play the built-in 26 s demo piece instead of a file");
    cmd->add_option("--out", args->out,
                    "record what is played, knob changes included (the extension picks the "
                    "container; float samples)")
        ->type_name("OUT");
    tool::addBundleOption(cmd, args->bundle);
    cmd->add_option("--scale", args->scale,
                    "UI scale for this run, 0.4 to 2 (default: the one saved by the grip)")
        ->type_name("K");
    cmd->add_flag("--no-audio", args->noAudio,
                  "open no audio device: render paced by the clock (for recording or tests)");
    cmd->callback([args, &exitCode] { exitCode = run(*args); });
}};

} // namespace
} // namespace zk::editor
