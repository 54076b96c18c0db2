// The X connections the panels of a process share, as their hosts watch them: one registration
// per descriptor, taken over when its panel goes, every panel on it run when it is ready.
#include "PanelConnections.h"

#include <gtest/gtest.h>

#include <vector>

namespace zk::plugin::test {
namespace {

struct FakePanel final : ConnectionPanel {
    bool hostWatches = true;
    std::vector<int> watching;
    int idles = 0;
    bool watchFd(int fd) override {
        if (hostWatches) watching.push_back(fd);
        return hostWatches;
    }
    void unwatchFd(int fd) override { std::erase(watching, fd); }
    void idle() override { ++idles; }
};

TEST(PanelConnections, OneRegistrationPerDescriptorTakenOverWhenItsPanelGoes) {
    FakePanel a, b, c;
    c.hostWatches = false;
    watchConnection(c, 7); // its host watches nothing
    watchConnection(a, 7);
    watchConnection(b, 7);
    watchConnection(b, 9);
    EXPECT_EQ(a.watching, std::vector<int>{7});
    EXPECT_EQ(b.watching, std::vector<int>{9});
    connectionReady(7);
    EXPECT_EQ(a.idles + b.idles + c.idles, 3);
    connectionReady(9);
    EXPECT_EQ(b.idles, 2);
    unwatchConnection(a, 7);
    EXPECT_TRUE(a.watching.empty());
    EXPECT_EQ(b.watching, (std::vector<int>{9, 7}));
    connectionReady(7);
    EXPECT_EQ(a.idles, 1);
    unwatchConnection(b, 7);
    unwatchConnection(b, 9);
    EXPECT_TRUE(b.watching.empty());
    unwatchConnection(c, 7);
    connectionReady(7);
    connectionReady(12);
    EXPECT_EQ(a.idles + b.idles + c.idles, 6);
}

} // namespace
} // namespace zk::plugin::test
