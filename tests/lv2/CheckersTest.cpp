// The LV2 community's checkers judge the built bundle: lv2lint (built once into the build tree
// from the shared tools folder beside the checkout) on both plug-ins and the panel's UI, in the
// packagers' mode and in the stricter one; lv2_validate on the Turtle files; and valgrind on
// lilv's lv2apply running the stereo plug-in. None may report a failure, warning or error.
#include "AudioTestFiles.h"
#include "HostRig.h"
#include "Uris.h"
#include "XServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace zk::lv2::test {
namespace {

namespace fs = std::filesystem;

// lv2lint's path, built on first use; "" after recording why not.
std::string lv2lint() {
    static const std::string path = [] {
        const std::string script = ZK_LV2LINT_SCRIPT;
        if (script.empty() || !fs::exists(script)) {
            ADD_FAILURE() << "the LV2 checkers' sources are missing: build-lv2lint.sh is not in "
                          << ZK_LV2LINT_LOOKED
                          << "; put the team's shared/tools beside the checkout, or set "
                             "ZK_SHARED_TOOLS to its folder, and configure again";
            return std::string();
        }
        const std::string binary = std::string(ZK_LV2LINT_PREFIX) + "/bin/lv2lint";
        TempDir scratch;
        // The script returns at once when the binary exists.
        const Result r = run({"/bin/bash", script, ZK_LV2LINT_PREFIX}, {}, scratch.path(), 600);
        if (r.exitCode != 0 || !fs::exists(binary)) {
            ADD_FAILURE() << "lv2lint did not build (it needs meson, ninja-build, liblilv-dev, "
                             "libelf-dev: scripts/deps.sh)\n"
                          << r.out << r.err;
            return std::string();
        }
        return binary;
    }();
    return path;
}

// Every FAIL and WARN of an lv2lint report, each with its detail lines.
std::string complaints(const std::string& report) {
    std::istringstream lines(report);
    std::string line, found;
    bool inside = false;
    while (std::getline(lines, line)) {
        const bool verdict = line.find("    [") == 0;
        if (verdict)
            inside = line.find("[FAIL]") != std::string::npos ||
                     line.find("[WARN]") != std::string::npos;
        else if (line.find("  ") != 0)
            inside = false; // a new plug-in or UI heading
        if (inside) found += line + "\n";
    }
    return found;
}

TEST(Checkers, Lv2lintPassesBothPlugInsAndThePanelInBothModes) {
    const std::string lint = lv2lint();
    ASSERT_FALSE(lint.empty());
    zk::test::XServer x; // the UI checks show the panel
    ASSERT_TRUE(x.running()) << x.error();
    HostRig rig;
    const std::vector<std::string> env =
        rig.env({"DISPLAY=" + x.display(), "LV2_PATH=" + rig.file("lv2") + ":/usr/lib/lv2"});
    for (const char* mode : {"-Mpack", "-Mnopack"})
        for (const char* uri : {kMonoUri, kStereoUri}) {
            // No whitelist: the strict mode's own list of linkable libraries must hold.
            const Result r =
                run({lint, "-I", std::string(ZK_LV2_DIR) + "/", mode, "-S", "all", uri}, env,
                    rig.dir(), 120);
            const std::string report = r.out + r.err;
            EXPECT_EQ(r.exitCode, 0) << mode << " " << uri << "\n" << r.err;
            // Both the plug-in's and the UI's sections were checked.
            EXPECT_NE(report.find("Plugin Symbols"), std::string::npos) << report;
            EXPECT_NE(report.find("UI Instantiation"), std::string::npos) << report;
            EXPECT_EQ(complaints(report), "") << mode << " " << uri;
        }
}

TEST(Checkers, Lv2ValidateFindsNoErrorInTheDescription) {
    const std::string validate = requireProgram("lv2_validate", "lv2-dev");
    ASSERT_FALSE(requireProgram("sord_validate", "sordi").empty());
    ASSERT_FALSE(validate.empty());
    TempDir scratch;
    std::vector<std::string> args = {validate};
    for (const char* file : {"manifest.ttl", kDescriptionFile, kUiDescriptionFile})
        args.push_back(std::string(ZK_LV2_DIR) + "/" + file);
    const Result r = run(args, {}, scratch.path(), 120);
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_NE((r.out + r.err).find("Found 0 errors"), std::string::npos) << r.out << r.err;
}

TEST(Checkers, TheBundleHoldsNoLibraryBesideItsTwoBinaries) {
    std::vector<std::string> binaries;
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(ZK_LV2_DIR)) {
        if (!e.is_regular_file()) continue;
        char magic[4]{};
        std::ifstream(e.path(), std::ios::binary).read(magic, 4);
        if (std::string(magic, 4) == "\x7f"
                                     "ELF")
            binaries.push_back(fs::relative(e.path(), ZK_LV2_DIR).string());
    }
    std::sort(binaries.begin(), binaries.end());
    EXPECT_EQ(binaries, (std::vector<std::string>{kBinaryFile, kUiBinaryFile}));
}

TEST(Checkers, Lv2applyRunsThePlugInWithoutAMemoryError) {
    const std::string valgrind = requireProgram("valgrind", "valgrind");
    const std::string lv2apply = requireProgram("lv2apply", "lilv-utils");
    ASSERT_FALSE(valgrind.empty() || lv2apply.empty());
    HostRig rig;
    constexpr int kRate = 48000;
    ASSERT_TRUE(zk::test::writeAudio(rig.file("in.wav"),
                                     {.rate = kRate, .channels = musicLike(2, kRate / 10, kRate)}));
    // No suppressions: the loader, lilv and the plug-in all count.
    const Result r = run({valgrind, "-q", "--error-exitcode=99", lv2apply, "-i", rig.file("in.wav"),
                          "-o", rig.file("out.wav"), "-c", "tube", "4", kStereoUri},
                         rig.env(), rig.dir(), 300);
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_EQ(zk::test::readAudio(rig.file("out.wav")).channels.size(), 2u);
}

// A host that loads, instantiates, uses, frees and unloads each binary ten times (a plug-in
// scan, a session reloaded again and again) keeps none of our memory: the C++ runtime the
// plug-in carries gives back its emergency pool when the binary goes.
TEST(Checkers, LoadingAndUnloadingTenTimesLosesNoMemory) {
    const std::string valgrind = requireProgram("valgrind", "valgrind");
    ASSERT_FALSE(valgrind.empty());
    zk::test::XServer x;
    ASSERT_TRUE(x.running()) << x.error();
    HostRig rig;
    const struct {
        const char* mode;
        std::string binary;
    } binaries[] = {{"plugin", std::string(ZK_LV2_DIR) + "/" + kBinaryFile},
                    {"ui", std::string(ZK_LV2_DIR) + "/" + kUiBinaryFile}};
    for (const auto& b : binaries) {
        std::vector<std::string> env = rig.env();
        env.push_back("DISPLAY=" + x.display());
        const Result r = run({valgrind, "--leak-check=full", "--num-callers=40",
                              "--errors-for-leak-kinds=definite", "--error-exitcode=99",
                              "--suppressions=" + std::string(ZK_LV2_TEST_DIR) + "/fontconfig.supp",
                              ZK_LV2_LOAD_CYCLES, b.mode, b.binary, "10"},
                             env, rig.dir(), 600);
        EXPECT_EQ(r.exitCode, 0) << b.mode << "\n" << r.err;
        EXPECT_TRUE(r.err.find("definitely lost: 0 bytes") != std::string::npos ||
                    r.err.find("no leaks are possible") != std::string::npos)
            << b.mode << "\n"
            << r.err;
    }
}

} // namespace
} // namespace zk::lv2::test
