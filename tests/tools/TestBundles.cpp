#include "TestBundles.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace zk::test {

namespace fs = std::filesystem;

void makeBundle(const std::string& folder, const std::string& type,
                const std::string& executableJson) {
    const fs::path bin = fs::path(folder) / "Contents/x86_64-linux";
    const fs::path resources = fs::path(folder) / "Contents/Resources";
    fs::create_directories(bin);
    fs::create_directories(resources);
    fs::copy_file(fs::path(ZK_TEST_DELAY_BUNDLE) / "Contents/x86_64-linux/DelayUnit.so",
                  bin / "DelayUnit.so");
    std::ofstream(resources / "manifest.json")
        << R"({"name": "DelayUnit", "type": ")" << type
        << R"(", "subtype": "dlay", "manufacturer": "Test", "version": "1.0.0", )"
        << R"("factory": "DelayUnitFactory", "executable": ")" << executableJson << "\"}\n";
}

void makeCutShortBundle(const std::string& folder, double fraction) {
    makeBundle(folder, "aufx", "DelayUnit.so");
    const fs::path so = fs::path(folder) / "Contents/x86_64-linux/DelayUnit.so";
    fs::resize_file(so, static_cast<uintmax_t>(static_cast<double>(fs::file_size(so)) * fraction));
}

} // namespace zk::test
