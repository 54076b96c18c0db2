// One TolvaLite instance as a VST3 host holds it: the component, its audio processor and its
// edit controller in one object over the plug-in core (plugin/Processor.h). One object, not a
// processor and a controller connected by messages: the panel and the controller then read the
// processor's values, meter and activity where they are, with nothing to copy across, and the
// state is one state (IComponent and IEditController share getState and setState). Hosts
// that ask the component for IEditController (all that matter, Ardour among them) take it so;
// the component names no separate controller class.
//
// Threads, as the format fixes them: process on the audio thread, setProcessing on either,
// everything else on the main thread. Every entry runs behind plugin::guarded: an escaping
// exception (an allocation failing) is an error answer, never a crash of the host.
#pragma once

#include "Classes.h"
#include "Processor.h"
#include "abi/Component.h"
#include "abi/Controller.h"
#include "abi/Processor.h"

#include <array>
#include <atomic>
#include <optional>

namespace zk::vst3 {

class PanelView;

class PlugIn final : public IComponent,
                     public IAudioProcessor,
                     public IEditController,
                     public IProcessContextRequirements {
public:
    // Throws std::bad_alloc.
    explicit PlugIn(const ClassDef& cls);

    tresult queryInterface(const TUID iid, void** obj) noexcept override;
    uint32 addRef() noexcept override;
    uint32 release() noexcept override;

    tresult initialize(FUnknown* context) noexcept override;
    tresult terminate() noexcept override;

    // IComponent
    tresult getControllerClassId(TUID classId) noexcept override;
    tresult setIoMode(IoMode) noexcept override { return kResultOk; }
    int32 getBusCount(MediaType type, BusDirection dir) noexcept override;
    tresult getBusInfo(MediaType type, BusDirection dir, int32 index,
                       BusInfo& bus) noexcept override;
    tresult getRoutingInfo(RoutingInfo&, RoutingInfo&) noexcept override { return kNotImplemented; }
    tresult activateBus(MediaType type, BusDirection dir, int32 index,
                        TBool state) noexcept override;
    tresult setActive(TBool state) noexcept override;
    // Also the controller's: the knob values.
    tresult setState(IBStream* state) noexcept override;
    tresult getState(IBStream* state) noexcept override;

    // IAudioProcessor
    tresult setBusArrangements(SpeakerArrangement* inputs, int32 numIns,
                               SpeakerArrangement* outputs, int32 numOuts) noexcept override;
    tresult getBusArrangement(BusDirection dir, int32 index,
                              SpeakerArrangement& arr) noexcept override;
    tresult canProcessSampleSize(int32 symbolicSampleSize) noexcept override;
    uint32 getLatencySamples() noexcept override;
    tresult setupProcessing(ProcessSetup& setup) noexcept override;
    tresult setProcessing(TBool state) noexcept override;
    tresult process(ProcessData& data) noexcept override;
    uint32 getTailSamples() noexcept override { return kNoTail; }

    // IEditController
    tresult setComponentState(IBStream* state) noexcept override;
    int32 getParameterCount() noexcept override;
    tresult getParameterInfo(int32 paramIndex, ParameterInfo& info) noexcept override;
    tresult getParamStringByValue(ParamID id, ParamValue valueNormalized,
                                  String128 string) noexcept override;
    tresult getParamValueByString(ParamID id, TChar* string,
                                  ParamValue& valueNormalized) noexcept override;
    ParamValue normalizedParamToPlain(ParamID id, ParamValue valueNormalized) noexcept override;
    ParamValue plainParamToNormalized(ParamID id, ParamValue plainValue) noexcept override;
    ParamValue getParamNormalized(ParamID id) noexcept override;
    tresult setParamNormalized(ParamID id, ParamValue value) noexcept override;
    tresult setComponentHandler(IComponentHandler* handler) noexcept override;
    IPlugView* createView(FIDString name) noexcept override;

    // IProcessContextRequirements: nothing of the transport is read.
    uint32 getProcessContextRequirements() noexcept override { return 0; }

    // For the panel's view [main].
    float panelValue(uint32 id) const noexcept;
    uint32 processedBlocks() const noexcept { return core_.processedBlocks(); }
    bool bypassed() const noexcept { return !core_.enabled(); }
    // The user's edit of a knob (its plain value) and the gestures around it: to the audio side
    // at once, and to the host as edits of the normalised value.
    void panelEdit(uint32 id, float value) noexcept;
    void panelGesture(uint32 id, bool begin) noexcept;
    void viewGone(PanelView* view) noexcept;

private:
    ~PlugIn();
    void reportLatency();
    void reportMeter(ProcessData& data, uint32 frames) noexcept;
    void showKnobs(const plugin::ParameterValues& values);

    static constexpr size_t kEventBatch = 64;

    std::atomic<uint32> refs_{1};
    const ClassDef& class_;
    plugin::Processor core_;
    bool initialized_ = false;
    double rate_ = 0;                   // from setupProcessing; 0 before
    std::optional<uint32> latencyTold_; // what getLatencySamples last answered
    float meterSent_ = 0;
    bool meterKnown_ = false; // meterSent_ is what the host last heard
    std::array<plugin::ParameterEvent, kEventBatch> events_{};

    // The controller's side [main]: the values shown to the host (normalised), the host's
    // handler, the gestures the panel holds, its view.
    std::array<double, plugin::kParamCount> shown_{};
    double bypassShown_ = 0;
    IComponentHandler* handler_ = nullptr;
    std::array<bool, plugin::kParamCount> held_{};
    PanelView* view_ = nullptr; // not owned: the view holds a reference to us
};

} // namespace zk::vst3
