// Hosts that misuse the plug-in: a block before activation, a second activation, rates the
// effect does not take, events with values out of range, times past the block, unsorted or
// malformed, blocks without buffers, null pointers, window APIs other than embedded X11, and a
// destruction with the panel still open. Each one a clean refusal or a sound result: never a
// crash, a hang or a sample that is not finite (the host checks every output).
#include "TolvaLiteRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace zk::clap::test {
namespace {

constexpr clap_id kBypass = 1000;

TEST(TolvaLiteBadInput, ABlockBeforeActivationIsRefusedWithSilence) {
    ClapHost host(tolvaLite());
    ASSERT_TRUE(host.create(kStereoId));
    host.activate(48000, 1, 256);
    host.deactivate();
    for (uint32_t c = 0; c < 2; ++c)
        std::fill_n(host.input(0, c), 256, 0.5f);
    const ProcessResult r = host.process(256);
    EXPECT_EQ(r.status, CLAP_PROCESS_ERROR);
    for (uint32_t c = 0; c < 2; ++c)
        for (uint32_t i = 0; i < 256; ++i)
            ASSERT_EQ(host.output(0, c)[i], 0.0f);
    EXPECT_TRUE(host.record().faults().empty());
}

TEST(TolvaLiteBadInput, ASecondActivationAndUnsupportedRatesAreRefused) {
    ClapHost host(tolvaLite());
    ASSERT_TRUE(host.create(kMonoId));
    const clap_plugin_t* p = host.plugin();
    for (const double rate : {0.0, -48000.0, 4000.0, 1e7, std::numeric_limits<double>::quiet_NaN(),
                              std::numeric_limits<double>::infinity()})
        EXPECT_FALSE(p->activate(p, rate, 1, 512)) << rate;
    ASSERT_TRUE(host.activate(48000, 1, 512));
    EXPECT_FALSE(p->activate(p, 96000, 1, 512));
    EXPECT_EQ(host.latency(), 252u) << "the refused activation changed nothing";
    EXPECT_EQ(host.process(512).status, CLAP_PROCESS_CONTINUE);
    EXPECT_TRUE(host.record().faults().empty());
}

TEST(TolvaLiteBadInput, EventsOutOfRangeLateUnsortedOrMalformedAreTakenSafely) {
    Instance plugin(2);
    ClapHost& host = plugin.host;
    const Planar in = musicLike(2, 256, 48000);
    for (uint32_t c = 0; c < 2; ++c)
        std::copy(in[c].begin(), in[c].end(), host.input(0, c));
    InputEvents events;
    events.set({{10, 0, 1e9, ParamEvent::Value},
                {5, 1, -1e300, ParamEvent::Value}, // before the one above: unsorted
                {20, 2, std::numeric_limits<double>::quiet_NaN(), ParamEvent::Value},
                {30, 3, std::numeric_limits<double>::infinity(), ParamEvent::Value},
                {40, 4, 0.0, ParamEvent::Value},       // the meter: read-only
                {50, 77, 1.0, ParamEvent::Value},      // no such parameter
                {60, kBypass, 7.0, ParamEvent::Value}, // bypassed from 0.5 on
                {70, 0, 99.0, ParamEvent::Mod},        // not modulatable
                {80, 1, 0.0, ParamEvent::GestureBegin},
                {100000, 1, 2.0, ParamEvent::Value}}); // past the block: after its last frame
    AnyEvent shortEvent{};
    shortEvent.value.header = {8, 90, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0};
    shortEvent.value.param_id = 2;
    shortEvent.value.value = 3.0;
    events.add(shortEvent);
    AnyEvent otherSpace{};
    otherSpace.value.header = {sizeof(clap_event_param_value_t), 95, 7, CLAP_EVENT_PARAM_VALUE, 0};
    otherSpace.value.param_id = 2;
    otherSpace.value.value = 3.0;
    events.add(otherSpace);
    const ProcessResult r = host.process(256, events);
    EXPECT_EQ(r.status, CLAP_PROCESS_CONTINUE);
    EXPECT_EQ(host.paramValue(0), 6.0); // clamped
    EXPECT_EQ(host.paramValue(1), 2.0); // the late event applied after the block
    EXPECT_EQ(host.paramValue(2), 0.0); // not a number: the default; the others ignored
    EXPECT_EQ(host.paramValue(3), 0.0); // not finite: the default
    EXPECT_NE(host.paramValue(4), 0.0); // the meter reads the engine, not the host
    EXPECT_EQ(host.paramValue(kBypass), 1.0);
    for (int block = 0; block < 20; ++block)
        EXPECT_EQ(host.process(256).status, CLAP_PROCESS_CONTINUE);
    EXPECT_EQ(plugin.faults(), ""); // every output sample finite, nothing allocated
}

TEST(TolvaLiteBadInput, BlocksWithoutBuffersAndNullPointersAreRefused) {
    Instance plugin(2);
    const clap_plugin_t* p = plugin.host.plugin();
    EXPECT_EQ(p->process(p, nullptr), CLAP_PROCESS_ERROR);
    clap_process_t block{};
    block.frames_count = 64;
    EXPECT_EQ(p->process(p, &block), CLAP_PROCESS_ERROR); // no output port
    float data[2][64] = {};
    float* channels[2] = {data[0], data[1]};
    clap_audio_buffer_t out{};
    out.data32 = channels;
    out.channel_count = 2;
    block.audio_outputs = &out;
    block.audio_outputs_count = 1;
    EXPECT_EQ(p->process(p, &block), CLAP_PROCESS_CONTINUE) << "no input: silence in";
    out.data32 = nullptr;
    EXPECT_EQ(p->process(p, &block), CLAP_PROCESS_ERROR) << "double precision only";
    EXPECT_EQ(p->get_extension(p, nullptr), nullptr);
    EXPECT_EQ(p->get_extension(p, "clap.no-such-extension"), nullptr);

    const auto* params = plugin.host.extension<clap_plugin_params_t>(CLAP_EXT_PARAMS);
    EXPECT_FALSE(params->get_info(p, 6, nullptr));
    EXPECT_FALSE(params->get_value(p, 0, nullptr));
    EXPECT_FALSE(params->text_to_value(p, 0, nullptr, nullptr));
    char text[8];
    EXPECT_FALSE(params->value_to_text(p, 0, 1.0, text, 0));
    params->flush(p, nullptr, nullptr);
    const auto* state = plugin.host.extension<clap_plugin_state_t>(CLAP_EXT_STATE);
    EXPECT_FALSE(state->save(p, nullptr));
    EXPECT_FALSE(state->load(p, nullptr));
    const auto* ports = plugin.host.extension<clap_plugin_audio_ports_t>(CLAP_EXT_AUDIO_PORTS);
    EXPECT_FALSE(ports->get(p, 0, true, nullptr));
    clap_audio_port_info_t info{};
    EXPECT_FALSE(ports->get(p, 1, true, &info));
    plugin.host.deactivate();
    EXPECT_EQ(plugin.faults(), "");
}

TEST(TolvaLiteBadInput, OnlyAnEmbeddedX11PanelIsOffered) {
    ClapHost host(tolvaLite());
    ASSERT_TRUE(host.create(kStereoId));
    const clap_plugin_gui_t* gui = host.gui();
    ASSERT_NE(gui, nullptr);
    const char* api = nullptr;
    bool floating = true;
    ASSERT_TRUE(gui->get_preferred_api(host.plugin(), &api, &floating));
    EXPECT_STREQ(api, "x11");
    EXPECT_FALSE(floating);
    const struct {
        const char* api;
        bool floating;
    } refused[] = {{"wayland", false}, {"win32", false}, {"cocoa", false}, {"x11", true},
                   {"X11", false},     {"", false},      {nullptr, false}};
    for (const auto& r : refused) {
        EXPECT_FALSE(gui->is_api_supported(host.plugin(), r.api, r.floating)) << r.api;
        EXPECT_FALSE(gui->create(host.plugin(), r.api, r.floating)) << r.api;
    }
    // Nothing was made: the other calls refuse too.
    uint32_t w = 0, h = 0;
    EXPECT_FALSE(gui->get_size(host.plugin(), &w, &h));
    EXPECT_FALSE(gui->show(host.plugin()));
    clap_window_t window{};
    window.api = "x11";
    window.x11 = 1;
    EXPECT_FALSE(gui->set_parent(host.plugin(), &window));
    gui->destroy(host.plugin());
    EXPECT_EQ(host.loop().timerCount(), 0u);
    EXPECT_TRUE(host.record().faults().empty());
}

TEST(TolvaLiteBadInput, APanelWithoutTheHostsTimersIsRefusedWithAReason) {
    HostOptions options;
    options.withhold = {"clap.timer-support"};
    ClapHost host(tolvaLite(), options);
    ASSERT_TRUE(host.create(kStereoId));
    EXPECT_FALSE(host.guiCreate());
    ASSERT_FALSE(host.record().logs().empty());
    EXPECT_NE(host.record().logs().back().find("timer-support"), std::string::npos);
    EXPECT_TRUE(host.record().faults().empty());
}

// Destroyed while active, processing and showing its panel (no display needed to make one):
// the panel's timer goes with it, nothing is left registered.
TEST(TolvaLiteBadInput, DestroyedWithThePanelOpenWhileActiveLeavesNothingBehind) {
    for (int round = 0; round < 3; ++round) {
        ClapHost host(tolvaLite());
        ASSERT_TRUE(host.create(kStereoId));
        ASSERT_TRUE(host.activate(48000, 1, 512));
        host.process(512);
        ASSERT_TRUE(host.guiCreate());
        EXPECT_FALSE(host.guiCreate()) << "a second panel";
        EXPECT_EQ(host.loop().timerCount(), 1u);
        host.fireTimers();
        host.destroy(false);
        EXPECT_TRUE(host.record().faults().empty()) << round; // no timer left registered
    }
}

} // namespace
} // namespace zk::clap::test
