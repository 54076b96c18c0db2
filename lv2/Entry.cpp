// The LV2 entry: the two descriptors and their C functions. Each is thin: it finds the
// Plugin behind the handle and forwards. No exception crosses these functions: each runs
// behind the core's barrier; instantiate reports a failure as a null instance, activate as an
// instance that stays silent.
#include "Barrier.h"
#include "Plugin.h"
#include "State.h"

#include <cstring>
#include <new>

namespace zk::lv2 {
namespace {

Plugin* get(LV2_Handle instance) {
    return static_cast<Plugin*>(instance);
}

// [instantiation]
template <const Layout& kLayout>
LV2_Handle instantiate(const LV2_Descriptor*, double sampleRate, const char*,
                       const LV2_Feature* const* features) noexcept {
    return plugin::guarded(LV2_Handle{nullptr}, [&]() -> LV2_Handle {
        return new Plugin(kLayout, sampleRate, HostFeatures::find(features));
    });
}

// [audio]
void connectPort(LV2_Handle instance, uint32_t port, void* data) noexcept {
    if (instance != nullptr) get(instance)->connect(port, data);
}

// [instantiation]
void activate(LV2_Handle instance) noexcept {
    if (instance == nullptr) return;
    if (!plugin::guarded(false, [&] {
            get(instance)->activate();
            return true;
        }))
        plugin::guarded([&] {
            get(instance)->log().error("out of memory while starting; the outputs stay silent");
        });
}

// [audio]
void run(LV2_Handle instance, uint32_t frames) noexcept {
    if (instance != nullptr) get(instance)->run(frames);
}

// [instantiation]
void deactivate(LV2_Handle instance) noexcept {
    if (instance != nullptr) get(instance)->deactivate();
}

// [instantiation]
void cleanup(LV2_Handle instance) noexcept {
    delete get(instance);
}

// [any thread]
const void* extensionData(const char* uri) noexcept {
    if (uri != nullptr && std::strcmp(uri, LV2_STATE__interface) == 0) return &stateInterface();
    return nullptr;
}

constexpr LV2_Descriptor describe(const Layout& layout,
                                  LV2_Handle (*make)(const LV2_Descriptor*, double, const char*,
                                                     const LV2_Feature* const*) noexcept) {
    return {layout.uri, make, &connectPort, &activate, &run, &deactivate, &cleanup, &extensionData};
}

const LV2_Descriptor kDescriptors[] = {describe(kLayouts[0], &instantiate<kLayouts[0]>),
                                       describe(kLayouts[1], &instantiate<kLayouts[1]>)};
static_assert(std::size(kDescriptors) == std::size(kLayouts));

} // namespace
} // namespace zk::lv2

// [any thread] The one symbol the binary exports.
LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(uint32_t index) {
    return index < std::size(zk::lv2::kDescriptors) ? &zk::lv2::kDescriptors[index] : nullptr;
}
