// Ardour (Debian's ardour package) hosting VST3 plug-ins headless: a private home whose VST3
// folder holds copies of the bundles under test and whose plug-in cache is the test's own (and
// an LV2 path of its own, for LV2 builds to compare with),
// Ardour's scanner to cache each bundle, and runs of the session script
// (ardour_vst3_session.lua) with what they report.
#pragma once

#include "Process.h"

#include <map>
#include <string>
#include <vector>

namespace zk::vst3::test {

using zk::lv2::test::Result;

// What one run of the session script reported.
struct SessionRun {
    Result result;
    int attempts = 0;                        // runs it took (a crashed one is run again)
    std::vector<std::string> rendered;       // one file per channel of the render
    std::map<std::string, std::string> knob; // "TRACK LABEL" -> value after reopening
    std::map<std::string, std::string> automation, savedAutomation; // "TRACK LABEL" -> points
    long latency = -1; // the rendered plug-in's, as Ardour has it
};

// The value a run reported for `key`, or "(none)".
inline std::string lookUp(const std::map<std::string, std::string>& m, const std::string& key) {
    const auto it = m.find(key);
    return it == m.end() ? "(none)" : it->second;
}

class ArdourRig {
public:
    ArdourRig();
    std::string file(const std::string& name) const { return temp_.file(name); }
    // HOME and the XDG folders, all inside the rig, and an LV2 path of its own.
    std::vector<std::string> env() const;
    // Puts `bundle` on the rig's LV2 path (a link to it).
    void addLv2(const std::string& bundle);

    // Copies `bundle` into the private VST3 folder and has Ardour's scanner cache it; false
    // after recording why. Ardour uses a cache entry only when it is newer than the module, to
    // the whole second, so the copy's module is dated back first.
    bool install(const std::string& bundle);

    // The session script on `args` (its KEY=VALUE words; dir and name are the rig's own,
    // `session` naming a folder of its own per run). ardour7-lua sometimes crashes on its way
    // out (its own clean-up, with any plug-in): a run ended by a signal is run again, up to
    // three times.
    SessionRun session(const std::string& session, const std::vector<std::string>& args);

private:
    zk::lv2::test::TempDir temp_;
};

} // namespace zk::vst3::test
