// `tolvalite validate` against units that attack their host: one that stops itself or exits
// while it loads, exits or hangs (deaf to the alarm) when an instance opens, or starts a process
// that holds the validator's pipe. Each run must end within the group deadline with a FAIL line
// naming what happened and a non-zero exit, and leave no process of the unit behind.
#include "ToolRun.h"
#include "ValidateReport.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/wait.h>
#include <thread>

namespace zk::test {
namespace {

using namespace std::chrono_literals;

struct HostileCase {
    const char* name;
    const char* mode;         // ZK_TEST_HOSTILE
    const char* groupTimeout; // seconds: short where the unit hangs, roomy where it does not
    std::string line;         // a whole line of the report
    bool notesProcesses;      // the unit stops, hangs or starts processes (and notes them)
};

// The harness's bound on one run: eleven groups past a short deadline, on a loaded machine.
constexpr auto kBound = 60s;

const HostileCase kCases[] = {
    {"StopsItselfWhileLoading", "stop-at-load", "0.5",
     "FAIL  bundle loading checks run to their end : expected an end within 0.5 s, got the "
     "process stopped by signal 19 (SIGSTOP); its process group was ended",
     true},
    {"ExitsWithZeroWhileLoading", "exit0-at-load", "30",
     "FAIL  bundle loading checks run to their end : expected the end of the checks, got the "
     "unit ended the process early (exit status 0)",
     false},
    {"ExitsWithThreeWhileLoading", "exit3-at-load", "30",
     "FAIL  bundle loading checks run to their end : expected the end of the checks, got the "
     "unit ended the process early (exit status 3)",
     false},
    {"ExitsWithZeroInOpen", "exit0-in-open", "30",
     "FAIL  open and close checks run to their end : expected the end of the checks, got the "
     "unit ended the process early (exit status 0)",
     false},
    {"HangsDeafToTheAlarmInOpen", "hang-in-open", "0.5",
     "FAIL  open and close checks run to their end : expected an end within 0.5 s, got no end; "
     "its process group was ended",
     true},
    {"LeavesAProcessHoldingThePipe", "fork-in-open", "30",
     "FAIL  open and close checks leave no process behind : expected none, got a process that "
     "kept the validator's pipe open; its process group was ended",
     true},
};

// True while `pid` runs (a zombie has ended).
bool alive(pid_t pid) {
    const std::string stat = slurp("/proc/" + std::to_string(pid) + "/stat");
    const auto paren = stat.rfind(')');
    return paren != std::string::npos && paren + 2 < stat.size() && stat[paren + 2] != 'Z';
}

std::vector<pid_t> listed(const std::string& file) {
    std::istringstream text(slurp(file));
    std::vector<pid_t> pids;
    for (pid_t pid = 0; text >> pid;)
        pids.push_back(pid);
    return pids;
}

class ValidateHostileUnit : public testing::TestWithParam<HostileCase> {};

TEST_P(ValidateHostileUnit, FailsWithinTheDeadlineAndLeavesNoProcess) {
    const HostileCase& c = GetParam();
    TempDir dir;
    const std::string pids = dir.file("pids");
    const auto start = std::chrono::steady_clock::now();
    RunningTool tool(
        {"validate", ZK_TEST_HOSTILE_BUNDLE, "--group-timeout", c.groupTimeout}, dir.path(),
        ToolOptions{{std::string("ZK_TEST_HOSTILE=") + c.mode, "ZK_TEST_HOSTILE_PIDS=" + pids}});
    // A validator that hangs fails here; it goes with `tool`, and the unit's processes with it.
    siginfo_t info{};
    while (waitid(P_PID, tool.pid(), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == 0) {
        if (std::chrono::steady_clock::now() - start > kBound) {
            for (pid_t pid : listed(pids))
                kill(pid, SIGKILL);
            FAIL() << "validate did not finish within " << kBound.count() << " s";
        }
        std::this_thread::sleep_for(10ms);
    }
    const ToolResult r = tool.finish();
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    std::printf("validate with ZK_TEST_HOSTILE=%s: %.2f s\n", c.mode, took.count());

    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.out.find(c.line + "\n"), std::string::npos) << r.out;
    // The closing line counts every line, the group's own failure too: never a pass.
    const ValidateReport report = readValidateReport(r.out);
    EXPECT_GT(report.fails, 0);
    EXPECT_EQ(report.last, report.expectedSummary());

    const std::vector<pid_t> made = listed(pids);
    EXPECT_EQ(made.empty(), !c.notesProcesses) << "the processes the unit noted";
    for (pid_t pid : made)
        EXPECT_FALSE(alive(pid)) << "process " << pid << " of the unit is still there";
}

INSTANTIATE_TEST_SUITE_P(Units, ValidateHostileUnit, testing::ValuesIn(kCases),
                         [](const auto& p) { return std::string(p.param.name); });

} // namespace
} // namespace zk::test
