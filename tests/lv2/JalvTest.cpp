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
    const std::string jalv = requireProgram("jalv", "jalv");
    ASSERT_FALSE(jalv.empty());
    HostRig rig;
    DummyJack jack(rig);
    ASSERT_TRUE(jack.ready());
    const std::vector<std::string>& env = jack.env();

    Process host({jalv, "-x", "-n", "tolva", "-c", "bass=2", "-c", "tube=8", kStereoUri}, env,
                 rig.dir(), true);
    ASSERT_TRUE(jack.playClicksInto("tolva")) << host.outSoFar();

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
