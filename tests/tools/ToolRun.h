// Runs the built `tolvalite` binary with arguments and extra environment, capturing its output.
// ZK_TOOL_UNDER_TEST in the environment points the tests at another binary (an older build,
// to see a new test fail first).
#pragma once

#include <string>
#include <sys/resource.h>
#include <sys/types.h>
#include <vector>

namespace zk::test {

struct ToolResult {
    int exitCode = -1; // 128 + signal when it was killed
    std::string out, err;
};

struct ToolOptions {
    std::vector<std::string> env; // "NAME=value", added to the test's environment
    // Run as an ordinary user: "nobody" when the tests run as root (whom no permission stops),
    // else the test's own user. Exit status 126 or 127: the user could not start the tool.
    bool unprivileged = false;
    rlim_t fileSizeLimit = RLIM_INFINITY; // RLIMIT_FSIZE of the tool, in bytes
    // When not 0, SIGALRM stops the tool after this many seconds: a hang fails the test.
    unsigned timeoutSeconds = 0;
    std::string stdoutPath = ""; // where stdout goes instead of the captured file (e.g. /dev/full)
};

// A tool started in the background; `finish` waits for it and collects its output.
class RunningTool {
public:
    RunningTool(const std::vector<std::string>& args, const std::string& scratchDir,
                const ToolOptions& options);
    ~RunningTool();
    RunningTool(const RunningTool&) = delete;
    RunningTool& operator=(const RunningTool&) = delete;

    pid_t pid() const { return pid_; }
    // What the tool is blocked in, from /proc (e.g. "wait_for_partner" while opening a pipe
    // no one writes, "pipe_read"...); empty once it has ended or when unknown.
    std::string waitingIn() const;
    ToolResult finish();

private:
    pid_t pid_ = -1;
    std::string outPath_, errPath_;
};

// `scratchDir` holds the captured streams while the tool runs.
ToolResult runTool(const std::vector<std::string>& args, const std::string& scratchDir,
                   const std::vector<std::string>& extraEnv = {});
ToolResult runTool(const std::vector<std::string>& args, const std::string& scratchDir,
                   const ToolOptions& options);

// A fresh empty folder under the test's temporary directory, removed by the destructor.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }
    // Names of the entries in the folder, sorted.
    std::vector<std::string> entries() const;
    // The same without the captured streams of a tool still running in it.
    std::vector<std::string> files() const;

private:
    std::string path_;
};

// `text` with every '@' standing for the folder and a slash ("@in.wav" is a file in it); a
// lone "@" is the folder itself.
std::string expand(const std::string& text, const TempDir& dir);

bool fileExists(const std::string& path);

// The whole content of a file, "" when it cannot be read.
std::string slurp(const std::string& path);

} // namespace zk::test
