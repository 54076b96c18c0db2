// Ardour, headless: a Lua script builds a session with a stereo track, the plug-in inserted
// with its knobs set and a test file on the track, saves it, loads it again and renders the
// track offline (ardour_session.lua). The result lines up with the input (Ardour compensates
// the latency the plug-in reports) and is the render command's output of the same file and
// knobs through the component bundle.
#include "AudioTestFiles.h"
#include "HostRig.h"
#include "Ports.h"

#include <gtest/gtest.h>

#include <regex>

namespace zk::lv2::test {
namespace {

TEST(Ardour, TrackRenderedThroughThePlugInIsTheRenderCommandsOutput) {
    const std::string lua = requireProgram("ardour7-lua", "ardour");
    ASSERT_FALSE(lua.empty());
    HostRig rig;
    constexpr int kRate = 48000, kFrames = 2 * kRate;
    const Knobs knobs{4, 3, 3, 4};
    ASSERT_TRUE(zk::test::writeAudio(rig.file("in.wav"),
                                     {.rate = kRate, .channels = musicLike(2, kFrames, kRate)}));

    const Result r = run({lua, ZK_ARDOUR_SCRIPT, rig.file("tolva"), "tolva", rig.file("in.wav"),
                          std::to_string(kFrames), kStereoUri, "4", "3", "3", "4"},
                         rig.env(), rig.dir(), 120);
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_EQ(r.out.find("Error"), std::string::npos) << r.out << r.err;
    std::vector<std::string> rendered;
    const std::regex line("rendered (.+)");
    for (auto it = std::sregex_iterator(r.out.begin(), r.out.end(), line);
         it != std::sregex_iterator(); ++it)
        rendered.push_back((*it)[1]);
    ASSERT_EQ(rendered.size(), 2u) << r.out << r.err;
    Planar host;
    for (const std::string& path : rendered) {
        const Planar channel = zk::test::readAudio(path).channels;
        ASSERT_EQ(channel.size(), 1u) << path;
        host.push_back(channel[0]);
    }
    ASSERT_TRUE(
        renderWithTool(rig.file("in.wav"), rig.file("tool.wav"), knobs, rig.dir(), nullptr));
    const Planar tool = zk::test::readAudio(rig.file("tool.wav")).channels;
    ASSERT_EQ(host[0].size(), tool[0].size());
    EXPECT_EQ(bestLag(host, tool, 300), 0);
    const double db = errorEnergyDb(host, tool);
    EXPECT_LT(db, -100.0);
    RecordProperty("error_energy_db", std::to_string(db));
}

} // namespace
} // namespace zk::lv2::test
