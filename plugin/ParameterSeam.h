// What a panel needs of the plug-in it shows, and no more: read a parameter, write one, frame a
// user's edit as a gesture, and tell whether audio is flowing. The component's editor answers it
// with the Audio Unit calls of its host; every other format with a PanelLink over what its host
// reports. [ui thread] for every call.
#pragma once

#include <cstdint>
#include <optional>

namespace zk::plugin {

// How the audio side stands, as the panel's lamp shows it.
struct Activity {
    uint32_t processedBlocks = 0; // moves while audio is processed (wraps)
    bool bypassed = false;
};

class ParameterSeam {
public:
    virtual ~ParameterSeam() = default;

    // The parameter's current value; false when it cannot be read (the panel keeps its own).
    virtual bool get(uint32_t id, float& value) const = 0;
    // A new value from the user, already within the parameter's range.
    virtual void set(uint32_t id, float value) = 0;
    // The user takes hold of a parameter (begin) or lets it go.
    virtual void gesture(uint32_t id, bool begin) = 0;
    // Nothing while nothing is known: the panel then shows the effect as processing.
    virtual std::optional<Activity> activity() const = 0;
};

} // namespace zk::plugin
