// `tolvalite validate` against units that break: a crash in a group of checks becomes a FAIL
// line naming the group and the signal, and the other groups still run; every line printed
// before the crash survives and is counted; a preset name that is not a string object is
// reported without a crash; a bundle whose executable is cut short is reported.
#include "TestBundles.h"
#include "ToolRun.h"
#include "ValidateReport.h"

#include <algorithm>
#include <csignal>
#include <gtest/gtest.h>
#include <sstream>

namespace zk::test {
namespace {

enum class Bundle { Delay, CutShort };

struct ValidateCase {
    const char* name;
    Bundle bundle;
    std::vector<std::string> env;
    // Lines (or their starts) that must appear in this order.
    std::vector<std::string> lines;
};

const ValidateCase kCases[] = {
    {"CrashInEveryRenderingGroup",
     Bundle::Delay,
     {"ZK_TEST_UNIT_RAISE_AT=0", "ZK_TEST_UNIT_RAISE_SIGNAL=" + std::to_string(SIGABRT)},
     {"PASS  open bundle ",
      "FAIL  render checks run to their end : expected no crash, got a crash: signal 6 (SIGABRT)",
      "PASS  prepare stereo 48000 Hz for bypass",
      "FAIL  bypass checks run to their end : expected no crash, got a crash: signal 6 (SIGABRT)",
      "FAIL  read the saved state", "FAIL  lifecycle checks run to their end"}},
    {"PresetNameIsACString",
     Bundle::Delay,
     {"ZK_TEST_UNIT_C_STRING_PRESET=1"},
     {"FAIL  the present preset starts as -1 \"Untitled\" : expected 0 (noErr), -1 "
      "\"Untitled\", got 0 (noErr), -1 <not a string object>",
      "FAIL  the editor property names the bundle folder"}},
    // The runtime refuses the executable, or loading it crashes: a FAIL line either way.
    {"ExecutableCutShort", Bundle::CutShort, {}, {"FAIL  "}},
};

// The line of `out` that starts with `start` at or after `from`; npos when none.
size_t findLine(const std::string& out, const std::string& start, size_t from) {
    for (size_t at = from; at < out.size(); at = out.find('\n', at) + 1) {
        if (out.compare(at, start.size(), start) == 0) return at;
        if (out.find('\n', at) == std::string::npos) break;
    }
    return std::string::npos;
}

class ValidateBrokenUnit : public testing::TestWithParam<ValidateCase> {};

TEST_P(ValidateBrokenUnit, ReportsEveryFaultAndKeepsEveryLine) {
    const ValidateCase& c = GetParam();
    TempDir dir;
    std::string bundle = ZK_TEST_DELAY_BUNDLE;
    if (c.bundle == Bundle::CutShort) {
        bundle = dir.file("Cut.component");
        makeCutShortBundle(bundle, 0.5);
    }
    const ToolResult r = runTool({"validate", bundle}, dir.path(), c.env);
    EXPECT_EQ(r.exitCode, 1);
    size_t at = 0;
    for (const std::string& line : c.lines) {
        at = findLine(r.out, line, at);
        ASSERT_NE(at, std::string::npos) << "missing, or out of order: " << line << "\n" << r.out;
    }
    // The summary closes the report and counts every line, those of crashed groups too.
    const ValidateReport report = readValidateReport(r.out);
    EXPECT_EQ(report.last, report.expectedSummary());
    EXPECT_GT(report.fails, 0);
    if (c.bundle == Bundle::Delay) {
        EXPECT_EQ(r.out.find("checks run to their end", 0) != std::string::npos,
                  c.name == std::string("CrashInEveryRenderingGroup"))
            << "only a crash is reported as one";
    }
}

INSTANTIATE_TEST_SUITE_P(Units, ValidateBrokenUnit, testing::ValuesIn(kCases),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(Validate, MissingBundleSaysSoInOneLine) {
    TempDir dir;
    const ToolResult r = runTool({"validate", dir.file("No.component")}, dir.path());
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "tolvalite validate: cannot open bundle '" + dir.file("No.component") +
                         "': No such file or directory\n");
}

} // namespace
} // namespace zk::test
