// A host that does what a plug-in scan or a session reload does, over and over: load the VST3
// module, make an instance of each class, use it, free it, unload the module. Run under valgrind
// by TolvaBinaryTest: nothing of ours may stay behind once the module is gone.
// Usage: vst3_load_cycles plugin BUNDLE CYCLES
//        vst3_load_cycles view BUNDLE CYCLES     (needs DISPLAY; makes its own parent window)
#include "ViewHost.h"
#include "Vst3Host.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace zk::vst3::test {
namespace {

bool cycle(const std::string& bundle, bool view, const std::string& display) {
    HostApplication host;
    std::string error;
    std::unique_ptr<Module> module = Module::open(bundle, &host, error);
    if (module == nullptr) return std::fprintf(stderr, "%s\n", error.c_str()), false;
    for (const ClassInfo& c : module->classes()) {
        std::unique_ptr<PlugIn> p = PlugIn::create(*module, c.cid, host, error);
        if (p == nullptr) return std::fprintf(stderr, "%s\n", error.c_str()), false;
        const int channels = p->audioBuses(kOutput).at(0).channelCount;
        const SpeakerArrangement a = channels == 1 ? SpeakerArr::kMono : SpeakerArr::kStereo;
        if (p->arrange(a, a) != kResultTrue || !p->start(48000, 512, kRealtime, error))
            return std::fprintf(stderr, "cannot start: %s\n", error.c_str()), false;
        std::vector<float> in(512, 0.25f), out(512);
        const float* ins[2] = {in.data(), in.data()};
        float* outs[2] = {out.data(), out.data()};
        for (const double tube : {0.2, 0.5}) {
            p->inputChanges().add(3, 100, tube);
            if (p->process(ins, outs, 512) != kResultOk)
                return std::fprintf(stderr, "process\n"), false;
        }
        std::string state;
        if (!p->saveState(state) || p->loadState(state) != kResultOk)
            return std::fprintf(stderr, "state\n"), false;
        if (view) {
            ParentWindow parent(display, 400, 800);
            ViewFrame frame;
            frame.setParent(parent.display(), parent.window());
            IPlugView* v = p->controller().createView(kEditorViewType);
            if (v == nullptr || v->setFrame(&frame) != kResultOk ||
                v->attached(parent.handle(), kPlatformTypeX11EmbedWindowID) != kResultOk)
                return std::fprintf(stderr, "no view\n"), false;
            frame.runFor(0.2);
            v->removed();
            v->setFrame(nullptr);
            v->release();
        }
    }
    return true;
}

} // namespace
} // namespace zk::vst3::test

int main(int argc, char** argv) {
    if (argc != 4) return std::fprintf(stderr, "usage: vst3_load_cycles plugin|view BUNDLE N\n"), 2;
    const std::string mode = argv[1];
    const char* display = std::getenv("DISPLAY");
    if (mode == "view" && display == nullptr) return std::fprintf(stderr, "no display\n"), 1;
    for (int i = 0; i < std::atoi(argv[3]); ++i)
        if (!zk::vst3::test::cycle(argv[2], mode == "view", display != nullptr ? display : ""))
            return 1;
    return 0;
}
