#include "PlugIn.h"

#include "Barrier.h"
#include "ChangeReader.h"
#include "PanelView.h"
#include "ParameterMap.h"
#include "StateStream.h"
#include "Text.h"
#include "abi/ParameterChanges.h"
#include "dsp/SampleRates.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace zk::vst3 {

using plugin::guarded;

namespace {

constexpr tresult kFailed = kInternalError; // what an escaping exception answers

bool validDirection(BusDirection dir) {
    return dir == kInput || dir == kOutput;
}

// A result that says what went wrong with a state.
tresult stateResult(plugin::StateError e) {
    return e == plugin::StateError::None ? kResultOk : kResultFalse;
}

} // namespace

PlugIn::PlugIn(const ClassDef& cls) : class_(cls), core_(cls.channels) {
    for (uint32 id = 0; id < plugin::kParamCount; ++id)
        shown_[id] = params::toNormalized(id, plugin::kParams[id].defaultValue);
}

PlugIn::~PlugIn() {
    terminate();
}

tresult PlugIn::queryInterface(const TUID iid, void** obj) noexcept {
    if (obj == nullptr) return kInvalidArgument;
    *obj = nullptr;
    if (sameUid(iid, FUnknown::kIid) || sameUid(iid, IPluginBase::kIid) ||
        sameUid(iid, IComponent::kIid))
        *obj = static_cast<IComponent*>(this);
    else if (sameUid(iid, IAudioProcessor::kIid))
        *obj = static_cast<IAudioProcessor*>(this);
    else if (sameUid(iid, IEditController::kIid))
        *obj = static_cast<IEditController*>(this);
    else if (sameUid(iid, IProcessContextRequirements::kIid))
        *obj = static_cast<IProcessContextRequirements*>(this);
    if (*obj == nullptr) return kNoInterface;
    addRef();
    return kResultOk;
}

uint32 PlugIn::addRef() noexcept {
    return ++refs_;
}

uint32 PlugIn::release() noexcept {
    const uint32 left = --refs_;
    if (left == 0) delete this;
    return left;
}

// ---- IPluginBase: one object, whichever face the host uses ---------------------------------

// A host that initialises the component and then the controller face as well finds the object
// initialised already: nothing of the host's context is kept, so both calls are answered alike.
tresult PlugIn::initialize(FUnknown*) noexcept {
    initialized_ = true;
    return kResultOk;
}

tresult PlugIn::terminate() noexcept {
    // A host that ends the plug-in with its editor open: the panel goes first.
    if (view_ != nullptr) view_->close();
    setComponentHandler(nullptr);
    core_.deactivate();
    initialized_ = false;
    return kResultOk;
}

// ---- IComponent -----------------------------------------------------------------------------

tresult PlugIn::getControllerClassId(TUID classId) noexcept {
    if (classId == nullptr) return kInvalidArgument;
    std::memset(classId, 0, sizeof(TUID)); // the component is its own controller
    return kNotImplemented;
}

int32 PlugIn::getBusCount(MediaType type, BusDirection dir) noexcept {
    return type == kAudio && validDirection(dir) ? 1 : 0;
}

tresult PlugIn::getBusInfo(MediaType type, BusDirection dir, int32 index, BusInfo& bus) noexcept {
    if (type != kAudio || !validDirection(dir) || index != 0) return kInvalidArgument;
    bus = BusInfo{};
    bus.mediaType = kAudio;
    bus.direction = dir;
    bus.channelCount = static_cast<int32>(class_.channels);
    copyText(bus.name, dir == kInput ? "Input" : "Output");
    bus.busType = kMain;
    bus.flags = BusInfo::kDefaultActive;
    return kResultOk;
}

tresult PlugIn::activateBus(MediaType type, BusDirection dir, int32 index, TBool) noexcept {
    return type == kAudio && validDirection(dir) && index == 0 ? kResultOk : kInvalidArgument;
}

tresult PlugIn::setActive(TBool state) noexcept {
    return guarded(kFailed, [&]() -> tresult {
        if (state == 0) {
            core_.deactivate();
            return kResultOk;
        }
        if (rate_ == 0 || !core_.activate(rate_)) return kResultFalse; // not set up
        meterKnown_ = false;
        reportLatency();
        return kResultOk;
    });
}

tresult PlugIn::getState(IBStream* state) noexcept {
    if (state == nullptr) return kInvalidArgument;
    return guarded(
        kFailed, [&] { return writeKnobs(*state, core_.parameters()) ? kResultOk : kResultFalse; });
}

tresult PlugIn::setState(IBStream* state) noexcept {
    if (state == nullptr) return kInvalidArgument;
    return guarded(kFailed, [&]() -> tresult {
        const plugin::StateError e = readKnobs(*state, core_.parameters());
        if (e != plugin::StateError::None) return stateResult(e);
        showKnobs(core_.parameters());
        if (handler_ != nullptr) handler_->restartComponent(kParamValuesChanged);
        return kResultOk;
    });
}

// ---- IAudioProcessor ------------------------------------------------------------------------

tresult PlugIn::setBusArrangements(SpeakerArrangement* inputs, int32 numIns,
                                   SpeakerArrangement* outputs, int32 numOuts) noexcept {
    if (numIns != 1 || numOuts != 1 || inputs == nullptr || outputs == nullptr) return kResultFalse;
    const bool ours = inputs[0] == class_.arrangement && outputs[0] == class_.arrangement;
    return ours && !core_.active() ? kResultTrue : kResultFalse;
}

tresult PlugIn::getBusArrangement(BusDirection dir, int32 index, SpeakerArrangement& arr) noexcept {
    if (!validDirection(dir) || index != 0) return kInvalidArgument;
    arr = class_.arrangement;
    return kResultOk;
}

tresult PlugIn::canProcessSampleSize(int32 symbolicSampleSize) noexcept {
    return symbolicSampleSize == kSample32 ? kResultTrue : kResultFalse;
}

uint32 PlugIn::getLatencySamples() noexcept {
    latencyTold_ = core_.latencyFrames();
    return *latencyTold_;
}

tresult PlugIn::setupProcessing(ProcessSetup& setup) noexcept {
    return guarded(kFailed, [&]() -> tresult {
        if (core_.active() || setup.symbolicSampleSize != kSample32) return kResultFalse;
        if (setup.maxSamplesPerBlock <= 0) return kInvalidArgument;
        if (!isSupportedSampleRate(setup.sampleRate)) return kResultFalse;
        // The latency at the new rate is known from here on (the core measures it as it
        // starts); the core then waits for setActive.
        if (!core_.activate(setup.sampleRate)) return kResultFalse;
        core_.deactivate();
        rate_ = setup.sampleRate;
        reportLatency();
        return kResultOk;
    });
}

// Asks the host to read the latency again when it differs from what the host was told. Last
// in its callers: a host may restart the processor from inside restartComponent.
void PlugIn::reportLatency() {
    if (!latencyTold_ || *latencyTold_ == core_.latencyFrames() || handler_ == nullptr) return;
    latencyTold_ = core_.latencyFrames();
    handler_->restartComponent(kLatencyChanged);
}

// Only an active instance starts processing; stopping is always taken.
tresult PlugIn::setProcessing(TBool state) noexcept {
    return state == 0 || core_.active() ? kResultOk : kResultFalse;
}

tresult PlugIn::process(ProcessData& data) noexcept {
    return guarded(kFailed, [&]() -> tresult {
        const float* in[plugin::Processor::kMaxChannels]{};
        float* out[plugin::Processor::kMaxChannels]{};
        const bool sized = data.numSamples >= 0 && data.symbolicSampleSize == kSample32;
        const auto frames = static_cast<uint32>(std::max(data.numSamples, 0));
        if (sized && data.numInputs > 0 && data.inputs != nullptr &&
            data.inputs[0].channelBuffers32 != nullptr)
            for (uint32 c = 0; c < class_.channels; ++c)
                if (static_cast<int32>(c) < data.inputs[0].numChannels)
                    in[c] = data.inputs[0].channelBuffers32[c];
        if (sized && data.numOutputs > 0 && data.outputs != nullptr &&
            data.outputs[0].channelBuffers32 != nullptr) {
            for (uint32 c = 0; c < class_.channels; ++c)
                if (static_cast<int32>(c) < data.outputs[0].numChannels)
                    out[c] = data.outputs[0].channelBuffers32[c];
            data.outputs[0].silenceFlags = 0;
        }
        if (!sized) return kInvalidArgument;
        if (!core_.active()) {
            core_.process(in, out, frames); // silence: nothing set up to run
            return kResultFalse;
        }
        // The points of the host's queues in frame order, a batch at a time; the core splits
        // the block at each point's frame, so the batches change nothing of the result.
        ChangeReader changes(data.inputParameterChanges, frames);
        for (uint32 done = 0;;) {
            const size_t n = changes.read(events_);
            const uint32 until = changes.done() ? frames : changes.nextFrame();
            for (size_t i = 0; i < n; ++i)
                events_[i].frame -= done;
            const float* inAt[plugin::Processor::kMaxChannels]{};
            float* outAt[plugin::Processor::kMaxChannels]{};
            for (uint32 c = 0; c < class_.channels; ++c) {
                inAt[c] = in[c] != nullptr ? in[c] + done : nullptr;
                outAt[c] = out[c] != nullptr ? out[c] + done : nullptr;
            }
            core_.process(inAt, outAt, until - done, {events_.data(), n});
            done = until;
            if (changes.done()) break;
        }
        reportMeter(data, frames);
        return kResultOk;
    });
}

// The meter as an output change at the block's last frame, when it moved.
void PlugIn::reportMeter(ProcessData& data, uint32 frames) noexcept {
    const float db = core_.parameters().get(plugin::kMeterId);
    if (data.outputParameterChanges == nullptr || (meterKnown_ && db == meterSent_)) return;
    int32 index = 0;
    const ParamID id = plugin::kMeterId;
    IParamValueQueue* q = data.outputParameterChanges->addParameterData(id, index);
    if (q == nullptr || q->addPoint(frames > 0 ? static_cast<int32>(frames - 1) : 0,
                                    params::toNormalized(id, db), index) != kResultOk)
        return;
    meterSent_ = db;
    meterKnown_ = true;
}

// ---- IEditController ------------------------------------------------------------------------

void PlugIn::showKnobs(const plugin::ParameterValues& values) {
    for (const uint32 id : plugin::kKnobIds)
        shown_[id] = params::toNormalized(id, values.get(id));
}

tresult PlugIn::setComponentState(IBStream* state) noexcept {
    if (state == nullptr) return kInvalidArgument;
    return guarded(kFailed, [&]() -> tresult {
        // The state's values as the controller shows them; the processor has its own.
        plugin::ParameterValues values;
        for (const uint32 id : plugin::kKnobIds)
            values.setKnob(id, static_cast<float>(params::toPlain(id, shown_[id])));
        const plugin::StateError e = readKnobs(*state, values);
        if (e == plugin::StateError::None) showKnobs(values);
        return stateResult(e);
    });
}

int32 PlugIn::getParameterCount() noexcept {
    return params::kCount;
}

tresult PlugIn::getParameterInfo(int32 paramIndex, ParameterInfo& info) noexcept {
    return guarded(
        kFailed, [&] { return params::describe(paramIndex, info) ? kResultOk : kInvalidArgument; });
}

tresult PlugIn::getParamStringByValue(ParamID id, ParamValue valueNormalized,
                                      String128 string) noexcept {
    return guarded(kFailed, [&] {
        return params::toText(id, valueNormalized, string) ? kResultOk : kInvalidArgument;
    });
}

tresult PlugIn::getParamValueByString(ParamID id, TChar* string,
                                      ParamValue& valueNormalized) noexcept {
    if (!params::known(id) || string == nullptr) return kInvalidArgument;
    return guarded(kFailed, [&]() -> tresult {
        const std::optional<double> v = params::fromText(id, string);
        if (!v) return kResultFalse;
        valueNormalized = *v;
        return kResultOk;
    });
}

ParamValue PlugIn::normalizedParamToPlain(ParamID id, ParamValue valueNormalized) noexcept {
    return guarded(valueNormalized, [&] { return params::toPlain(id, valueNormalized); });
}

ParamValue PlugIn::plainParamToNormalized(ParamID id, ParamValue plainValue) noexcept {
    return guarded(plainValue, [&] { return params::toNormalized(id, plainValue); });
}

ParamValue PlugIn::getParamNormalized(ParamID id) noexcept {
    if (id == plugin::kMeterId)
        return params::toNormalized(id, core_.parameters().get(plugin::kMeterId));
    if (id == plugin::kBypassId) return bypassShown_;
    return id < plugin::kParamCount ? shown_[id] : 0.0;
}

tresult PlugIn::setParamNormalized(ParamID id, ParamValue value) noexcept {
    if (!params::known(id) || !(value >= 0.0 && value <= 1.0)) return kInvalidArgument;
    if (id == plugin::kBypassId)
        bypassShown_ = value;
    else if (id != plugin::kMeterId) // the meter shows the processor's own reading
        shown_[id] = value;
    return kResultOk;
}

tresult PlugIn::setComponentHandler(IComponentHandler* handler) noexcept {
    if (handler == handler_) return kResultOk;
    // Gestures the panel holds end with the handler that saw them begin.
    for (const uint32 id : plugin::kKnobIds)
        if (held_[id]) {
            held_[id] = false;
            if (handler_ != nullptr) handler_->endEdit(id);
        }
    if (handler != nullptr) handler->addRef();
    if (handler_ != nullptr) handler_->release();
    handler_ = handler;
    return kResultOk;
}

IPlugView* PlugIn::createView(FIDString name) noexcept {
    if (name != nullptr && std::strcmp(name, kEditorViewType) != 0) return nullptr;
    if (view_ != nullptr || !initialized_) return nullptr; // one editor at a time
    return guarded(static_cast<IPlugView*>(nullptr), [&]() -> IPlugView* {
        view_ = PanelView::make(*this);
        return view_;
    });
}

// ---- The panel ------------------------------------------------------------------------------

float PlugIn::panelValue(uint32 id) const noexcept {
    return id < plugin::kParamCount ? core_.parameters().get(id) : 0.0f;
}

void PlugIn::panelEdit(uint32 id, float value) noexcept {
    if (!core_.parameters().setKnob(id, value)) return;
    const double normalized = params::toNormalized(id, core_.parameters().get(id));
    shown_[id] = normalized;
    if (handler_ == nullptr) return;
    // A host hears every value inside a gesture, one the panel framed or one of its own.
    if (!held_[id]) handler_->beginEdit(id);
    handler_->performEdit(id, normalized);
    if (!held_[id]) handler_->endEdit(id);
}

void PlugIn::panelGesture(uint32 id, bool begin) noexcept {
    if (!plugin::isKnob(id) || held_[id] == begin) return;
    held_[id] = begin;
    if (handler_ == nullptr) return;
    if (begin)
        handler_->beginEdit(id);
    else
        handler_->endEdit(id);
}

void PlugIn::viewGone(PanelView* view) noexcept {
    if (view_ == view) view_ = nullptr;
}

} // namespace zk::vst3
