// Build step: writes manifest.ttl, tolvalite.ttl and tolvalite_ui.ttl into the bundle folder
// given.
// Usage: tolvalite_lv2_ttl FOLDER MINOR MICRO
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

} // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: tolvalite_lv2_ttl FOLDER MINOR MICRO\n");
        return 2;
    }
    const std::string folder = argv[1];
    const int minor = std::atoi(argv[2]), micro = std::atoi(argv[3]);
    const bool ok =
        writeFile(folder + "/manifest.ttl", zk::lv2::manifestTtl()) &&
        writeFile(folder + "/" + zk::lv2::kDescriptionFile, zk::lv2::pluginTtl(minor, micro)) &&
        writeFile(folder + "/" + zk::lv2::kUiDescriptionFile, zk::lv2::uiTtl());
    return ok ? 0 : 1;
}
