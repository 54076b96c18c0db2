#include "Vst3Host.h"

#include <algorithm>

namespace zk::vst3::test {
namespace {

// `object` as `Interface` (one reference taken), or null.
template <typename Interface> Interface* ask(FUnknown* object) {
    void* found = nullptr;
    if (object == nullptr || object->queryInterface(Interface::kIid, &found) != kResultOk)
        return nullptr;
    return static_cast<Interface*>(found);
}

} // namespace

std::unique_ptr<PlugIn> PlugIn::create(Module& module, const Uid& cid, HostApplication& host,
                                       std::string& error) {
    std::unique_ptr<PlugIn> p(new PlugIn(module, host));
    if (!p->build(cid, error)) return nullptr;
    return p;
}

bool PlugIn::build(const Uid& cid, std::string& error) {
    void* made = nullptr;
    if (module_.factory().createInstance(cid, IComponent::kIid, &made) != kResultOk ||
        made == nullptr) {
        error = "the factory made no component";
        return false;
    }
    component_ = static_cast<IComponent*>(made);
    if (component_->initialize(&host_) != kResultOk) {
        error = "the component refused initialize";
        return false;
    }
    componentInitialised_ = true;
    processor_ = ask<IAudioProcessor>(component_);
    if (processor_ == nullptr) {
        error = "the component has no IAudioProcessor";
        return false;
    }

    controller_ = ask<IEditController>(component_);
    single_ = controller_ != nullptr;
    if (!single_) {
        TUID controllerId = {};
        if (component_->getControllerClassId(controllerId) != kResultOk ||
            Uid::from(controllerId).isNull()) {
            error = "the component is no controller and names none";
            return false;
        }
        made = nullptr;
        if (module_.factory().createInstance(controllerId, IEditController::kIid, &made) !=
                kResultOk ||
            made == nullptr) {
            error = "the factory made no controller of the class the component names";
            return false;
        }
        controller_ = static_cast<IEditController*>(made);
        if (controller_->initialize(&host_) != kResultOk) {
            error = "the controller refused initialize";
            return false;
        }
        controllerInitialised_ = true;
    }
    if (controller_->setComponentHandler(&handler_) != kResultOk) {
        error = "the controller refused the component handler";
        return false;
    }
    if (!single_) {
        componentPoint_ = ask<IConnectionPoint>(component_);
        controllerPoint_ = ask<IConnectionPoint>(controller_);
        if (componentPoint_ != nullptr && controllerPoint_ != nullptr) {
            componentPoint_->connect(controllerPoint_);
            controllerPoint_->connect(componentPoint_);
        }
    }
    // Hosts go on whatever the controller answers (some refuse an empty state): the answer
    // is kept for tests to judge.
    MemoryStream state;
    if (component_->getState(&state) != kResultOk) {
        error = "the component's getState failed";
        return false;
    }
    state.rewind();
    firstSync_ = controller_->setComponentState(&state);
    return true;
}

PlugIn::~PlugIn() {
    stop();
    if (componentPoint_ != nullptr && controllerPoint_ != nullptr) {
        componentPoint_->disconnect(controllerPoint_);
        controllerPoint_->disconnect(componentPoint_);
    }
    if (componentPoint_ != nullptr) componentPoint_->release();
    if (controllerPoint_ != nullptr) controllerPoint_->release();
    if (controllerInitialised_) controller_->terminate();
    if (componentInitialised_) component_->terminate();
    if (controller_ != nullptr) controller_->release();
    if (processor_ != nullptr) processor_->release();
    if (component_ != nullptr) component_->release();
}

std::vector<BusInfo> PlugIn::audioBuses(BusDirection dir) {
    std::vector<BusInfo> buses;
    const int32 count = component_->getBusCount(kAudio, dir);
    for (int32 i = 0; i < count; ++i) {
        BusInfo info{};
        if (component_->getBusInfo(kAudio, dir, i, info) == kResultOk) buses.push_back(info);
    }
    return buses;
}

tresult PlugIn::arrange(SpeakerArrangement in, SpeakerArrangement out) {
    // Further buses (a side chain) keep what they hold, as hosts leave them.
    std::vector<SpeakerArrangement> ins, outs;
    for (int32 b = 0, n = component_->getBusCount(kAudio, kInput); b < n; ++b)
        ins.push_back(b == 0 ? in : arrangement(kInput, b));
    for (int32 b = 0, n = component_->getBusCount(kAudio, kOutput); b < n; ++b)
        outs.push_back(b == 0 ? out : arrangement(kOutput, b));
    return processor_->setBusArrangements(ins.data(), static_cast<int32>(ins.size()), outs.data(),
                                          static_cast<int32>(outs.size()));
}

SpeakerArrangement PlugIn::arrangement(BusDirection dir, int32 index) {
    SpeakerArrangement a = SpeakerArr::kEmpty;
    if (processor_->getBusArrangement(dir, index, a) != kResultOk) return SpeakerArr::kEmpty;
    return a;
}

bool PlugIn::start(double rate, int32 maxBlock, int32 mode, std::string& error) {
    ProcessSetup setup{mode, kSample32, maxBlock, rate};
    if (processor_->setupProcessing(setup) != kResultOk) {
        error = "setupProcessing refused";
        return false;
    }
    mode_ = mode;
    maxBlock_ = maxBlock;
    silence_.assign(static_cast<size_t>(maxBlock), 0.0f);
    scratch_.assign(static_cast<size_t>(maxBlock), 0.0f);
    inputBuses_ = std::min(component_->getBusCount(kAudio, kInput), kMaxBuses);
    outputBuses_ = std::min(component_->getBusCount(kAudio, kOutput), kMaxBuses);
    for (BusDirection dir : {kInput, kOutput}) {
        const int32 buses = dir == kInput ? inputBuses_ : outputBuses_;
        for (int32 b = 0; b < buses; ++b) {
            AudioBusBuffers& bus = (dir == kInput ? inputs_ : outputs_)[static_cast<size_t>(b)];
            auto& channels =
                (dir == kInput ? inputChannels_ : outputChannels_)[static_cast<size_t>(b)];
            bus.numChannels = std::min(channelCount(arrangement(dir, b)), kMaxChannels);
            bus.silenceFlags = 0;
            channels.fill(dir == kInput ? silence_.data() : scratch_.data());
            bus.channelBuffers32 = channels.data();
            if (b == 0 && component_->activateBus(kAudio, dir, 0, 1) != kResultOk) {
                error = "activateBus refused for the main bus";
                return false;
            }
        }
    }
    if (component_->setActive(1) != kResultOk) {
        error = "setActive(true) refused";
        return false;
    }
    active_ = true;
    if (processor_->setProcessing(1) != kResultOk) {
        error = "setProcessing(true) refused";
        return false;
    }
    processing_ = true;
    return true;
}

void PlugIn::stop() {
    if (processing_) processor_->setProcessing(0);
    processing_ = false;
    if (active_) component_->setActive(0);
    active_ = false;
}

tresult PlugIn::process(const float* const* in, float* const* out, int32 frames) {
    if (frames > maxBlock_) return kInvalidArgument;
    ProcessData data{};
    data.processMode = mode_;
    data.symbolicSampleSize = kSample32;
    data.numSamples = frames;
    data.numInputs = inputBuses_;
    data.numOutputs = outputBuses_;
    if (inputBuses_ > 0)
        for (int32 c = 0; c < inputs_[0].numChannels; ++c)
            inputChannels_[0][static_cast<size_t>(c)] = const_cast<float*>(in[c]);
    if (outputBuses_ > 0)
        for (int32 c = 0; c < outputs_[0].numChannels; ++c)
            outputChannels_[0][static_cast<size_t>(c)] = out[c];
    data.inputs = inputs_.data();
    data.outputs = outputs_.data();
    data.inputParameterChanges = &inputChanges_;
    data.outputParameterChanges = &outputChanges_;
    data.inputEvents = &inputEvents_;
    data.outputEvents = &outputEvents_;
    data.processContext = nullptr;
    outputChanges_.clear();
    const tresult r = processor_->process(data);
    inputChanges_.clear();
    return r;
}

std::vector<ParameterInfo> PlugIn::parameters() {
    std::vector<ParameterInfo> list;
    const int32 count = controller_->getParameterCount();
    for (int32 i = 0; i < count; ++i) {
        ParameterInfo info{};
        if (controller_->getParameterInfo(i, info) == kResultOk) list.push_back(info);
    }
    return list;
}

std::string PlugIn::valueText(ParamID id, ParamValue value) {
    String128 text = {};
    if (controller_->getParamStringByValue(id, value, text) != kResultOk) return {};
    return narrow(text, 128);
}

tresult PlugIn::valueFromText(ParamID id, const std::string& text, ParamValue& value) {
    std::u16string wide = widen(text);
    return controller_->getParamValueByString(id, wide.data(), value);
}

bool PlugIn::saveState(std::string& bytes) {
    MemoryStream state;
    if (component_->getState(&state) != kResultOk) return false;
    bytes = state.bytes();
    return true;
}

tresult PlugIn::loadState(const std::string& bytes, int32 chunk) {
    MemoryStream state(bytes, chunk);
    const tresult r = component_->setState(&state);
    if (r != kResultOk) return r;
    MemoryStream again(bytes, chunk);
    const tresult c = controller_->setComponentState(&again);
    return c == kNotImplemented ? kResultOk : c;
}

} // namespace zk::vst3::test
