/*
 * Points the process at a fresh private folder during static initialisation and removes that
 * folder at exit. The function-local static creates it on first use, so even a call from another
 * file's initialiser finds it ready.
 */
#include "TestEnvironment.h"

#include <cstdlib>
#include <filesystem>
#include <unistd.h>

namespace zk::test {
namespace {

std::string makeConfigHome() {
    std::string dir = (std::filesystem::temp_directory_path() /
                       ("zk-x11-test-" + std::to_string(getpid()) + "-XXXXXX"))
                          .string();
    // mkdtemp fills in the X's in place, so dir then holds the real name.
    if (mkdtemp(dir.data()) == nullptr) std::abort();
    setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
    setenv("ZK_BACKING_SCALE", "1", 1);
    setenv("ZK_UPDATE_URL", "http://127.0.0.1:9/releases.json", 1); // the discard port
    return dir;
}

struct ConfigHome {
    std::string path = makeConfigHome();
    ~ConfigHome() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};

const ConfigHome& home() {
    static const ConfigHome instance;
    return instance;
}

// Before main: the environment is in place before anything reads it.
[[maybe_unused]] const bool ready = !home().path.empty();

} // namespace

const std::string& configHome() {
    return home().path;
}

OpenUnit::OpenUnit(const std::string& bundlePath) {
    if (ZKBundleOpen(bundlePath.c_str(), &bundle_) != noErr) return;
    if (AudioComponentInstanceNew(bundle_, &unit_) != noErr) unit_ = nullptr;
}

OpenUnit::~OpenUnit() {
    // The instance goes before the bundle it was opened from, and a half-failed open still closes
    // the bundle.
    if (unit_ != nullptr) AudioComponentInstanceDispose(unit_);
    if (bundle_ != nullptr) ZKBundleClose(bundle_);
}

} // namespace zk::test
