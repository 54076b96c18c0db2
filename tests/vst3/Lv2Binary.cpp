#include "Lv2Binary.h"

#include "Ports.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <lv2/core/lv2.h>

#include <algorithm>

namespace zk::vst3::test {

Planar renderLv2Binary(const Planar& in, double rate, const std::vector<float>& knobs, int32 block,
                       const std::vector<Setting>& settings) {
    const std::string path = std::string(ZK_LV2_DIR) + "/" + lv2::kBinaryFile;
    void* binary = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    const auto entry =
        binary != nullptr
            ? reinterpret_cast<LV2_Descriptor_Function>(dlsym(binary, "lv2_descriptor"))
            : nullptr;
    if (entry == nullptr) {
        ADD_FAILURE() << "cannot load " << path;
        if (binary != nullptr) dlclose(binary);
        return {};
    }
    const lv2::Layout& layout = lv2::kLayouts[in.size() - 1];
    const LV2_Descriptor* d = entry(static_cast<uint32_t>(in.size() - 1));
    const LV2_Feature* none[] = {nullptr};
    LV2_Handle h = d->instantiate(d, rate, "", none);
    float controls[lv2::kFirstAudioPort] = {};
    for (size_t id = 0; id < knobs.size(); ++id)
        controls[layout.parameterPort(static_cast<uint32_t>(id))] = knobs[id];
    controls[lv2::kPortEnabled] = 1.0f;
    for (uint32_t port = 0; port < lv2::kFirstAudioPort; ++port)
        d->connect_port(h, port, &controls[port]);
    d->activate(h);
    Planar out(in.size(), std::vector<float>(in[0].size()));
    const auto frames = static_cast<int64>(in[0].size());
    for (int64 at = 0; at < frames; at += block) {
        for (const Setting& s : settings)
            if (s.frame == at) {
                if (s.id == plugin::kBypassId)
                    controls[lv2::kPortEnabled] = s.value >= 0.5f ? 0.0f : 1.0f;
                else
                    controls[layout.parameterPort(s.id)] = s.value;
            }
        for (uint32_t c = 0; c < layout.channels; ++c) {
            d->connect_port(h, layout.audioIn(c), const_cast<float*>(in[c].data() + at));
            d->connect_port(h, layout.audioOut(c), out[c].data() + at);
        }
        d->run(h, static_cast<uint32_t>(std::min<int64>(block, frames - at)));
    }
    d->deactivate(h);
    d->cleanup(h);
    dlclose(binary);
    return out;
}

} // namespace zk::vst3::test
