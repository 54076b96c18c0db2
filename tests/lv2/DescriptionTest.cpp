// What the generated description promises hosts and the plug-in keeps: release versions that
// hosts take as stable and newer, and a latency bound that no rate the plug-in accepts exceeds.
#include "Ports.h"
#include "TestHost.h"
#include "TtlWriter.h"
#include "dsp/SampleRates.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>

namespace zk::lv2::test {
namespace {

TEST(Description, ReleaseVersionsAreStableAndInReleaseOrder) {
    struct Case {
        int major, minor, patch;
        Lv2Version lv2;
    };
    // In release order.
    const Case cases[] = {{1, 0, 0, {1000, 0}},     {1, 0, 1, {1000, 2}}, {1, 0, 12, {1000, 24}},
                          {1, 1, 0, {1010, 0}},     {1, 9, 3, {1090, 6}}, {1, 10, 0, {1100, 0}},
                          {1, 99, 99, {1990, 198}}, {2, 0, 0, {2000, 0}}};
    const Case* previous = nullptr;
    for (const Case& c : cases) {
        const Lv2Version v = lv2Version(c.major, c.minor, c.patch);
        const std::string name =
            std::to_string(c.major) + "." + std::to_string(c.minor) + "." + std::to_string(c.patch);
        EXPECT_EQ(v.minor, c.lv2.minor) << name;
        EXPECT_EQ(v.micro, c.lv2.micro) << name;
        // Minor 0 means experimental, odd numbers a development build.
        EXPECT_TRUE(v.minor > 0 && v.minor % 2 == 0 && v.micro % 2 == 0) << name;
        if (previous != nullptr) {
            const Lv2Version p = lv2Version(previous->major, previous->minor, previous->patch);
            EXPECT_TRUE(v.minor > p.minor || (v.minor == p.minor && v.micro > p.micro)) << name;
        }
        previous = &c;
    }
}

// The latency port's lv2:maximum in the built bundle's description (one per plug-in).
std::vector<float> latencyMaxima() {
    std::ifstream file(std::string(ZK_LV2_DIR) + "/" + kDescriptionFile);
    const std::string ttl{std::istreambuf_iterator<char>(file), {}};
    std::vector<float> maxima;
    for (size_t at = ttl.find("lv2:symbol \"latency\""); at != std::string::npos;
         at = ttl.find("lv2:symbol \"latency\"", at + 1)) {
        const size_t end = ttl.find(']', at);
        const size_t maximum = ttl.find("lv2:maximum ", at);
        if (maximum < end) maxima.push_back(std::stof(ttl.substr(maximum + 12)));
    }
    return maxima;
}

TEST(Description, LatencyPortNeverExceedsItsMaximum) {
    const std::vector<float> maxima = latencyMaxima();
    ASSERT_EQ(maxima.size(), std::size(kLayouts));
    TestHost host;
    for (uint32_t index = 0; index < std::size(kLayouts); ++index) {
        float highest = 0;
        for (const double rate :
             {8000.0, 44100.0, 48000.0, 96000.0, 192000.0, kHighestSampleRate}) {
            Instance plugin(index, rate, host.features());
            ASSERT_TRUE(plugin.valid());
            float latency = -1;
            plugin.connect(kPortLatency, &latency);
            plugin.activate();
            plugin.run(0);
            EXPECT_GT(latency, 0) << rate << " Hz, plug-in " << index;
            EXPECT_LE(latency, maxima[index]) << rate << " Hz, plug-in " << index;
            highest = std::max(highest, latency);
        }
        // The bound is the report at the highest rate, not a guess above it...
        EXPECT_EQ(highest, maxima[index]) << "plug-in " << index;
        // ...and that rate is the highest: above it the plug-in does not start.
        Instance above(index, kHighestSampleRate + 1, host.features());
        float latency = -1;
        above.connect(kPortLatency, &latency);
        above.activate();
        above.run(0);
        EXPECT_EQ(latency, 0) << "plug-in " << index;
    }
}

} // namespace
} // namespace zk::lv2::test
