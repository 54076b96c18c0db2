// Ardour, headless: a Lua script builds a session with a stereo track, the plug-in inserted
// with its knobs set and a test file on the track, saves it, loads it again and renders the
// track offline (ardour_session.lua), with the plug-in active or bypassed. The result lines up
// with the input (Ardour compensates the latency the plug-in reports) and is the render
// command's output of the same file and knobs through the component bundle.
#include "AudioTestFiles.h"
#include "Correlation.h"
#include "HostRig.h"
#include "Ports.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <regex>

namespace zk::lv2::test {
namespace {

constexpr int kRate = 48000;

// Runs the session script on `wav` with `knobs` (and the plug-in bypassed when `bypass`); the
// track as rendered, one vector per channel, or nothing after recording why.
Planar renderInArdour(const HostRig& rig, const std::string& name, const std::string& wav,
                      int frames, const Knobs& knobs, bool bypass) {
    const std::string lua = requireProgram("ardour7-lua", "ardour");
    if (lua.empty()) return {};
    auto text = [](float v) { return std::to_string(static_cast<int>(v)); };
    const Result r = run({lua, ZK_ARDOUR_SCRIPT, rig.file(name), name, wav, std::to_string(frames),
                          kStereoUri, text(knobs.bass), text(knobs.high), text(knobs.surround),
                          text(knobs.tube), bypass ? "bypass" : "enabled"},
                         rig.env(), rig.dir(), 120);
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_EQ(r.out.find("Error"), std::string::npos) << r.out << r.err;
    std::vector<std::string> rendered;
    const std::regex line("rendered (.+)");
    for (auto it = std::sregex_iterator(r.out.begin(), r.out.end(), line);
         it != std::sregex_iterator(); ++it)
        rendered.push_back((*it)[1]);
    EXPECT_EQ(rendered.size(), 2u) << r.out << r.err;
    if (rendered.size() != 2u) return {};
    Planar host;
    for (const std::string& path : rendered) {
        const Planar channel = zk::test::readAudio(path).channels;
        EXPECT_EQ(channel.size(), 1u) << path;
        if (channel.size() != 1u) return {};
        host.push_back(channel[0]);
    }
    return host;
}

TEST(Ardour, TrackRenderedThroughThePlugInIsTheRenderCommandsOutput) {
    HostRig rig;
    constexpr int kFrames = 2 * kRate;
    const Knobs knobs{4, 3, 3, 4};
    ASSERT_TRUE(zk::test::writeAudio(rig.file("in.wav"),
                                     {.rate = kRate, .channels = musicLike(2, kFrames, kRate)}));
    const Planar host = renderInArdour(rig, "tolva", rig.file("in.wav"), kFrames, knobs, false);
    ASSERT_EQ(host.size(), 2u);
    ASSERT_TRUE(
        renderWithTool(rig.file("in.wav"), rig.file("tool.wav"), knobs, rig.dir(), nullptr));
    const Planar tool = zk::test::readAudio(rig.file("tool.wav")).channels;
    ASSERT_EQ(host[0].size(), tool[0].size());
    EXPECT_EQ(bestLag(host, tool, 300), 0);
    const double db = errorEnergyDb(host, tool);
    EXPECT_LT(db, -100.0);
    RecordProperty("error_energy_db", std::to_string(db));
}

// Ardour compensates the latency the plug-in reports: the track lines up with its input to the
// frame, processed or bypassed (then it is the input itself).
TEST(Ardour, TrackLinesUpWithItsInputProcessedAndBypassed) {
    HostRig rig;
    constexpr int kFrames = kRate / 2;
    const zk::test::Audio noise = zk::test::makeNoise(kRate, 2, kFrames, 0.25f, 7);
    ASSERT_TRUE(zk::test::writeAudio(rig.file("noise.wav"), noise));
    for (const bool bypass : {false, true}) {
        const std::string name = bypass ? "bypassed" : "processed";
        const Planar host =
            renderInArdour(rig, name, rig.file("noise.wav"), kFrames, {4, 3, 3, 4}, bypass);
        ASSERT_EQ(host.size(), 2u) << name;
        for (size_t c = 0; c < 2; ++c)
            EXPECT_EQ(zk::test::correlationPeakLag(noise.channels[c], host[c], 300), 0)
                << name << ", channel " << c;
        if (bypass) {
            EXPECT_LT(errorEnergyDb(host, noise.channels), -100.0);
        }
    }
}

} // namespace
} // namespace zk::lv2::test
