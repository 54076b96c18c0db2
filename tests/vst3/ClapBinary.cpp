#include "ClapBinary.h"

#include "abi/Clap.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>

namespace zk::vst3::test {
namespace {

// The events of one call: parameter values at frame 0.
struct Events {
    std::vector<clap_event_param_value_t> values;
    clap_input_events_t list{this, &count, &get};

    void add(clap_id id, double value) {
        clap_event_param_value_t e{};
        e.header = {sizeof e, 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0};
        e.param_id = id;
        e.note_id = e.port_index = e.channel = e.key = -1;
        e.value = value;
        values.push_back(e);
    }
    static uint32_t count(const clap_input_events_t* l) {
        return static_cast<uint32_t>(static_cast<const Events*>(l->ctx)->values.size());
    }
    static const clap_event_header_t* get(const clap_input_events_t* l, uint32_t i) {
        return &static_cast<const Events*>(l->ctx)->values[i].header;
    }
};

const void* noExtension(const clap_host_t*, const char*) {
    return nullptr;
}
void noRequest(const clap_host_t*) {}
bool take(const clap_output_events_t*, const clap_event_header_t*) {
    return true;
}

} // namespace

Planar renderClapBinary(const Planar& in, double rate, const std::vector<float>& knobs, int32 block,
                        const std::vector<Setting>& settings) {
    void* binary = dlopen(ZK_CLAP_FILE, RTLD_NOW | RTLD_LOCAL);
    const auto* entry = binary != nullptr
                            ? static_cast<const clap_plugin_entry_t*>(dlsym(binary, "clap_entry"))
                            : nullptr;
    if (entry == nullptr || !entry->init(ZK_CLAP_FILE)) {
        ADD_FAILURE() << "cannot load " << ZK_CLAP_FILE;
        if (binary != nullptr) dlclose(binary);
        return {};
    }
    const auto* factory =
        static_cast<const clap_plugin_factory_t*>(entry->get_factory(CLAP_PLUGIN_FACTORY_ID));
    const clap_host_t host{CLAP_VERSION, nullptr,      "equivalence", "",         "",
                           "1.0",        &noExtension, &noRequest,    &noRequest, &noRequest};
    const auto channels = static_cast<uint32_t>(in.size());
    const clap_plugin_t* p = factory->create_plugin(
        factory, &host, factory->get_plugin_descriptor(factory, channels - 1)->id);
    Planar out;
    if (p != nullptr && p->init(p)) {
        const auto* params =
            static_cast<const clap_plugin_params_t*>(p->get_extension(p, CLAP_EXT_PARAMS));
        const clap_output_events_t sink{nullptr, &take};
        Events start;
        for (size_t id = 0; id < knobs.size(); ++id)
            start.add(static_cast<clap_id>(id), knobs[id]);
        params->flush(p, &start.list, &sink);
        const auto frames = static_cast<int64>(in[0].size());
        if (p->activate(p, rate, 1, static_cast<uint32_t>(block)) && p->start_processing(p)) {
            out.assign(in.size(), std::vector<float>(in[0].size()));
            for (int64 at = 0; at < frames; at += block) {
                Events events;
                for (const Setting& s : settings)
                    if (s.frame == at) events.add(s.id, s.value);
                float* ins[2]{};
                float* outs[2]{};
                for (uint32_t c = 0; c < channels; ++c) {
                    ins[c] = const_cast<float*>(in[c].data() + at);
                    outs[c] = out[c].data() + at;
                }
                clap_audio_buffer_t input{ins, nullptr, channels, 0, 0};
                clap_audio_buffer_t output{outs, nullptr, channels, 0, 0};
                const clap_process_t call{
                    at,      static_cast<uint32_t>(std::min<int64>(block, frames - at)),
                    nullptr, &input,
                    &output, 1,
                    1,       &events.list,
                    &sink};
                p->process(p, &call);
            }
            p->stop_processing(p);
            p->deactivate(p);
        }
    }
    if (p != nullptr) p->destroy(p);
    entry->deinit();
    dlclose(binary);
    if (out.empty()) ADD_FAILURE() << "the CLAP plug-in did not start";
    return out;
}

} // namespace zk::vst3::test
