// Where the command looks for its bundle without --bundle, and what it says when nothing usable
// is there; `--version`.
#include "ToolRun.h"
#include "host/BundleLocation.h"

#include <gtest/gtest.h>

namespace zk::test {
namespace {

using tool::defaultBundleFor;

struct LocationCase {
    const char* name;
    const char* executable;
    const char* variable; // TOLVALITE_BUNDLE, null when unset
    const char* expected;
    bool fromVariable;
};

const LocationCase kLocations[] = {
    {"Installed", "/usr/bin/tolvalite", nullptr, "/usr/lib/tolvalite/TolvaLite.component", false},
    {"InstalledElsewhere", "/opt/z/bin/tolvalite", nullptr,
     "/opt/z/lib/tolvalite/TolvaLite.component", false},
    {"AtTheRoot", "/bin/tolvalite", nullptr, "/lib/tolvalite/TolvaLite.component", false},
    {"BuildTree", "/src/build/tools/tolvalite", nullptr, "/src/build/TolvaLite.component", false},
    {"VariableWins", "/usr/bin/tolvalite", "/x/Y.component", "/x/Y.component", true},
    {"EmptyVariableIgnored", "/usr/bin/tolvalite", "", "/usr/lib/tolvalite/TolvaLite.component",
     false},
    {"OwnPathUnknown", "", nullptr, "/usr/lib/tolvalite/TolvaLite.component", false},
};

class DefaultBundle : public testing::TestWithParam<LocationCase> {};

TEST_P(DefaultBundle, FollowsTheSearchOrder) {
    const LocationCase& c = GetParam();
    const tool::BundleLocation location = defaultBundleFor(c.executable, c.variable);
    EXPECT_EQ(location.path, c.expected);
    EXPECT_EQ(location.fromVariable, c.fromVariable);
}

INSTANTIATE_TEST_SUITE_P(Cases, DefaultBundle, testing::ValuesIn(kLocations),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(ToolVersion, PrintsTheProjectVersion) {
    TempDir dir;
    const ToolResult r = runTool({"--version"}, dir.path());
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "tolvalite " ZK_VERSION "\n");
}

// A default bundle that is missing: the path looked in, where it came from and how to point
// elsewhere, status 1, no output file; a --bundle given still wins over the variable.
TEST(MissingDefaultBundle, NamesThePathAndTheWaysToPointElsewhere) {
    TempDir dir;
    const std::string gone = dir.file("Gone.component");
    const std::vector<std::string> env{"TOLVALITE_BUNDLE=" + gone};
    const std::string expected = "cannot open bundle '" + gone +
                                 "': No such file or directory (named by TOLVALITE_BUNDLE; point "
                                 "to a bundle with --bundle PATH or TOLVALITE_BUNDLE=PATH)\n";

    const ToolResult render = runTool({"render", "--demo", dir.file("out.wav")}, dir.path(), env);
    EXPECT_EQ(render.exitCode, 1);
    EXPECT_EQ(render.err, "tolvalite render: " + expected);
    EXPECT_FALSE(fileExists(dir.file("out.wav")));

    const ToolResult validate = runTool({"validate"}, dir.path(), env);
    EXPECT_EQ(validate.exitCode, 1);
    EXPECT_EQ(validate.err, "tolvalite validate: " + expected);

    const ToolResult given = runTool(
        {"render", "--demo", dir.file("out.wav"), "--no-summary", "--bundle", ZK_TEST_DELAY_BUNDLE},
        dir.path(), env);
    EXPECT_EQ(given.exitCode, 0) << given.err;
}

TEST(VariableBundle, IsLoadedWithoutBundleOption) {
    TempDir dir;
    const ToolResult r =
        runTool({"render", "--demo", dir.file("out.wav"), "--no-summary"}, dir.path(),
                {std::string("TOLVALITE_BUNDLE=") + ZK_TEST_DELAY_BUNDLE});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(fileExists(dir.file("out.wav")));
}

} // namespace
} // namespace zk::test
