// Build step: writes the bundle's moduleinfo.json (the module's factory and classes, as hosts
// read them without loading the binary) from Classes.h, which the factory reads too.
// Usage: tolvalite_vst3_moduleinfo FILE
#include "Classes.h"
#include "abi/Factory.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace {

using namespace zk::vst3;

// A JSON string of our own ASCII text (quotes and backslashes escaped).
std::string quoted(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

std::string hex(const Uid& cid) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (const char b : cid.bytes) {
        const auto u = static_cast<unsigned char>(b);
        out += digits[u >> 4];
        out += digits[u & 15];
    }
    return out;
}

std::string subCategories(const std::string& list) {
    std::string out = "[";
    for (size_t from = 0; from <= list.size();) {
        const size_t bar = std::min(list.find('|', from), list.size());
        out += (from == 0 ? "" : ", ") + quoted(list.substr(from, bar - from));
        from = bar + 1;
    }
    return out + "]";
}

std::string moduleInfo() {
    std::ostringstream j;
    j << "{\n"
      << "  \"Name\": " << quoted(kModuleName) << ",\n"
      << "  \"Version\": " << quoted(kVersion) << ",\n"
      << "  \"Factory Info\": {\n"
      << "    \"Vendor\": " << quoted(kVendor) << ",\n"
      << "    \"URL\": " << quoted(kUrl) << ",\n"
      << "    \"E-Mail\": " << quoted(kEmail) << ",\n"
      << "    \"Flags\": {\n"
      << "      \"Unicode\": true,\n"
      << "      \"Classes Discardable\": false,\n"
      << "      \"Component Non Discardable\": false\n"
      << "    }\n"
      << "  },\n"
      << "  \"Compatibility\": [],\n"
      << "  \"Classes\": [\n";
    for (int32 i = 0; i < kClassCount; ++i) {
        const ClassDef& c = kClasses[i];
        j << "    {\n"
          << "      \"CID\": " << quoted(hex(c.cid)) << ",\n"
          << "      \"Category\": " << quoted(kVstAudioEffectClass) << ",\n"
          << "      \"Name\": " << quoted(c.name) << ",\n"
          << "      \"Vendor\": " << quoted(kVendor) << ",\n"
          << "      \"Version\": " << quoted(kVersion) << ",\n"
          << "      \"SDKVersion\": " << quoted(kSdkVersion) << ",\n"
          << "      \"Sub Categories\": " << subCategories(c.subCategories) << ",\n"
          << "      \"Class Flags\": 0,\n"
          << "      \"Cardinality\": " << PClassInfo::kManyInstances << ",\n"
          << "      \"Snapshots\": []\n"
          << "    }" << (i + 1 < kClassCount ? "," : "") << "\n";
    }
    j << "  ]\n}\n";
    return j.str();
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: tolvalite_vst3_moduleinfo FILE\n");
        return 2;
    }
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out << moduleInfo();
    out.close();
    if (out) return 0;
    std::fprintf(stderr, "tolvalite_vst3_moduleinfo: cannot write %s\n", argv[1]);
    return 1;
}
