// The one cache of reused pictures: it finds what was stored, with its margin, and drops the
// least recently used picture when full.
#include "DeviceLayer.h"

#include <gtest/gtest.h>

namespace zk::ui::test {
namespace {

struct Key {
    int id;
    bool operator==(const Key&) const = default;
};

// A picture whose width tells it apart.
Bitmap picture(int width) {
    return Bitmap(width, 1, 1);
}

TEST(LayerCache, FindsWhatWasStoredWithItsMargin) {
    LayerCache<Key, 4> cache;
    int margin = -1;
    EXPECT_EQ(cache.find({1}, margin), nullptr);
    EXPECT_EQ(margin, -1) << "a miss leaves the margin alone";
    const Bitmap* stored = cache.store({1}, picture(3), 7);
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->pixelWidth(), 3);
    const Bitmap* found = cache.find({1}, margin);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->pixelWidth(), 3);
    EXPECT_EQ(margin, 7);
    EXPECT_EQ(cache.find({2}, margin), nullptr);
    EXPECT_EQ(cache.size(), 1u);
}

TEST(LayerCache, DropsTheLeastRecentlyUsedWhenFull) {
    LayerCache<Key, 3> cache;
    int margin = 0;
    for (int id : {1, 2, 3}) {
        cache.find({id}, margin);
        cache.store({id}, picture(id), id);
    }
    cache.find({1}, margin); // 2 is now the least recently used
    cache.find({4}, margin);
    cache.store({4}, picture(4), 4);
    EXPECT_EQ(cache.size(), 3u);
    EXPECT_EQ(cache.find({2}, margin), nullptr);
    for (int id : {1, 3, 4}) {
        const Bitmap* found = cache.find({id}, margin);
        ASSERT_NE(found, nullptr) << id;
        EXPECT_EQ(found->pixelWidth(), id);
        EXPECT_EQ(margin, id);
    }
}

} // namespace
} // namespace zk::ui::test
