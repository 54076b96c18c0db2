// The panel's seam for the plug-in formats: the values the format reports (from its host's port
// events, or read from the Processor it shares a process with), each clamped to its range as
// the effect would store it, and the user's edits handed to the format to pass on to its host.
// Plain data: no host, runtime or window system. [ui thread]
#pragma once

#include "ParameterSeam.h"
#include "Parameters.h"

namespace zk::plugin {

class PanelLink final : public ParameterSeam {
public:
    // Where the user's edits go: the format's host (a port write and touch, a parameter edit).
    class Host {
    public:
        virtual void write(uint32_t id, float value) = 0;
        virtual void gesture(uint32_t id, bool begin) = 0;

    protected:
        ~Host() = default;
    };

    // Every parameter at its default until reported.
    explicit PanelLink(Host& host);

    // A value the format learned, clamped to the parameter's range (a value that is not finite
    // takes the default). False for an ID outside the table: nothing changes.
    bool report(uint32_t id, float value);
    // How the audio side stands, or that nothing is known (as before the first report).
    void reportActivity(const std::optional<Activity>& activity) { activity_ = activity; }

    bool get(uint32_t id, float& value) const override;
    // A knob takes the value and the host hears it; a write to the meter is ignored, as the
    // effect ignores it.
    void set(uint32_t id, float value) override;
    void gesture(uint32_t id, bool begin) override;
    std::optional<Activity> activity() const override { return activity_; }

private:
    Host& host_;
    float values_[kParamCount];
    std::optional<Activity> activity_;
};

} // namespace zk::plugin
