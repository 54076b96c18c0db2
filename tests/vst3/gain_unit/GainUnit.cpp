// A VST3 test plug-in written on our own interface declarations: one object that is component,
// processor and controller at once (the other shape from zam-plugins', whose two halves are
// connected objects), with one gain parameter applied from the frame its point names, so the
// test host's single-object path and its sample offsets can be proven. Mono or stereo, 32-bit.
#include "abi/Component.h"
#include "abi/Controller.h"
#include "abi/Factory.h"
#include "abi/HostApplication.h"
#include "abi/ParameterChanges.h"
#include "abi/Processor.h"
#include "abi/Stream.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace zk::vst3::gain {
namespace {

constexpr Uid kClassId{0x5A4B5447, 0x61696E55, 0x6E697454, 0x65737431};
constexpr ParamID kGain = 0;                     // plain 0 .. 2, normalised: plain / 2
constexpr char kMagic[4] = {'Z', 'K', 'G', 'U'}; // state: these, then the normalised gain

template <size_t N> void copyText(char16 (&to)[N], const char* from) {
    size_t i = 0;
    for (; i + 1 < N && from[i] != 0; ++i)
        to[i] = static_cast<char16>(from[i]);
    to[i] = 0;
}

// Reads exactly `size` bytes, through as many reads as the stream needs.
bool readAll(IBStream* s, void* to, int32 size) {
    for (int32 done = 0; done < size;) {
        int32 got = 0;
        if (s->read(static_cast<char*>(to) + done, size - done, &got) != kResultOk || got <= 0)
            return false;
        done += got;
    }
    return true;
}

class GainUnit final : public IComponent, public IAudioProcessor, public IEditController {
public:
    // FUnknown, one for all three interfaces.
    tresult queryInterface(const TUID id, void** obj) noexcept override {
        if (obj == nullptr) return kInvalidArgument;
        *obj = nullptr;
        if (sameUid(id, FUnknown::kIid) || sameUid(id, IPluginBase::kIid) ||
            sameUid(id, IComponent::kIid))
            *obj = static_cast<IComponent*>(this);
        else if (sameUid(id, IAudioProcessor::kIid))
            *obj = static_cast<IAudioProcessor*>(this);
        else if (sameUid(id, IEditController::kIid))
            *obj = static_cast<IEditController*>(this);
        if (*obj == nullptr) return kNoInterface;
        addRef();
        return kResultOk;
    }
    uint32 addRef() noexcept override { return ++refs_; }
    uint32 release() noexcept override {
        const uint32 left = --refs_;
        if (left == 0) delete this;
        return left;
    }

    // IPluginBase: the one object is initialised and terminated once, whichever face is used.
    tresult initialize(FUnknown* context) noexcept override {
        if (host_ != nullptr) return kResultFalse;
        void* h = nullptr;
        if (context == nullptr || context->queryInterface(IHostApplication::kIid, &h) != kResultOk)
            return kInvalidArgument;
        host_ = static_cast<IHostApplication*>(h);
        return kResultOk;
    }
    tresult terminate() noexcept override {
        setComponentHandler(nullptr);
        if (host_ != nullptr) host_->release();
        host_ = nullptr;
        return kResultOk;
    }

    // IComponent
    tresult getControllerClassId(TUID classId) noexcept override {
        std::memset(classId, 0, sizeof(TUID)); // itself: no other class
        return kNotImplemented;
    }
    tresult setIoMode(IoMode) noexcept override { return kResultOk; }
    int32 getBusCount(MediaType type, BusDirection) noexcept override {
        return type == kAudio ? 1 : 0;
    }
    tresult getBusInfo(MediaType type, BusDirection dir, int32 index,
                       BusInfo& bus) noexcept override {
        if (type != kAudio || index != 0) return kInvalidArgument;
        bus = BusInfo{};
        bus.mediaType = kAudio;
        bus.direction = dir;
        bus.channelCount = channelCount(arrangement_);
        copyText(bus.name, dir == kInput ? "Input" : "Output");
        bus.busType = kMain;
        bus.flags = BusInfo::kDefaultActive;
        return kResultOk;
    }
    tresult getRoutingInfo(RoutingInfo&, RoutingInfo&) noexcept override { return kNotImplemented; }
    tresult activateBus(MediaType type, BusDirection, int32 index, TBool) noexcept override {
        return type == kAudio && index == 0 ? kResultOk : kInvalidArgument;
    }
    tresult setActive(TBool state) noexcept override {
        active_ = state != 0;
        return kResultOk;
    }
    tresult setState(IBStream* state) noexcept override { return readState(state, true); }
    tresult getState(IBStream* state) noexcept override {
        if (state == nullptr) return kInvalidArgument;
        double g = gain_.load();
        int32 n = 0;
        if (state->write(const_cast<char*>(kMagic), 4, &n) != kResultOk || n != 4 ||
            state->write(&g, sizeof g, &n) != kResultOk || n != int32(sizeof g))
            return kInternalError;
        return kResultOk;
    }

    // IAudioProcessor
    tresult setBusArrangements(SpeakerArrangement* inputs, int32 numIns,
                               SpeakerArrangement* outputs, int32 numOuts) noexcept override {
        if (active_ || numIns != 1 || numOuts != 1 || inputs == nullptr || outputs == nullptr ||
            inputs[0] != outputs[0] ||
            (inputs[0] != SpeakerArr::kMono && inputs[0] != SpeakerArr::kStereo))
            return kResultFalse;
        arrangement_ = inputs[0];
        return kResultTrue;
    }
    tresult getBusArrangement(BusDirection, int32 index,
                              SpeakerArrangement& arr) noexcept override {
        if (index != 0) return kInvalidArgument;
        arr = arrangement_;
        return kResultOk;
    }
    tresult canProcessSampleSize(int32 size) noexcept override {
        return size == kSample32 ? kResultTrue : kResultFalse;
    }
    uint32 getLatencySamples() noexcept override { return 0; }
    tresult setupProcessing(ProcessSetup& setup) noexcept override {
        return !active_ && setup.symbolicSampleSize == kSample32 && setup.maxSamplesPerBlock > 0
                   ? kResultOk
                   : kResultFalse;
    }
    tresult setProcessing(TBool) noexcept override { return active_ ? kResultOk : kResultFalse; }
    // Each point of the gain's queue holds from its own frame.
    tresult process(ProcessData& data) noexcept override {
        if (!active_ || data.symbolicSampleSize != kSample32) return kResultFalse;
        IParamValueQueue* queue = nullptr;
        if (IParameterChanges* changes = data.inputParameterChanges)
            for (int32 i = 0; i < changes->getParameterCount(); ++i)
                if (IParamValueQueue* q = changes->getParameterData(i);
                    q != nullptr && q->getParameterId() == kGain)
                    queue = q;
        if (data.numSamples <= 0 || data.numInputs < 1 || data.numOutputs < 1) return kResultOk;
        const AudioBusBuffers& in = data.inputs[0];
        const AudioBusBuffers& out = data.outputs[0];
        const int32 channels = std::min(in.numChannels, out.numChannels);
        int32 point = 0, points = queue != nullptr ? queue->getPointCount() : 0;
        double g = gain_.load();
        for (int32 i = 0; i < data.numSamples; ++i) {
            int32 at = 0;
            ParamValue v = 0;
            while (point < points && queue->getPoint(point, at, v) == kResultOk && at <= i) {
                g = v;
                ++point;
            }
            for (int32 c = 0; c < channels; ++c)
                out.channelBuffers32[c][i] =
                    in.channelBuffers32[c][i] * static_cast<float>(2.0 * g);
        }
        gain_.store(g);
        return kResultOk;
    }
    uint32 getTailSamples() noexcept override { return kNoTail; }

    // IEditController
    tresult setComponentState(IBStream* state) noexcept override { return readState(state, false); }
    // setState and getState have the same signature in IComponent and IEditController, so one
    // object has one of each for both: a host saving the controller's state gets the
    // processor's, and gives it back the same way.
    int32 getParameterCount() noexcept override { return 1; }
    tresult getParameterInfo(int32 index, ParameterInfo& info) noexcept override {
        if (index != 0) return kInvalidArgument;
        info = ParameterInfo{};
        info.id = kGain;
        copyText(info.title, "Gain");
        copyText(info.shortTitle, "Gain");
        copyText(info.units, "x");
        info.defaultNormalizedValue = 0.5;
        info.flags = ParameterInfo::kCanAutomate;
        return kResultOk;
    }
    tresult getParamStringByValue(ParamID id, ParamValue value,
                                  String128 string) noexcept override {
        if (id != kGain || !(value >= 0 && value <= 1) || string == nullptr)
            return kInvalidArgument;
        char text[32];
        std::snprintf(text, sizeof text, "%.3f", 2.0 * value);
        for (size_t i = 0; i < sizeof text; ++i) {
            string[i] = static_cast<char16>(text[i]);
            if (text[i] == 0) break;
        }
        return kResultOk;
    }
    tresult getParamValueByString(ParamID id, TChar* string, ParamValue& value) noexcept override {
        if (id != kGain || string == nullptr) return kInvalidArgument;
        char text[32] = {};
        for (size_t i = 0; i + 1 < sizeof text && string[i] != 0; ++i)
            text[i] = string[i] < 0x80 ? static_cast<char>(string[i]) : '?';
        char* end = nullptr;
        const double plain = std::strtod(text, &end);
        if (end == text || !(plain >= 0 && plain <= 2)) return kResultFalse;
        value = plain / 2.0;
        return kResultOk;
    }
    ParamValue normalizedParamToPlain(ParamID, ParamValue value) noexcept override {
        return 2.0 * value;
    }
    ParamValue plainParamToNormalized(ParamID, ParamValue plain) noexcept override {
        return plain / 2.0;
    }
    ParamValue getParamNormalized(ParamID id) noexcept override {
        return id == kGain ? shown_ : 0.0;
    }
    tresult setParamNormalized(ParamID id, ParamValue value) noexcept override {
        if (id != kGain || !(value >= 0 && value <= 1)) return kInvalidArgument;
        shown_ = value;
        return kResultOk;
    }
    tresult setComponentHandler(IComponentHandler* handler) noexcept override {
        if (handler != nullptr) handler->addRef();
        if (handler_ != nullptr) handler_->release();
        handler_ = handler;
        return kResultOk;
    }
    IPlugView* createView(FIDString) noexcept override { return nullptr; }

private:
    ~GainUnit() { terminate(); }

    // The state GetState writes: into the processor's gain, or the controller's shown value.
    tresult readState(IBStream* state, bool processor) noexcept {
        if (state == nullptr) return kInvalidArgument;
        char magic[4];
        double g = 0;
        if (!readAll(state, magic, 4) || std::memcmp(magic, kMagic, 4) != 0 ||
            !readAll(state, &g, sizeof g) || !(g >= 0 && g <= 1))
            return kResultFalse;
        if (processor) {
            gain_.store(g);
            if (handler_ != nullptr) handler_->restartComponent(kParamValuesChanged);
        } else {
            shown_ = g;
        }
        return kResultOk;
    }

    std::atomic<uint32> refs_{1};
    IHostApplication* host_ = nullptr;
    IComponentHandler* handler_ = nullptr;
    SpeakerArrangement arrangement_ = SpeakerArr::kStereo;
    bool active_ = false;
    std::atomic<double> gain_{0.5}; // the processor's, normalised
    double shown_ = 0.5;            // the controller's
};

class Factory final : public IPluginFactory {
public:
    tresult queryInterface(const TUID id, void** obj) noexcept override {
        if (obj == nullptr) return kInvalidArgument;
        *obj = sameUid(id, FUnknown::kIid) || sameUid(id, IPluginFactory::kIid) ? this : nullptr;
        return *obj != nullptr ? kResultOk : kNoInterface; // static: nothing to count
    }
    uint32 addRef() noexcept override { return 1; }
    uint32 release() noexcept override { return 1; }
    tresult getFactoryInfo(PFactoryInfo* info) noexcept override {
        if (info == nullptr) return kInvalidArgument;
        *info = PFactoryInfo{};
        std::strcpy(info->vendor, "TolvaLite tests");
        info->flags = PFactoryInfo::kUnicode;
        return kResultOk;
    }
    int32 countClasses() noexcept override { return 1; }
    tresult getClassInfo(int32 index, PClassInfo* info) noexcept override {
        if (index != 0 || info == nullptr) return kInvalidArgument;
        *info = PClassInfo{};
        std::memcpy(info->cid, kClassId.bytes, sizeof(TUID));
        info->cardinality = PClassInfo::kManyInstances;
        std::strcpy(info->category, kVstAudioEffectClass);
        std::strcpy(info->name, "GainUnit");
        return kResultOk;
    }
    tresult createInstance(FIDString cid, FIDString iid, void** obj) noexcept override {
        if (obj == nullptr) return kInvalidArgument;
        *obj = nullptr;
        if (!sameUid(cid, kClassId)) return kNoInterface;
        auto* unit = new (std::nothrow) GainUnit;
        if (unit == nullptr) return kOutOfMemory;
        const tresult r = static_cast<IComponent*>(unit)->queryInterface(iid, obj);
        static_cast<IComponent*>(unit)->release();
        return r;
    }
};

Factory factory;

} // namespace
} // namespace zk::vst3::gain

extern "C" {
__attribute__((visibility("default"))) zk::vst3::IPluginFactory* GetPluginFactory() {
    return &zk::vst3::gain::factory;
}
__attribute__((visibility("default"))) bool ModuleEntry(void*) {
    return true;
}
__attribute__((visibility("default"))) bool ModuleExit() {
    return true;
}
}
