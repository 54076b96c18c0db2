// Build step: writes manifest.ttl, tolvalite.ttl and tolvalite_ui.ttl into the bundle folder
// given, for the project's version.
// Usage: tolvalite_lv2_ttl FOLDER MAJOR MINOR PATCH
#include "Plugin.h"
#include "TtlWriter.h"
#include "Uris.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

bool writeFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    if (out) return true;
    std::fprintf(stderr, "tolvalite_lv2_ttl: cannot write %s\n", path.c_str());
    return false;
}

// What the stereo plug-in itself reports at the highest rate, so the bound follows whatever
// its latency port counts; 0 when that rate does not start it.
int longestLatency() {
    using namespace zk::lv2;
    Plugin plugin(kLayouts[1], kHighestRate, HostFeatures{});
    float latency = 0.0f;
    plugin.connect(kPortLatency, &latency);
    plugin.activate();
    plugin.run(0);
    plugin.deactivate();
    return static_cast<int>(latency);
}

// Every parameter of the effect has its port: the four knobs and the meter. A parameter added
// to the effect needs a port of its own after all of today's (see "Adding a parameter" in
// ARCHITECTURE.md); until it has one, the build stops here.
bool everyParameterHasAPort() {
    using namespace zk::lv2;
    const TolvaLite effect(nullptr, AudioComponentDescription{kAudioUnitType_Effect, 0, 0, 0, 0});
    if (effect.parameterCount() == kKnobCount + 1) return true;
    std::fprintf(stderr,
                 "tolvalite_lv2_ttl: the effect has %zu parameters, the LV2 ports carry %u: "
                 "give the new ones ports (ARCHITECTURE.md, \"Adding a parameter\")\n",
                 effect.parameterCount(), static_cast<unsigned>(kKnobCount + 1));
    return false;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: tolvalite_lv2_ttl FOLDER MAJOR MINOR PATCH\n");
        return 2;
    }
    const std::string folder = argv[1];
    const zk::lv2::Lv2Version version =
        zk::lv2::lv2Version(std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]));
    if (!everyParameterHasAPort()) return 1;
    const int latencyMaximum = longestLatency();
    if (latencyMaximum <= 0) {
        std::fprintf(stderr, "tolvalite_lv2_ttl: the plug-in does not start at %g Hz\n",
                     zk::lv2::kHighestRate);
        return 1;
    }
    const bool ok = writeFile(folder + "/manifest.ttl", zk::lv2::manifestTtl()) &&
                    writeFile(folder + "/" + zk::lv2::kDescriptionFile,
                              zk::lv2::pluginTtl(version, latencyMaximum)) &&
                    writeFile(folder + "/" + zk::lv2::kUiDescriptionFile, zk::lv2::uiTtl());
    return ok ? 0 : 1;
}
