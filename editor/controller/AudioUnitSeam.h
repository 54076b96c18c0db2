// The panel's seam over the Audio Unit calls of the host runtime: the component's editor. An
// AudioUnitParameter here is always {unit, ID, global scope, element 0}; the activity is the
// effect's private render-status property. [main thread]
#pragma once

#include "ParameterSeam.h"

#include <zkplatform/AudioUnit.h>

namespace zk::ui {

class AudioUnitSeam final : public plugin::ParameterSeam {
public:
    // Reads the unit from `unit` at every call (a controller's `au`, which may change); not
    // owned. A null unit reads nothing and tells nothing.
    explicit AudioUnitSeam(const AudioUnit& unit) : unit_(unit) {}

    bool get(uint32_t id, float& value) const override;
    // AUParameterSet: the unit stores the value and its listeners hear it.
    void set(uint32_t id, float value) override;
    // AUEventListenerNotify with a begin or end gesture event.
    void gesture(uint32_t id, bool begin) override;
    std::optional<plugin::Activity> activity() const override;

private:
    const AudioUnit& unit_;
};

} // namespace zk::ui
