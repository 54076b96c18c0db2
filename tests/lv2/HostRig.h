// What the real-host tests share: the programs they need (a clear failure when one is missing,
// since CI installs them), an isolated environment (temporary HOME, LV2_PATH holding only the
// build tree's bundle) and the render command's output to compare with.
#pragma once

#include "Process.h"
#include "Renders.h"

#include <memory>
#include <string>
#include <vector>

namespace zk::lv2::test {

// The program's path, or "" after recording a test failure naming the package to install.
std::string requireProgram(const std::string& program, const std::string& package);

class HostRig {
public:
    HostRig();
    const std::string& dir() const { return temp.path(); }
    std::string file(const std::string& name) const { return temp.file(name); }
    // HOME and LV2_PATH for a host process, plus `extra`.
    std::vector<std::string> env(const std::vector<std::string>& extra = {}) const;

private:
    TempDir temp;
};

// A JACK server on the dummy backend (48 kHz, 1024 frames) under a name of its own, so tests
// never meet; started by the constructor, stopped by the destructor.
class DummyJack {
public:
    explicit DummyJack(const HostRig& rig);
    // The server answers; else a test failure has been recorded.
    bool ready() const { return ready_; }
    // The rig's environment, pointing JACK clients at this server.
    const std::vector<std::string>& env() const { return env_; }
    // Waits up to 10 s for a port ("client:port") to exist.
    bool waitForPort(const std::string& port) const;
    // Connects two ports once both clients are active, waiting up to 30 s for that; false
    // after recording the last refusal.
    bool connect(const std::string& from, const std::string& to) const;
    // Plays a click track (jack_metro, 600 bpm) into `client`'s two inputs once they exist;
    // false after recording why not. The clicks run as long as the server.
    bool playClicksInto(const std::string& client);

private:
    const HostRig& rig_;
    std::string jackLsp_, jackConnect_;
    std::vector<std::string> env_;
    std::unique_ptr<Process> server_, clicks_;
    bool ready_ = false;
};

// `tolvalite render IN OUT` with the knobs, through the component bundle; the latency it
// reports (its summary's "latency N frames") goes to `latency`.
bool renderWithTool(const std::string& in, const std::string& out, const Knobs& knobs,
                    const std::string& scratch, long* latency);

// The shift of `a` against `b` (a[i + lag] ~ b[i]) within ±maxLag with the least error.
long bestLag(const Planar& a, const Planar& b, long maxLag);

} // namespace zk::lv2::test
