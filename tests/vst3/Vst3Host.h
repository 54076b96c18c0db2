// One plug-in instance driven as VST3 hosts drive one: the component and its controller
// (one object, or two joined through their connection points), initialised with the host's
// context, its buses arranged, set up, activated and processed block by block with
// parameter changes in and out, its state saved and restored.
//
// Every call on the thread a host uses for it: process() as the audio thread (it allocates
// nothing and takes no lock of its own), the rest as the main thread.
#pragma once

#include "HostContext.h"
#include "MemoryStream.h"
#include "Module.h"
#include "ParameterChanges.h"
#include "abi/Component.h"
#include "abi/Controller.h"
#include "abi/Messages.h"
#include "abi/Processor.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace zk::vst3::test {

class PlugIn {
public:
    static constexpr int32 kMaxBuses = 4;
    static constexpr int32 kMaxChannels = 8;

    // Makes class `cid`'s component and its controller: the component itself when it is one,
    // else the class it names, the two then connected. Both initialised with `host`, the
    // controller given the handler and the processor's state. Null with `error` set.
    static std::unique_ptr<PlugIn> create(Module& module, const Uid& cid, HostApplication& host,
                                          std::string& error);
    // Stops and deactivates when needed, disconnects, terminates and releases: controller
    // first, then processor and component, as hosts do.
    ~PlugIn();
    PlugIn(const PlugIn&) = delete;
    PlugIn& operator=(const PlugIn&) = delete;

    IComponent& component() { return *component_; }
    IAudioProcessor& processor() { return *processor_; }
    IEditController& controller() { return *controller_; }
    bool singleObject() const { return single_; }
    bool connected() const { return componentPoint_ != nullptr && controllerPoint_ != nullptr; }
    ComponentHandler& handler() { return handler_; }
    // What the controller answered to the processor's state when it was made.
    tresult firstSync() const { return firstSync_; }

    // The component's audio buses in one direction.
    std::vector<BusInfo> audioBuses(BusDirection dir);
    // setBusArrangements for the main bus each way (further buses as they are), its result;
    // getBusArrangement then tells what the plug-in holds.
    tresult arrange(SpeakerArrangement in, SpeakerArrangement out);
    SpeakerArrangement arrangement(BusDirection dir, int32 index = 0);

    // setupProcessing (32-bit samples), the main buses activated, setActive(true) and
    // setProcessing(true); false with `error` set at the first step refused.
    bool start(double rate, int32 maxBlock, int32 mode, std::string& error);
    // setProcessing(false), setActive(false).
    void stop();

    // [audio] One block of `frames` on the main buses: `in` and `out` hold one pointer per
    // channel of the current arrangement (further buses get silence and scratch). The changes
    // queued in inputChanges() go in and are cleared after; outputChanges() holds what the
    // processor reported.
    tresult process(const float* const* in, float* const* out, int32 frames);
    ParameterChanges& inputChanges() { return inputChanges_; }
    ParameterChanges& outputChanges() { return outputChanges_; }

    std::vector<ParameterInfo> parameters();
    // getParamStringByValue's text ("" when refused), getParamValueByString's result.
    std::string valueText(ParamID id, ParamValue value);
    tresult valueFromText(ParamID id, const std::string& text, ParamValue& value);

    // The processor's state, as a host saves it with a project.
    bool saveState(std::string& bytes);
    // Into the processor, then the controller (setComponentState), as a host restores a
    // project; each read gives at most `chunk` bytes when `chunk` > 0.
    tresult loadState(const std::string& bytes, int32 chunk = 0);

private:
    PlugIn(Module& module, HostApplication& host) : module_(module), host_(host) {}
    bool build(const Uid& cid, std::string& error);

    Module& module_;
    HostApplication& host_;
    ComponentHandler handler_;
    IComponent* component_ = nullptr;
    IAudioProcessor* processor_ = nullptr;
    IEditController* controller_ = nullptr;
    IConnectionPoint* componentPoint_ = nullptr;
    IConnectionPoint* controllerPoint_ = nullptr;
    bool single_ = false;
    tresult firstSync_ = kResultOk;
    bool componentInitialised_ = false;
    bool controllerInitialised_ = false;
    bool active_ = false;
    bool processing_ = false;

    // What process() hands over, sized when the instance starts.
    int32 mode_ = kRealtime;
    int32 maxBlock_ = 0;
    int32 inputBuses_ = 0, outputBuses_ = 0;
    std::array<AudioBusBuffers, kMaxBuses> inputs_{}, outputs_{};
    std::array<std::array<float*, kMaxChannels>, kMaxBuses> inputChannels_{}, outputChannels_{};
    std::vector<float> silence_, scratch_;
    ParameterChanges inputChanges_, outputChanges_;
    EventList inputEvents_, outputEvents_;
};

} // namespace zk::vst3::test
