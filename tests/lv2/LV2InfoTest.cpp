// lilv's lv2info reads the bundle as every lilv-based host does: both plug-ins, their ports
// with the effect's names, ranges and defaults, the latency port, bypass, state and the panel.
#include "HostRig.h"
#include "Ports.h"

#include <gtest/gtest.h>

#include <map>
#include <regex>

namespace zk::lv2::test {
namespace {

// Port index -> the lines lv2info prints for it.
std::map<int, std::string> portBlocks(const std::string& text) {
    std::map<int, std::string> blocks;
    const std::regex head("\\n\\s*Port ([0-9]+):\\n");
    std::smatch m;
    std::string rest = text;
    int current = -1;
    while (std::regex_search(rest, m, head)) {
        if (current >= 0) blocks[current] = m.prefix().str();
        current = std::stoi(m[1]);
        rest = m.suffix().str();
    }
    if (current >= 0) blocks[current] = rest;
    return blocks;
}

bool has(const std::string& block, const std::string& field, const std::string& value) {
    return std::regex_search(block, std::regex("\\s" + field + ":\\s+" + value + "(\\s|$)"));
}

struct PortLine {
    int index;
    const char* symbol;
    const char* name;
    const char* minimum;
    const char* maximum;
    const char* defaultValue;
};

const PortLine kControls[] = {
    {0, "bass", "BASS", "0.000000", "6.000000", "0.000000"},
    {1, "high", "HIGH", "0.000000", "6.000000", "0.000000"},
    {2, "surround", "SURROUND", "0.000000", "5.000000", "0.000000"},
    {3, "tube", "TUBE", "0.000000", "8.000000", "0.000000"},
    {4, "tube_meter", "TUBE METER", "-20.000000", "3.000000", "-20.000000"},
    {6, "enabled", "Enabled", "0.000000", "1.000000", "1.000000"},
};

TEST(LV2Info, ListsBothPlugInsWithTheirPorts) {
    const std::string lv2info = requireProgram("lv2info", "lilv-utils");
    ASSERT_FALSE(lv2info.empty());
    HostRig rig;
    struct Case {
        const Layout& layout;
        std::vector<std::string> audio; // symbols from port 7 on
    };
    const Case cases[] = {{kLayouts[0], {"in", "out"}},
                          {kLayouts[1], {"in_l", "in_r", "out_l", "out_r"}}};
    for (const Case& c : cases) {
        const Result r = run({lv2info, c.layout.uri}, rig.env(), rig.dir());
        ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
        EXPECT_TRUE(has(r.out, "Name",
                        std::string("TolvaLite \\(") +
                            (c.layout.channels == 1 ? "mono" : "stereo") + "\\)"))
            << r.out;
        EXPECT_TRUE(has(r.out, "Has latency", "yes, reported by port 5")) << r.out;
        EXPECT_NE(r.out.find("http://lv2plug.in/ns/lv2core#hardRTCapable"), std::string::npos);
        EXPECT_NE(r.out.find("http://lv2plug.in/ns/ext/state#interface"), std::string::npos);
        // The panel: one X11 UI for both, its binary in the bundle.
        EXPECT_TRUE(std::regex_search(
            r.out, std::regex(std::string("UIs:\\s+") + kUiUri +
                              "\\s+Class:\\s+http://lv2plug.in/ns/extensions/ui#X11UI\\s+"
                              "Binary:\\s+file://\\S+/tolvalite.lv2/ui/tolvalite_ui.so\\s")))
            << r.out;

        const auto blocks = portBlocks(r.out);
        ASSERT_EQ(blocks.size(), c.layout.portCount()) << r.out;
        for (const PortLine& p : kControls) {
            const std::string& b = blocks.at(p.index);
            EXPECT_TRUE(has(b, "Symbol", p.symbol) && has(b, "Name", p.name) &&
                        has(b, "Minimum", p.minimum) && has(b, "Maximum", p.maximum) &&
                        has(b, "Default", p.defaultValue))
                << b;
        }
        EXPECT_NE(blocks.at(4).find("#OutputPort"), std::string::npos);
        EXPECT_TRUE(has(blocks.at(5), "Symbol", "latency"));
        EXPECT_NE(blocks.at(5).find("#reportsLatency"), std::string::npos);
        EXPECT_NE(blocks.at(6).find("lv2core#enabled"), std::string::npos);
        for (size_t k = 0; k < c.audio.size(); ++k) {
            const std::string& b = blocks.at(kFirstAudioPort + static_cast<int>(k));
            EXPECT_TRUE(has(b, "Symbol", c.audio[k])) << b;
            EXPECT_NE(b.find("#AudioPort"), std::string::npos);
            EXPECT_NE(b.find(k < c.audio.size() / 2 ? "#InputPort" : "#OutputPort"),
                      std::string::npos)
                << b;
        }
    }
}

} // namespace
} // namespace zk::lv2::test
