// What every test here shares: a hermetic environment (set before main, so the bundles' own
// lookups see it), the test bundles and helpers to open units from bundles.
#pragma once

#include <zkplatform/AudioUnitHost.h>

#include <string>

namespace zk::test {

// A private folder for this test process: XDG_CONFIG_HOME points at it (the user's saved
// scale and update results stay untouched), ZK_BACKING_SCALE is 1 and the update check has
// nowhere to go.
const std::string& configHome();

// An instance opened from a bundle through the runtime; closed with the object.
class OpenUnit {
public:
    explicit OpenUnit(const std::string& bundlePath);
    ~OpenUnit();
    OpenUnit(const OpenUnit&) = delete;
    OpenUnit& operator=(const OpenUnit&) = delete;

    AudioUnit get() const { return unit_; }
    explicit operator bool() const { return unit_ != nullptr; }

private:
    ZKBundleRef bundle_ = nullptr;
    AudioComponentInstance unit_ = nullptr;
};

} // namespace zk::test
