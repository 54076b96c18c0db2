// jalv runs the stereo plug-in as a JACK client on a dummy JACK server that this test starts
// (under a name of its own, so tests never meet) and stops. A click generator feeds it while
// knob changes arrive on jalv's command line; the meter must move and nothing may complain.
#include "HostRig.h"
#include "Ports.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <regex>
#include <thread>

namespace zk::lv2::test {
namespace {

void pause(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

TEST(Jalv, RunsHeadlessOnADummyJackServerWithKnobChanges) {
    const std::string jackd = requireProgram("jackd", "jackd2");
    const std::string jalv = requireProgram("jalv", "jalv");
    const std::string jackWait = requireProgram("jack_wait", "jackd2");
    const std::string jackLsp = requireProgram("jack_lsp", "jackd2");
    const std::string jackConnect = requireProgram("jack_connect", "jackd2");
    const std::string jackMetro = requireProgram("jack_metro", "jackd2");
    ASSERT_FALSE(jackd.empty() || jalv.empty() || jackWait.empty() || jackLsp.empty() ||
                 jackConnect.empty() || jackMetro.empty());
    HostRig rig;
    const std::string server = "zk-lv2-test-" + std::to_string(getpid());
    const std::vector<std::string> env = rig.env(
        {"JACK_DEFAULT_SERVER=" + server, "JACK_NO_START_SERVER=1", "JACK_NO_AUDIO_RESERVATION=1"});

    Process jackServer(
        {jackd, "--no-realtime", "-n", server, "-d", "dummy", "-r", "48000", "-p", "256"}, env,
        rig.dir());
    const Result ready = run({jackWait, "-s", server, "-w", "-t", "10"}, env, rig.dir(), 15);
    ASSERT_EQ(ready.exitCode, 0) << "the JACK server did not start\n"
                                 << ready.out << ready.err << jackServer.outSoFar();

    Process host({jalv, "-x", "-n", "tolva", "-c", "bass=2", "-c", "tube=8", kStereoUri}, env,
                 rig.dir(), true);
    Process clicks({jackMetro, "-n", "clicks", "-b", "600", "-f", "880", "-A", "0.5", "-D", "80"},
                   env, rig.dir());
    auto waitForPort = [&](const std::string& port) {
        for (int i = 0; i < 100; ++i) {
            if (run({jackLsp}, env, rig.dir(), 10).out.find(port) != std::string::npos) return true;
            pause(100);
        }
        return false;
    };
    ASSERT_TRUE(waitForPort("tolva:in_r")) << host.outSoFar();
    ASSERT_TRUE(waitForPort("clicks:600_bpm"));
    for (const char* input : {"tolva:in_l", "tolva:in_r"})
        ASSERT_EQ(run({jackConnect, "clicks:600_bpm", input}, env, rig.dir(), 10).exitCode, 0);

    host.write("surround = 4\n");
    pause(500);
    host.write("tube = 6\n");
    pause(1000);
    host.write("monitors\n");
    pause(300);
    host.closeStdin(); // jalv ends at the end of its input
    const Result r = host.wait(10);

    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("surround = 4.000000"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("tube = 6.000000"), std::string::npos) << r.out;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(r.out, m, std::regex("tube_meter = (-?[0-9.]+)"))) << r.out;
    EXPECT_GT(std::stod(m[1]), -20.0) << "no audio reached the plug-in";
    for (const std::string& text : {r.out, r.err}) {
        EXPECT_EQ(text.find("error"), std::string::npos) << text;
        EXPECT_EQ(text.find("TolvaLite:"), std::string::npos) << text;
    }
}

} // namespace
} // namespace zk::lv2::test
