#include "HostRig.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <regex>
#include <thread>

namespace zk::lv2::test {

std::string requireProgram(const std::string& program, const std::string& package) {
    const std::string path = findProgram(program);
    if (path.empty())
        ADD_FAILURE() << program << " is not installed: the Debian package " << package
                      << " provides it (scripts/deps.sh installs it)";
    return path;
}

HostRig::HostRig() {
    std::filesystem::create_directories(temp.file("home"));
    std::filesystem::create_directories(temp.file("lv2"));
    // Only our bundle on the LV2 path: lilv reads every entry of each folder listed there.
    std::filesystem::create_directory_symlink(ZK_LV2_DIR, temp.file("lv2/tolvalite.lv2"));
}

std::vector<std::string> HostRig::env(const std::vector<std::string>& extra) const {
    std::vector<std::string> e = {"HOME=" + temp.file("home"), "LV2_PATH=" + temp.file("lv2"),
                                  "XDG_CONFIG_HOME=" + temp.file("home/.config"),
                                  "XDG_CACHE_HOME=" + temp.file("home/.cache")};
    e.insert(e.end(), extra.begin(), extra.end());
    return e;
}

DummyJack::DummyJack(const HostRig& rig) : rig_(rig) {
    static int count = 0;
    const std::string jackd = requireProgram("jackd", "jackd2");
    const std::string jackWait = requireProgram("jack_wait", "jackd2");
    jackLsp_ = requireProgram("jack_lsp", "jackd2");
    jackConnect_ = requireProgram("jack_connect", "jackd2");
    if (jackd.empty() || jackWait.empty() || jackLsp_.empty() || jackConnect_.empty()) return;
    const std::string name =
        "zk-lv2-test-" + std::to_string(getpid()) + "-" + std::to_string(++count);
    env_ = rig.env(
        {"JACK_DEFAULT_SERVER=" + name, "JACK_NO_START_SERVER=1", "JACK_NO_AUDIO_RESERVATION=1"});
    // Periods of 1024 frames (21 ms): the dummy server wedges its graph for good ("was not
    // finished", then a process error every cycle) when a client's cycle once runs late, and a
    // host's first cycles while its panel loads beside them in the same process overran 256
    // frames (5 ms) in a quarter of the runs.
    server_ =
        std::make_unique<Process>(std::vector<std::string>{jackd, "--no-realtime", "-n", name, "-d",
                                                           "dummy", "-r", "48000", "-p", "1024"},
                                  env_, rig.dir());
    const Result r = run({jackWait, "-s", name, "-w", "-t", "10"}, env_, rig.dir(), 15);
    ready_ = r.exitCode == 0;
    EXPECT_TRUE(ready_) << "the JACK server did not start\n"
                        << r.out << r.err << server_->outSoFar();
}

bool DummyJack::waitForPort(const std::string& port) const {
    for (int i = 0; i < 100; ++i) {
        if (run({jackLsp_}, env_, rig_.dir(), 10).out.find(port) != std::string::npos) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

bool DummyJack::connect(const std::string& from, const std::string& to) const {
    // A client's ports exist before it is active, and the server refuses to connect the ports of
    // an inactive client ("... is not active"): a host that registers its ports, then loads its
    // panel and only then activates, takes a while under load. Ask again until it is active.
    using Clock = std::chrono::steady_clock;
    const auto until = Clock::now() + std::chrono::seconds(30);
    Result r;
    for (;;) {
        r = run({jackConnect_, from, to}, env_, rig_.dir(), 10);
        if (r.exitCode == 0) return true;
        if (Clock::now() > until) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ADD_FAILURE() << "jack_connect " << from << " " << to << " still fails after 30 s:\n"
                  << r.out << r.err;
    return false;
}

bool DummyJack::playClicksInto(const std::string& client) {
    const std::string jackMetro = requireProgram("jack_metro", "jackd2");
    if (jackMetro.empty()) return false;
    clicks_ =
        std::make_unique<Process>(std::vector<std::string>{jackMetro, "-n", "clicks", "-b", "600",
                                                           "-f", "880", "-A", "0.5", "-D", "80"},
                                  env_, rig_.dir());
    const bool ports = waitForPort(client + ":in_r") && waitForPort("clicks:600_bpm");
    EXPECT_TRUE(ports) << "no ports for the click track into " << client;
    if (!ports) return false;
    for (const char* input : {":in_l", ":in_r"}) {
        if (!connect("clicks:600_bpm", client + input)) {
            ADD_FAILURE() << "cannot connect the click track to " << client << input;
            return false;
        }
    }
    return true;
}

bool renderWithTool(const std::string& in, const std::string& out, const Knobs& knobs,
                    const std::string& scratch, long* latency) {
    auto text = [](float v) {
        char s[32];
        std::snprintf(s, sizeof s, "%g", static_cast<double>(v));
        return std::string(s);
    };
    const Result r =
        run({ZK_TOOL, "render", in, out, "--bass", text(knobs.bass), "--high", text(knobs.high),
             "--surround", text(knobs.surround), "--tube", text(knobs.tube)},
            {}, scratch);
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    std::smatch m;
    const std::regex latencyLine("latency ([0-9]+) frames");
    if (latency != nullptr && std::regex_search(r.out, m, latencyLine)) *latency = std::stol(m[1]);
    return r.exitCode == 0;
}

long bestLag(const Planar& a, const Planar& b, long maxLag) {
    long best = 0;
    double bestError = -1.0;
    for (long lag = -maxLag; lag <= maxLag; ++lag) {
        double error = 0.0;
        for (size_t c = 0; c < b.size(); ++c)
            for (size_t i = static_cast<size_t>(maxLag);
                 i + static_cast<size_t>(maxLag) < b[c].size(); ++i) {
                const double d =
                    double{a[c][static_cast<size_t>(static_cast<long>(i) + lag)]} - double{b[c][i]};
                error += d * d;
            }
        if (bestError < 0.0 || error < bestError) {
            bestError = error;
            best = lag;
        }
    }
    return best;
}

} // namespace zk::lv2::test
