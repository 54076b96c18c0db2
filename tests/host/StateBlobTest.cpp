// The saved-state blob codec on its own: byte layout and bounds.
#include "StateBlob.h"

#include <gtest/gtest.h>

namespace zk {
namespace {

TEST(StateBlob, PairsAreBigEndianIdThenValueBits) {
    std::vector<uint8_t> b = blob::begin(1);
    blob::appendPair(b, 1, 3.0f);
    EXPECT_EQ(b, (std::vector<uint8_t>{0x5A, 0x4B, 0x57, 0x70, 0, 0, 0, 1, 0x40, 0x40, 0, 0}));
    EXPECT_TRUE(blob::isUsable(b.data(), b.size()));
    EXPECT_FALSE(blob::isUsable(b.data(), 11));
    EXPECT_FALSE(blob::isUsable(nullptr, 12));
    b[0] = 'z';
    EXPECT_FALSE(blob::isUsable(b.data(), b.size()));
}

TEST(StateBlob, OnlyWholePairsAreVisited) {
    std::vector<uint8_t> b = blob::begin(2);
    blob::appendPair(b, 7, -1.5f);
    blob::appendPair(b, 8, 2.0f);
    for (size_t cut = 0; cut < 8; ++cut) {
        std::vector<std::pair<uint32_t, float>> seen;
        blob::forEachPair(b.data(), b.size() - cut,
                          [&](uint32_t id, float v) { seen.emplace_back(id, v); });
        ASSERT_EQ(seen.size(), cut == 0 ? 2u : 1u) << cut;
        EXPECT_EQ(seen[0], (std::pair<uint32_t, float>{7, -1.5f}));
    }
}

} // namespace
} // namespace zk
