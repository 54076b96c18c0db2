#include "validate/Isolated.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace zk::validate {
namespace {

std::string describeSignal(int signo) {
    if (signo == SIGALRM) return "no end within " + std::to_string(kGroupSeconds) + " s (stopped)";
    const char* abbrev = sigabbrev_np(signo);
    return "a crash: signal " + std::to_string(signo) +
           (abbrev ? std::string(" (SIG") + abbrev + ")" : std::string());
}

} // namespace

int runIsolated(Report& report, std::FILE* out, const std::string& group,
                const std::function<int(Report&)>& body, int expectedFailure) {
    std::fflush(out);
    std::fflush(stderr);
    int tally[2];
    if (pipe2(tally, O_CLOEXEC) != 0) return body(report);
    const pid_t child = fork();
    if (child < 0) {
        close(tally[0]);
        close(tally[1]);
        return body(report);
    }
    if (child == 0) {
        close(tally[0]);
        alarm(kGroupSeconds);
        Report own(out, tally[1]);
        const int status = body(own);
        std::fflush(out);
        _exit(status);
    }
    close(tally[1]);
    int passed = 0, failed = 0;
    char marks[256];
    for (;;) {
        const ssize_t n = read(tally[0], marks, sizeof marks);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        for (ssize_t k = 0; k < n; ++k)
            (marks[k] == 'P' ? passed : failed) += 1;
    }
    close(tally[0]);
    report.add(passed, failed);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFSIGNALED(status)) {
        report.fail(group + " checks run to their end", "no crash",
                    describeSignal(WTERMSIG(status)));
        return -1;
    }
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    // A child ended some other way than by returning (exit() inside the unit, a sanitizer's
    // report of a crash).
    if (code != 0 && code != expectedFailure)
        report.fail(group + " checks run to their end", "no early exit",
                    "exit status " + std::to_string(code));
    return code;
}

} // namespace zk::validate
