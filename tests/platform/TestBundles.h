// Helpers for runtime tests: temporary bundle folders around the test plug-in's executable.
#pragma once

#include "zkplatform/AudioUnitHost.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace zk::test {

// A manifest with the given fields (strings are inserted verbatim between quotes).
inline std::string manifest(const std::string& type, const std::string& subtype,
                            const std::string& manufacturer, const std::string& version,
                            const std::string& factory, const std::string& executable,
                            const std::string& name = "FakeUnit") {
    return "{\"name\": \"" + name + "\", \"type\": \"" + type + "\", \"subtype\": \"" + subtype +
           "\", \"manufacturer\": \"" + manufacturer + "\", \"version\": \"" + version +
           "\", \"factory\": \"" + factory + "\", \"executable\": \"" + executable + "\"}";
}

// X.component in a fresh temporary folder, removed again by the destructor.
class BundleDir {
public:
    // Builds a skeleton that may be left incomplete on purpose: an empty manifestText writes no
    // manifest.json, and withExecutable set to false leaves the executable folder empty.
    BundleDir(const std::string& manifestText, bool withExecutable) {
        static int serial = 0;
        // The process id separates test programs running at the same time, and the counter
        // separates bundles within one program: process 812 gets zkplatform-test-812-0, then
        // zkplatform-test-812-1.
        root_ = std::filesystem::temp_directory_path() /
                ("zkplatform-test-" + std::to_string(::getpid()) + "-" + std::to_string(serial++));
        path_ = root_ / "FakeUnit.component";
        std::filesystem::create_directories(path_ / "Contents" / "Resources");
        std::filesystem::create_directories(path_ / "Contents" / "x86_64-linux");
        if (!manifestText.empty()) writeFile("Contents/Resources/manifest.json", manifestText);
        // A symbolic link is enough here, and removing the tree later deletes the link, not the
        // library it points at.
        if (withExecutable)
            std::filesystem::create_symlink(FAKE_UNIT_SO,
                                            path_ / "Contents" / "x86_64-linux" / "FakeUnit.so");
    }
    // The error_code form reports a failed removal through ec, which is ignored, because an
    // exception leaving a destructor would end the program.
    ~BundleDir() {
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }
    // Two copies would share root_, and the first one destroyed would delete the folder under the
    // other.
    BundleDir(const BundleDir&) = delete;
    BundleDir& operator=(const BundleDir&) = delete;

    std::string path() const { return path_.string(); }
    // The folder part of relative must already exist, since ofstream creates files but not
    // directories. An existing file is overwritten.
    void writeFile(const std::string& relative, const std::string& text) const {
        std::ofstream(path_ / relative, std::ios::binary) << text;
    }

private:
    std::filesystem::path root_;
    std::filesystem::path path_;
};

} // namespace zk::test
