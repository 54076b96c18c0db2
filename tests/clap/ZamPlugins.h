// The third-party plug-ins the test host is checked on: Debian's zam-plugins, whose .clap files
// (17 in version 4.1) sit in the standard folder.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace zk::clap::test {

inline constexpr const char* kZamFolder = "/usr/lib/clap";

inline std::vector<std::string> zamFiles() {
    std::vector<std::string> files;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(kZamFolder, ec))
        if (e.path().extension() == ".clap" && e.path().filename().string().rfind("Za", 0) == 0)
            files.push_back(e.path().string());
    std::sort(files.begin(), files.end());
    return files;
}

// "ZamComp" for /usr/lib/clap/ZamComp.clap: the test's name.
inline std::string zamName(const ::testing::TestParamInfo<std::string>& param) {
    return std::filesystem::path(param.param).stem().string();
}

} // namespace zk::clap::test
