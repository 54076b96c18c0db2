#include "TestHost.h"

namespace zk::lv2::test {

Instance::Instance(uint32_t index, double rate, const LV2_Feature* const* features)
    : descriptor(lv2_descriptor(index)) {
    if (descriptor != nullptr) handle = descriptor->instantiate(descriptor, rate, "", features);
}

Instance::~Instance() {
    if (handle == nullptr) return;
    if (active) descriptor->deactivate(handle);
    descriptor->cleanup(handle);
}

void Instance::activate() {
    descriptor->activate(handle);
    active = true;
}

void Instance::deactivate() {
    descriptor->deactivate(handle);
    active = false;
}

} // namespace zk::lv2::test
