// Build step: writes manifest.ttl, tolvalite.ttl and tolvalite_ui.ttl into the bundle folder
// given, for the project's version.
// Usage: tolvalite_lv2_ttl FOLDER MAJOR MINOR PATCH
#include "ChainLatency.h"
#include "TtlWriter.h"
#include "Uris.h"
#include "dsp/SampleRates.h"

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

} // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: tolvalite_lv2_ttl FOLDER MAJOR MINOR PATCH\n");
        return 2;
    }
    const std::string folder = argv[1];
    const zk::lv2::Lv2Version version =
        zk::lv2::lv2Version(std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]));
    // The latency port's bound: the chain's delay where it is longest, at the highest rate.
    const auto latencyMaximum =
        static_cast<int>(zk::plugin::chainLatencyFrames(zk::kHighestSampleRate));
    if (latencyMaximum <= 0) {
        std::fprintf(stderr, "tolvalite_lv2_ttl: the plug-in does not start at %g Hz\n",
                     zk::kHighestSampleRate);
        return 1;
    }
    const bool ok = writeFile(folder + "/manifest.ttl", zk::lv2::manifestTtl()) &&
                    writeFile(folder + "/" + zk::lv2::kDescriptionFile,
                              zk::lv2::pluginTtl(version, latencyMaximum)) &&
                    writeFile(folder + "/" + zk::lv2::kUiDescriptionFile, zk::lv2::uiTtl());
    return ok ? 0 : 1;
}
