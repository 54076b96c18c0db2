#include "FakeUiHost.h"

#include "Uris.h"

#include <cstring>
#include <ostream>

namespace zk::lv2::test {

std::ostream& operator<<(std::ostream& os, const UiCall& call) {
    switch (call.kind) {
    case UiCall::Write:
        return os << "write(" << call.port << ", " << call.value << ")";
    case UiCall::Touch:
        return os << "touch(" << call.port << ", true)";
    case UiCall::Release:
        return os << "touch(" << call.port << ", false)";
    case UiCall::Resize:
        return os << "resize(" << call.width << ", " << call.height << ")";
    }
    return os;
}

FakeUiHost::FakeUiHost() : descriptor(lv2ui_descriptor(0)) {
    resizeFeature = {this, &FakeUiHost::resize};
    touchFeature = {this, &FakeUiHost::touch};
    if (descriptor != nullptr && descriptor->extension_data != nullptr)
        idleInterface = static_cast<const LV2UI_Idle_Interface*>(
            descriptor->extension_data(LV2_UI__idleInterface));
}

FakeUiHost::~FakeUiHost() {
    close();
}

LV2UI_Handle FakeUiHost::open(unsigned long parent, UiOffer offer, const char* pluginUri,
                              bool withWrite) {
    close();
    const LV2_Feature parentFeature{LV2_UI__parent,
                                    reinterpret_cast<void*>(static_cast<uintptr_t>(parent))};
    const LV2_Feature resizeEntry{LV2_UI__resize, &resizeFeature};
    const LV2_Feature touchEntry{LV2_UI__touch, &touchFeature};
    const LV2_Feature idleEntry{LV2_UI__idleInterface, nullptr};
    std::vector<const LV2_Feature*> list;
    for (const LV2_Feature* const* f = host.features(true, offer.log); *f != nullptr; ++f)
        list.push_back(*f);
    if (offer.parent) list.push_back(&parentFeature);
    if (offer.resize) list.push_back(&resizeEntry);
    if (offer.touch) list.push_back(&touchEntry);
    list.push_back(&idleEntry);
    list.push_back(nullptr);
    handle = descriptor->instantiate(descriptor, pluginUri ? pluginUri : kStereoUri, ZK_LV2_DIR "/",
                                     withWrite ? &FakeUiHost::write : nullptr, this, &widget,
                                     list.data());
    return handle;
}

void FakeUiHost::close() {
    if (handle != nullptr) descriptor->cleanup(handle);
    handle = nullptr;
    widget = nullptr;
}

void FakeUiHost::portEvent(uint32_t port, float value) {
    portEvent(port, sizeof value, 0, &value);
}

void FakeUiHost::portEvent(uint32_t port, uint32_t size, uint32_t format, const void* buffer) {
    descriptor->port_event(handle, port, size, format, buffer);
}

int FakeUiHost::idle() {
    return idleInterface->idle(handle);
}

void FakeUiHost::write(LV2UI_Controller controller, uint32_t port, uint32_t size, uint32_t protocol,
                       const void* buffer) {
    auto* self = static_cast<FakeUiHost*>(controller);
    float value = 0;
    if (size == sizeof value && protocol == 0) std::memcpy(&value, buffer, sizeof value);
    self->calls.push_back({UiCall::Write, port, value});
}

void FakeUiHost::touch(LV2UI_Feature_Handle self, uint32_t port, bool grabbed) {
    static_cast<FakeUiHost*>(self)->calls.push_back(
        {grabbed ? UiCall::Touch : UiCall::Release, port});
}

int FakeUiHost::resize(LV2UI_Feature_Handle self, int width, int height) {
    static_cast<FakeUiHost*>(self)->calls.push_back({UiCall::Resize, 0, 0, width, height});
    return 0;
}

} // namespace zk::lv2::test
