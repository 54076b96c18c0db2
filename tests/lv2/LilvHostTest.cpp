// A small host of our own on lilv: it finds the built bundle on LV2_PATH, learns the ports from
// the Turtle files alone (the latency port, the lv2:enabled switch, the audio ports, the
// controls' defaults) and runs the plug-in in host blocks. An impulse comes out exactly as
// late as the latency port says, processed or bypassed; switching lv2:enabled on a sine makes
// no step beyond the sine's own.
#include "HostRig.h"

#include <gtest/gtest.h>
#include <lilv/lilv.h>
#include <lv2/core/lv2.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

namespace zk::lv2::test {
namespace {

constexpr const char* kUris[] = {"https://lv2.zelvik.audio/tolvalite/mono",
                                 "https://lv2.zelvik.audio/tolvalite/stereo"};

struct WorldDeleter {
    void operator()(LilvWorld* w) const { lilv_world_free(w); }
};
struct NodeDeleter {
    void operator()(LilvNode* n) const { lilv_node_free(n); }
};
using Node = std::unique_ptr<LilvNode, NodeDeleter>;

class LilvHost {
public:
    explicit LilvHost(const HostRig& rig) : world_(lilv_world_new()) {
        const Node path(lilv_new_string(world_.get(), rig.file("lv2").c_str()));
        lilv_world_set_option(world_.get(), LILV_OPTION_LV2_PATH, path.get());
        lilv_world_load_all(world_.get());
    }
    LilvWorld* world() const { return world_.get(); }

    const LilvPlugin* plugin(const char* uri) const {
        const Node node(lilv_new_uri(world_.get(), uri));
        return lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world_.get()), node.get());
    }

private:
    std::unique_ptr<LilvWorld, WorldDeleter> world_;
};

// One instance at `rate` with every port connected: controls at their defaults, the enabled
// switch to `enabled`, audio to planar buffers of `frames`.
class PlugInRun {
public:
    PlugInRun(const LilvHost& host, const LilvPlugin* plugin, double rate, size_t frames) {
        LilvWorld* world = host.world();
        const uint32_t ports = lilv_plugin_get_num_ports(plugin);
        controls_.assign(ports, 0.0f);
        lilv_plugin_get_port_ranges_float(plugin, nullptr, nullptr, controls_.data());
        latencyPort_ = lilv_plugin_get_latency_port_index(plugin);
        const Node input(lilv_new_uri(world, LV2_CORE__InputPort));
        const Node audio(lilv_new_uri(world, LV2_CORE__AudioPort));
        const Node enabled(lilv_new_uri(world, LV2_CORE_PREFIX "enabled"));
        const LilvPort* enabledPort =
            lilv_plugin_get_port_by_designation(plugin, input.get(), enabled.get());
        EXPECT_NE(enabledPort, nullptr) << "no lv2:enabled port";
        if (enabledPort != nullptr) enabledPort_ = lilv_port_get_index(plugin, enabledPort);
        instance_ = lilv_plugin_instantiate(plugin, rate, nullptr);
        EXPECT_NE(instance_, nullptr);
        if (instance_ == nullptr) return;
        for (uint32_t p = 0; p < ports; ++p) {
            const LilvPort* port = lilv_plugin_get_port_by_index(plugin, p);
            if (!lilv_port_is_a(plugin, port, audio.get())) {
                lilv_instance_connect_port(instance_, p, &controls_[p]);
                continue;
            }
            const bool isInput = lilv_port_is_a(plugin, port, input.get());
            (isInput ? in : out).emplace_back(frames, 0.0f);
            (isInput ? inputPorts_ : outputPorts_).push_back(p);
        }
        lilv_instance_activate(instance_);
    }
    ~PlugInRun() {
        if (instance_ == nullptr) return;
        lilv_instance_deactivate(instance_);
        lilv_instance_free(instance_);
    }
    PlugInRun(const PlugInRun&) = delete;
    PlugInRun& operator=(const PlugInRun&) = delete;

    bool valid() const { return instance_ != nullptr; }
    float latency() const { return controls_[latencyPort_]; }

    // All frames in blocks of `block`; the enabled switch takes `enabled` block by block.
    void process(uint32_t block, const std::vector<float>& enabled) {
        const size_t frames = in[0].size();
        size_t k = 0;
        for (size_t done = 0; done < frames; done += block, ++k) {
            controls_[enabledPort_] = enabled[k % enabled.size()];
            for (size_t c = 0; c < in.size(); ++c)
                lilv_instance_connect_port(instance_, inputPorts_[c], in[c].data() + done);
            for (size_t c = 0; c < out.size(); ++c)
                lilv_instance_connect_port(instance_, outputPorts_[c], out[c].data() + done);
            lilv_instance_run(instance_,
                              static_cast<uint32_t>(std::min<size_t>(block, frames - done)));
        }
    }

    std::vector<std::vector<float>> in, out;

private:
    LilvInstance* instance_ = nullptr;
    std::vector<float> controls_;
    std::vector<uint32_t> inputPorts_, outputPorts_;
    uint32_t latencyPort_ = 0, enabledPort_ = 0;
};

TEST(LilvHost, AnImpulseComesOutAsLateAsTheLatencyPortSays) {
    HostRig rig;
    const LilvHost host(rig);
    for (const char* uri : kUris) {
        const LilvPlugin* plugin = host.plugin(uri);
        ASSERT_NE(plugin, nullptr) << uri;
        for (const double rate : {44100.0, 48000.0, 96000.0})
            for (const float enabled : {1.0f, 0.0f}) {
                const auto frames = static_cast<size_t>(rate / 10);
                PlugInRun pass(host, plugin, rate, frames);
                ASSERT_TRUE(pass.valid());
                for (auto& ch : pass.in)
                    ch[1000] = 0.5f;
                pass.process(256, {enabled});
                EXPECT_GT(pass.latency(), 200.0f);
                for (const auto& ch : pass.out)
                    EXPECT_EQ(peakFrame(ch), 1000 + static_cast<size_t>(pass.latency()))
                        << uri << " at " << rate << " Hz, enabled " << enabled;
            }
    }
}

// A 220 Hz sine at 0.25 (a largest step of 0.0072 between samples at 48 kHz, 0.008 once
// processed), switched every 5 ms or every 50 ms.
TEST(LilvHost, SwitchingEnabledOnASineMakesNoStepBeyondItsOwn) {
    HostRig rig;
    const LilvHost host(rig);
    const LilvPlugin* plugin = host.plugin(kUris[1]);
    ASSERT_NE(plugin, nullptr);
    constexpr double kRate = 48000.0;
    for (const std::vector<float>& switching :
         {std::vector<float>{1, 0},
          std::vector<float>{1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}}) {
        PlugInRun pass(host, plugin, kRate, 48000);
        ASSERT_TRUE(pass.valid());
        for (auto& ch : pass.in)
            for (size_t i = 0; i < ch.size(); ++i)
                ch[i] = 0.25f * static_cast<float>(std::sin(2.0 * std::numbers::pi * 220.0 *
                                                            static_cast<double>(i) / kRate));
        pass.process(240, switching);
        const float own = largestStep(pass.in, 1);
        const float step = largestStep(pass.out, 2000);
        EXPECT_LE(step, 1.5f * own) << "switching every " << switching.size() / 2 << " block(s)";
        RecordProperty("largest_step_every_" + std::to_string(switching.size() / 2),
                       std::to_string(step));
    }
}

} // namespace
} // namespace zk::lv2::test
