// What the real-host tests share: the programs they need (a clear failure when one is missing,
// since CI installs them), an isolated environment (temporary HOME, LV2_PATH holding only the
// build tree's bundle), float WAV files, and the render command's output to compare with.
#pragma once

#include "Process.h"
#include "Renders.h"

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

bool writeWav(const std::string& path, const Planar& audio, int rate);
Planar readWav(const std::string& path, int* rate = nullptr);

// `tolvalite render IN OUT` with the knobs, through the component bundle; the latency it
// reports (its summary's "latency N frames") goes to `latency`.
bool renderWithTool(const std::string& in, const std::string& out, const Knobs& knobs,
                    const std::string& scratch, long* latency);

// The shift of `a` against `b` (a[i + lag] ~ b[i]) within ±maxLag with the least error.
long bestLag(const Planar& a, const Planar& b, long maxLag);

} // namespace zk::lv2::test
