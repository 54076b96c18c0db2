#include "ArdourRig.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <regex>
#include <sstream>

namespace zk::vst3::test {
namespace fs = std::filesystem;
using zk::lv2::test::findProgram;
using zk::lv2::test::run;

namespace {

std::string requireProgram(const std::string& path) {
    if (access(path.c_str(), X_OK) != 0 && findProgram(path).empty()) {
        ADD_FAILURE() << path << " is missing: the Debian package ardour provides it "
                      << "(scripts/deps.sh test installs it)";
        return {};
    }
    return path.find('/') == std::string::npos ? findProgram(path) : path;
}

} // namespace

ArdourRig::ArdourRig() {
    fs::create_directories(temp_.file("home/.vst3"));
    fs::create_directories(temp_.file("lv2"));
}

std::vector<std::string> ArdourRig::env() const {
    return {"HOME=" + temp_.file("home"), "XDG_CONFIG_HOME=" + temp_.file("home/.config"),
            "XDG_CACHE_HOME=" + temp_.file("home/.cache"),
            "XDG_DATA_HOME=" + temp_.file("home/.local/share"), "LV2_PATH=" + temp_.file("lv2")};
}

void ArdourRig::addLv2(const std::string& bundle) {
    // A link, not a copy: lilv reads every entry of the folder, and only ours is there.
    std::error_code ec;
    fs::create_directory_symlink(bundle, fs::path(temp_.file("lv2")) / fs::path(bundle).filename(),
                                 ec);
    EXPECT_FALSE(ec) << "cannot link " << bundle << ": " << ec.message();
}

bool ArdourRig::install(const std::string& bundle) {
    const std::string scanner = requireProgram("/usr/lib/ardour7/ardour-vst3-scanner");
    if (scanner.empty()) return false;
    const fs::path from(bundle);
    const fs::path to = fs::path(temp_.file("home/.vst3")) / from.filename();
    std::error_code ec;
    fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
    if (ec) {
        ADD_FAILURE() << "cannot copy " << bundle << ": " << ec.message();
        return false;
    }
    const fs::path module = to / "Contents" / "x86_64-linux" / (from.stem().string() + ".so");
    // Whole seconds, long ago: the cache written next is newer whatever the clock's fraction.
    fs::last_write_time(module, fs::file_time_type::clock::now() - std::chrono::hours(24 * 365),
                        ec);
    if (ec) {
        ADD_FAILURE() << "cannot date " << module << " back: " << ec.message();
        return false;
    }
    std::vector<std::string> env = this->env();
    env.push_back("LD_LIBRARY_PATH=/usr/lib/ardour7"); // the scanner's own libraries
    const Result r = run({scanner, to.string()}, env, temp_.path(), 60);
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    const fs::path cache(temp_.file("home/.cache/ardour7/vst"));
    bool cached = false;
    for (const auto& entry : fs::directory_iterator(cache, ec))
        cached = cached || entry.path().extension() == ".v3i";
    EXPECT_TRUE(cached) << "the scanner wrote no cache entry for " << bundle << "\n" << r.out;
    return r.exitCode == 0 && cached;
}

SessionRun ArdourRig::session(const std::string& session, const std::vector<std::string>& args) {
    SessionRun s;
    const std::string lua = requireProgram("ardour7-lua");
    if (lua.empty()) return s;
    std::vector<std::string> words = {lua, ZK_ARDOUR_VST3_SCRIPT};
    words.insert(words.end(), args.begin(), args.end());
    for (s.attempts = 1; s.attempts <= 3; ++s.attempts) {
        const std::string folder = temp_.file(session + "-" + std::to_string(s.attempts));
        fs::create_directories(folder);
        std::vector<std::string> run = words;
        run.push_back("dir=" + folder + "/" + session);
        run.push_back("name=" + session);
        s.result = zk::lv2::test::run(run, env(), temp_.path(), 120);
        if (s.result.exitCode < 128) break;
    }
    EXPECT_EQ(s.result.exitCode, 0) << s.result.out << s.result.err;
    EXPECT_EQ(s.result.out.find("Error"), std::string::npos) << s.result.out << s.result.err;
    std::istringstream lines(s.result.out);
    std::smatch m;
    const std::regex rendered("^rendered (.+)$"), knob("^knob (.+) = (.+)$"),
        automation("^automation (.+) = (.+)$"), saved("^saved automation (.+) = (.+)$"),
        latency("^latency \\S+ ([0-9]+)$");
    for (std::string line; std::getline(lines, line);) {
        if (std::regex_match(line, m, rendered))
            s.rendered.push_back(m[1]);
        else if (std::regex_match(line, m, knob))
            s.knob[m[1]] = m[2];
        else if (std::regex_match(line, m, saved))
            s.savedAutomation[m[1]] = m[2];
        else if (std::regex_match(line, m, automation))
            s.automation[m[1]] = m[2];
        else if (std::regex_match(line, m, latency))
            s.latency = std::stol(m[1]);
    }
    return s;
}

} // namespace zk::vst3::test
