// Child processes for the tests that drive real programs: run one to its end, or keep one in
// the background (a JACK server, a host reading commands) and end it by its own process id.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

namespace zk::lv2::test {

struct Result {
    int exitCode = -1; // 128 + signal when killed; -1 when it could not start
    std::string out, err;
};

// The full path of `program` found on PATH, or "" when there is none.
std::string findProgram(const std::string& program);

class Process {
public:
    // Starts `args[0]` (a path) with `env` added to this process's environment ("NAME=value"
    // entries win over inherited ones). Output goes to files in `scratchDir`.
    Process(const std::vector<std::string>& args, const std::vector<std::string>& env,
            const std::string& scratchDir, bool withStdin = false);
    ~Process(); // ends the child if it still runs (SIGTERM, then SIGKILL), and reaps it
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    bool started() const { return pid_ > 0; }
    void write(const std::string& text);
    void closeStdin();
    // Waits up to `seconds`; kills the child when it has not ended by then.
    Result wait(double seconds);
    std::string outSoFar() const;

private:
    pid_t pid_ = -1;
    int stdin_ = -1;
    std::string outPath_, errPath_;
    bool reaped_ = false;
};

// Runs a program to its end, killed after `seconds`.
Result run(const std::vector<std::string>& args, const std::vector<std::string>& env,
           const std::string& scratchDir, double seconds = 60.0);

// A fresh empty folder under the test's temporary directory, removed with everything in it.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

} // namespace zk::lv2::test
