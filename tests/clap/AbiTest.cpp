// The ABI declarations: their layouts are pinned where they are declared (static_asserts in
// abi/); here, the names and numbers a host matches by value.
#include "abi/Clap.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(ClapAbi, ExtensionIdsAreThePublishedStrings) {
    const std::pair<const char*, const char*> ids[] = {
        {CLAP_PLUGIN_FACTORY_ID, "clap.plugin-factory"},
        {CLAP_EXT_AUDIO_PORTS, "clap.audio-ports"},
        {CLAP_EXT_PARAMS, "clap.params"},
        {CLAP_EXT_LATENCY, "clap.latency"},
        {CLAP_EXT_STATE, "clap.state"},
        {CLAP_EXT_GUI, "clap.gui"},
        {CLAP_EXT_TIMER_SUPPORT, "clap.timer-support"},
        {CLAP_EXT_POSIX_FD_SUPPORT, "clap.posix-fd-support"},
        {CLAP_EXT_LOG, "clap.log"},
        {CLAP_EXT_THREAD_CHECK, "clap.thread-check"},
        {CLAP_EXT_TAIL, "clap.tail"},
        {CLAP_WINDOW_API_X11, "x11"},
        {CLAP_PORT_MONO, "mono"},
        {CLAP_PORT_STEREO, "stereo"},
        {CLAP_PLUGIN_FEATURE_AUDIO_EFFECT, "audio-effect"},
    };
    for (const auto& [declared, published] : ids)
        EXPECT_EQ(std::string(declared), published);
}

TEST(ClapAbi, EveryReleasedVersionIsCompatibleAndNoDraft) {
    EXPECT_EQ(CLAP_VERSION.major, 1u);
    EXPECT_TRUE(clap_version_is_compatible(CLAP_VERSION));
    EXPECT_TRUE(clap_version_is_compatible({1, 0, 0}));
    EXPECT_TRUE(clap_version_is_compatible({2, 0, 0}));
    EXPECT_FALSE(clap_version_is_compatible({0, 16, 0}));
}

TEST(ClapAbi, EventAndFlagNumbersAreThePublishedOnes) {
    EXPECT_EQ(CLAP_EVENT_PARAM_VALUE, 5);
    EXPECT_EQ(CLAP_EVENT_PARAM_MOD, 6);
    EXPECT_EQ(CLAP_EVENT_PARAM_GESTURE_BEGIN, 7);
    EXPECT_EQ(CLAP_EVENT_PARAM_GESTURE_END, 8);
    EXPECT_EQ(CLAP_EVENT_TRANSPORT, 9);
    EXPECT_EQ(CLAP_PARAM_IS_BYPASS, 16);
    EXPECT_EQ(CLAP_PARAM_IS_AUTOMATABLE, 32);
    EXPECT_EQ(CLAP_PARAM_RESCAN_ALL, 8);
    EXPECT_EQ(CLAP_PROCESS_SLEEP, 4);
    EXPECT_EQ(CLAP_LOG_PLUGIN_MISBEHAVING, 6);
    EXPECT_EQ(CLAP_INVALID_ID, 0xffffffffu);
}

} // namespace
