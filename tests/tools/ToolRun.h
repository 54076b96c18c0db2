// Runs the built `tolvalite` binary with arguments and extra environment, capturing its output.
#pragma once

#include <string>
#include <vector>

namespace zk::test {

struct ToolResult {
    int exitCode = -1; // 128 + signal when it was killed
    std::string out, err;
};

// `scratchDir` holds the captured streams while the tool runs.
ToolResult runTool(const std::vector<std::string>& args, const std::string& scratchDir,
                   const std::vector<std::string>& extraEnv = {});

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

private:
    std::string path_;
};

bool fileExists(const std::string& path);

} // namespace zk::test
