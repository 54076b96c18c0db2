#include "Descriptors.h"

#include "abi/Features.h"

#include <cstring>
#include <iterator>

namespace zk::clap {
namespace {

constexpr char kUrl[] = "https://zelvik.audio/";
constexpr char kDescription[] =
    "Harmonics enhancer: bass, high, surround and tube, closed by a true-peak limiter.";

const char* const kMonoFeatures[] = {CLAP_PLUGIN_FEATURE_AUDIO_EFFECT,
                                     CLAP_PLUGIN_FEATURE_DISTORTION, CLAP_PLUGIN_FEATURE_MONO,
                                     nullptr};
const char* const kStereoFeatures[] = {CLAP_PLUGIN_FEATURE_AUDIO_EFFECT,
                                       CLAP_PLUGIN_FEATURE_DISTORTION, CLAP_PLUGIN_FEATURE_STEREO,
                                       nullptr};

constexpr clap_plugin_descriptor_t describe(const char* id, const char* name,
                                            const char* const* features) {
    return {CLAP_VERSION, id, name, "Zelvik", kUrl, kUrl, kUrl, ZK_VERSION, kDescription, features};
}

constexpr clap_plugin_descriptor_t kMono =
    describe("audio.zelvik.tolvalite.mono", "TolvaLite (mono)", kMonoFeatures);
constexpr clap_plugin_descriptor_t kStereo =
    describe("audio.zelvik.tolvalite.stereo", "TolvaLite (stereo)", kStereoFeatures);

constexpr Layout kLayouts[] = {{&kMono, 1}, {&kStereo, 2}};

} // namespace

std::span<const Layout> layouts() {
    return kLayouts;
}

const Layout* findLayout(const char* id) {
    if (id == nullptr) return nullptr;
    for (const Layout& layout : kLayouts)
        if (std::strcmp(layout.descriptor->id, id) == 0) return &layout;
    return nullptr;
}

} // namespace zk::clap
