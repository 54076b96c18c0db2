#include "ToolRun.h"

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <grp.h>
#include <gtest/gtest.h>
#include <iterator>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace zk::test {
namespace {

std::string toolPath() {
    const char* other = std::getenv("ZK_TOOL_UNDER_TEST");
    return other && *other ? other : ZK_TOOL;
}

constexpr uid_t kNobody = 65534;

} // namespace

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

RunningTool::RunningTool(const std::vector<std::string>& args, const std::string& scratchDir,
                         const ToolOptions& options)
    : outPath_(scratchDir + "/.stdout"), errPath_(scratchDir + "/.stderr") {
    std::vector<std::string> argStore{toolPath()};
    argStore.insert(argStore.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : argStore)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    std::vector<std::string> envStore(options.env);
    for (char** e = environ; *e; ++e)
        envStore.emplace_back(*e);
    std::vector<char*> envp;
    for (auto& e : envStore)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    pid_ = fork();
    if (pid_ < 0) {
        ADD_FAILURE() << "cannot start " << argv[0];
        return;
    }
    if (pid_ == 0) {
        // The child: only async-signal-safe calls until exec.
        const int in = open("/dev/null", O_RDONLY);
        const int out = options.stdoutPath.empty()
                            ? open(outPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666)
                            : open(options.stdoutPath.c_str(), O_WRONLY);
        const int err = open(errPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        if (in < 0 || out < 0 || err < 0) _exit(126);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        for (int signo = 1; signo < NSIG; ++signo)
            signal(signo, SIG_DFL);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        if (options.fileSizeLimit != RLIM_INFINITY) {
            rlimit limit{};
            getrlimit(RLIMIT_FSIZE, &limit);
            limit.rlim_cur = options.fileSizeLimit;
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        if (options.timeoutSeconds != 0) alarm(options.timeoutSeconds);
        if (options.unprivileged && geteuid() == 0) {
            if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0)
                _exit(126);
        }
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
}

RunningTool::~RunningTool() {
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
}

std::string RunningTool::waitingIn() const {
    if (pid_ <= 0) return "";
    return slurp("/proc/" + std::to_string(pid_) + "/wchan");
}

ToolResult RunningTool::finish() {
    ToolResult result;
    if (pid_ <= 0) return result;
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    result.out = slurp(outPath_);
    result.err = slurp(errPath_);
    std::remove(outPath_.c_str());
    std::remove(errPath_.c_str());
    return result;
}

ToolResult runTool(const std::vector<std::string>& args, const std::string& scratchDir,
                   const std::vector<std::string>& extraEnv) {
    return runTool(args, scratchDir, ToolOptions{extraEnv});
}

ToolResult runTool(const std::vector<std::string>& args, const std::string& scratchDir,
                   const ToolOptions& options) {
    return RunningTool(args, scratchDir, options).finish();
}

TempDir::TempDir() {
    std::string pattern = testing::TempDir() + "render_test_XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "cannot make " << pattern;
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    // Folders a test made unwritable must be opened again to be emptied.
    for (const auto& e : std::filesystem::recursive_directory_iterator(path_, ignored))
        if (e.is_directory(ignored) && !e.is_symlink(ignored))
            std::filesystem::permissions(e.path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path_, ignored);
}

std::vector<std::string> TempDir::entries() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(path_))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> TempDir::files() const {
    std::vector<std::string> names = entries();
    std::erase_if(names, [](const std::string& n) { return n == ".stdout" || n == ".stderr"; });
    return names;
}

std::string expand(const std::string& text, const TempDir& dir) {
    std::string out;
    for (char ch : text)
        out += ch == '@' ? dir.path() + "/" : std::string(1, ch);
    if (out.size() > 1 && out.back() == '/') out.pop_back();
    return out;
}

bool fileExists(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0;
}

} // namespace zk::test
