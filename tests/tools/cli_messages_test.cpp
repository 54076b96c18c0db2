// A command line `tolvalite` cannot parse: one line on stderr, with the prefix of the command
// it concerns, naming what was wrong; the usage-error status 2; nothing on stdout.
#include "ToolRun.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace zk::test {
namespace {

struct UsageCase {
    const char* name;
    std::vector<std::string> args;
    const char* expected; // the start of the line
};

const UsageCase kCases[] = {
    {"UnknownCommand", {"bogus"}, "tolvalite: unknown command 'bogus' (use "},
    {"UnknownCommandWithNewline", {"bo\ngus"}, "tolvalite: unknown command 'bo\\ngus'"},
    // C0 and C1 controls, as lone bytes and as UTF-8, are escaped; other UTF-8 passes.
    {"UnknownCommandWithEscape", {"bo\x1B[2Jgus"}, "tolvalite: unknown command 'bo\\x1B[2Jgus'"},
    {"UnknownCommandWithC1Byte",
     {"bo\x9B"
      "2Jgus"},
     "tolvalite: unknown command 'bo\\x9B2Jgus'"},
    {"UnknownCommandWithC1Utf8",
     {"bo\xC2\x9B"
      "2Jgus"},
     "tolvalite: unknown command 'bo\\xC2\\x9B2Jgus'"},
    {"UnknownCommandWithUtf8",
     {"caf\xC3\xA9\xC2\xA0"},
     "tolvalite: unknown command 'caf\xC3\xA9\xC2\xA0'"},
    {"NoCommand", {}, "tolvalite: give a command: "},
    {"UnknownOption", {"--bogus"}, "tolvalite: "},
    {"RenderUnknownOption",
     {"render", "--bogus", "in.wav", "out.wav"},
     "tolvalite render: the following argument was not expected: --bogus"},
    {"RenderOptionWithoutValue", {"render", "in.wav", "out.wav", "--block"}, "tolvalite render: "},
    {"RenderTooManyFiles", {"render", "a.wav", "b.wav", "c.wav"}, "tolvalite render: "},
    {"ValidateTooManyBundles", {"validate", "A.component", "B.component"}, "tolvalite validate: "},
    {"ValidateGroupTimeoutNaN",
     {"validate", "--group-timeout", "nan", "A.component"},
     "tolvalite validate: --group-timeout: wants a number of seconds from 0.1 to 86400, got 'nan'"},
};

class UsageError : public testing::TestWithParam<UsageCase> {};

TEST_P(UsageError, OneLineWithTheCommandsPrefix) {
    const UsageCase& c = GetParam();
    TempDir dir;
    const ToolResult r = runTool(c.args, dir.path());
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.rfind(c.expected, 0), 0u) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
}

INSTANTIATE_TEST_SUITE_P(Cases, UsageError, testing::ValuesIn(kCases),
                         [](const auto& p) { return std::string(p.param.name); });

} // namespace
} // namespace zk::test
