#include "FormatPaths.h"

#include "FloatFormat.h"
#include "Ports.h"

#include <zkplatform/AudioUnitHost.h>

#include "abi/Component.h"
#include "abi/Factory.h"
#include "abi/ParameterChanges.h"
#include "abi/Processor.h"

#include <dlfcn.h>
#include <lv2/core/lv2.h>
#ifdef ZK_CLAP_FILE
#include "abi/Clap.h"
#endif

#include <array>
#include <cstring>

namespace zk::bench {
namespace {

constexpr float kKnobs[4] = {4, 3, 3, 4};

class ComponentPath final : public FormatPath {
public:
    ~ComponentPath() override {
        if (unit_ != nullptr) {
            AudioUnitUninitialize(unit_);
            AudioComponentInstanceDispose(unit_);
        }
        if (bundle_ != nullptr) ZKBundleClose(bundle_);
    }
    std::string name() const override { return "component"; }
    bool open(uint32_t channels, uint32_t block, double rate) override {
        channels_ = channels;
        if (ZKBundleOpen(ZK_BUNDLE_DIR, &bundle_) != noErr) return false;
        if (AudioComponentInstanceNew(bundle_, &unit_) != noErr) return false;
        const AudioStreamBasicDescription f = floatFormat(rate, channels);
        const AURenderCallbackStruct source{&supply, this};
        bool ok = AudioUnitSetProperty(unit_, kAudioUnitProperty_StreamFormat,
                                       kAudioUnitScope_Input, 0, &f, sizeof f) == noErr &&
                  AudioUnitSetProperty(unit_, kAudioUnitProperty_StreamFormat,
                                       kAudioUnitScope_Output, 0, &f, sizeof f) == noErr &&
                  AudioUnitSetProperty(unit_, kAudioUnitProperty_MaximumFramesPerSlice,
                                       kAudioUnitScope_Global, 0, &block, sizeof block) == noErr &&
                  AudioUnitSetProperty(unit_, kAudioUnitProperty_SetRenderCallback,
                                       kAudioUnitScope_Input, 0, &source, sizeof source) == noErr;
        for (UInt32 id = 0; id < 4; ++id)
            ok = ok && AudioUnitSetParameter(unit_, id, kAudioUnitScope_Global, 0, kKnobs[id], 0) ==
                           noErr;
        return ok && AudioUnitInitialize(unit_) == noErr;
    }
    void render(const float* const* in, float* const* out, uint32_t frames) override {
        pending_[0] = in[0];
        pending_[1] = in[1];
        struct {
            AudioBufferList list;
            AudioBuffer extra;
        } buffers{};
        buffers.list.mNumberBuffers = channels_;
        AudioBuffer* b = buffers.list.mBuffers;
        for (uint32_t c = 0; c < channels_; ++c)
            b[c] = {1, frames * 4, out[c]};
        AudioTimeStamp stamp{};
        stamp.mSampleTime = time_;
        stamp.mFlags = kAudioTimeStampSampleTimeValid;
        AudioUnitRenderActionFlags flags = 0;
        AudioUnitRender(unit_, &flags, &stamp, 0, frames, &buffers.list);
        time_ += frames;
    }

private:
    static OSStatus supply(void* refCon, AudioUnitRenderActionFlags*, const AudioTimeStamp*, UInt32,
                           UInt32 frames, AudioBufferList* io) {
        auto* self = static_cast<ComponentPath*>(refCon);
        AudioBuffer* b = io->mBuffers;
        for (UInt32 c = 0; c < io->mNumberBuffers; ++c)
            std::memcpy(b[c].mData, self->pending_[c], frames * sizeof(float));
        return noErr;
    }

    ZKBundleRef bundle_ = nullptr;
    AudioComponentInstance unit_ = nullptr;
    uint32_t channels_ = 2;
    const float* pending_[2]{};
    Float64 time_ = 0;
};

class Lv2Path final : public FormatPath {
public:
    ~Lv2Path() override {
        if (handle_ != nullptr) {
            d_->deactivate(handle_);
            d_->cleanup(handle_);
        }
        if (binary_ != nullptr) dlclose(binary_);
    }
    std::string name() const override { return "lv2"; }
    bool open(uint32_t channels, uint32_t, double rate) override {
        binary_ = dlopen(ZK_LV2_DIR "/tolvalite.so", RTLD_NOW | RTLD_LOCAL);
        const auto entry =
            binary_ != nullptr
                ? reinterpret_cast<LV2_Descriptor_Function>(dlsym(binary_, "lv2_descriptor"))
                : nullptr;
        if (entry == nullptr) return false;
        layout_ = &lv2::kLayouts[channels - 1];
        d_ = entry(channels - 1);
        const LV2_Feature* none[] = {nullptr};
        handle_ = d_->instantiate(d_, rate, "", none);
        if (handle_ == nullptr) return false;
        for (uint32_t p = 0; p < 4; ++p)
            controls_[p] = kKnobs[p];
        controls_[lv2::kPortEnabled] = 1;
        for (uint32_t p = 0; p < lv2::kFirstAudioPort; ++p)
            d_->connect_port(handle_, p, &controls_[p]);
        d_->activate(handle_);
        return true;
    }
    void render(const float* const* in, float* const* out, uint32_t frames) override {
        for (uint32_t c = 0; c < layout_->channels; ++c) {
            d_->connect_port(handle_, layout_->audioIn(c), const_cast<float*>(in[c]));
            d_->connect_port(handle_, layout_->audioOut(c), out[c]);
        }
        d_->run(handle_, frames);
    }

private:
    void* binary_ = nullptr;
    const LV2_Descriptor* d_ = nullptr;
    LV2_Handle handle_ = nullptr;
    const lv2::Layout* layout_ = nullptr;
    float controls_[lv2::kFirstAudioPort]{};
};

#ifdef ZK_CLAP_FILE
// The .clap as a CLAP host drives it: the knobs by params.flush before activation, then one
// process() per block with an empty event list in and a list out that takes anything.
class ClapPath final : public FormatPath {
public:
    ~ClapPath() override {
        if (plugin_ != nullptr) {
            plugin_->stop_processing(plugin_);
            plugin_->deactivate(plugin_);
            plugin_->destroy(plugin_);
        }
        if (entry_ != nullptr) entry_->deinit();
        if (binary_ != nullptr) dlclose(binary_);
    }
    std::string name() const override { return "clap"; }
    bool open(uint32_t channels, uint32_t block, double rate) override {
        binary_ = dlopen(ZK_CLAP_FILE, RTLD_NOW | RTLD_LOCAL);
        entry_ = binary_ != nullptr
                     ? static_cast<const clap_plugin_entry_t*>(dlsym(binary_, "clap_entry"))
                     : nullptr;
        if (entry_ == nullptr || !entry_->init(ZK_CLAP_FILE)) return false;
        const auto* factory =
            static_cast<const clap_plugin_factory_t*>(entry_->get_factory(CLAP_PLUGIN_FACTORY_ID));
        host_ = {CLAP_VERSION, this,         "bench",    "",         "",
                 "1.0",        &noExtension, &noRequest, &noRequest, &noRequest};
        plugin_ = factory->create_plugin(factory, &host_,
                                         factory->get_plugin_descriptor(factory, channels - 1)->id);
        if (plugin_ == nullptr || !plugin_->init(plugin_)) return false;
        const auto* params = static_cast<const clap_plugin_params_t*>(
            plugin_->get_extension(plugin_, CLAP_EXT_PARAMS));
        for (clap_id id = 0; id < 4; ++id) {
            knobs_[id].header = {sizeof knobs_[id], 0, CLAP_CORE_EVENT_SPACE_ID,
                                 CLAP_EVENT_PARAM_VALUE, 0};
            knobs_[id].param_id = id;
            knobs_[id].value = kKnobs[id];
        }
        events_ = {this, &knobCount, &knob};
        params->flush(plugin_, &events_, &out_);
        events_ = {this, &none, &knob};
        channels_ = channels;
        return plugin_->activate(plugin_, rate, block, block) && plugin_->start_processing(plugin_);
    }
    void render(const float* const* in, float* const* out, uint32_t frames) override {
        float* inputs[2] = {const_cast<float*>(in[0]), const_cast<float*>(in[1])};
        float* outputs[2] = {out[0], out[1]};
        clap_audio_buffer_t input{inputs, nullptr, channels_, 0, 0};
        clap_audio_buffer_t output{outputs, nullptr, channels_, 0, 0};
        const clap_process_t block{time_, frames, nullptr, &input, &output, 1, 1, &events_, &out_};
        plugin_->process(plugin_, &block);
        time_ += frames;
    }

private:
    static const void* noExtension(const clap_host_t*, const char*) { return nullptr; }
    static void noRequest(const clap_host_t*) {}
    static uint32_t knobCount(const clap_input_events_t*) { return 4; }
    static uint32_t none(const clap_input_events_t*) { return 0; }
    static const clap_event_header_t* knob(const clap_input_events_t* list, uint32_t i) {
        return &static_cast<ClapPath*>(list->ctx)->knobs_[i].header;
    }
    static bool take(const clap_output_events_t*, const clap_event_header_t*) { return true; }

    void* binary_ = nullptr;
    const clap_plugin_entry_t* entry_ = nullptr;
    clap_host_t host_{};
    const clap_plugin_t* plugin_ = nullptr;
    clap_event_param_value_t knobs_[4]{};
    clap_input_events_t events_{};
    clap_output_events_t out_{nullptr, &take};
    uint32_t channels_ = 2;
    int64_t time_ = 0;
};
#endif

// What a VST3 host hands over with each block: parameter changes in (the knobs in the first
// block) and a list for the changes out (the meter). Room for a few queues of a few points,
// fixed: nothing allocates.
class Vst3Changes final : public vst3::IParameterChanges {
public:
    class Queue final : public vst3::IParamValueQueue {
    public:
        vst3::tresult queryInterface(const vst3::TUID, void** obj) noexcept override {
            *obj = nullptr;
            return vst3::kNoInterface;
        }
        vst3::uint32 addRef() noexcept override { return 1; }
        vst3::uint32 release() noexcept override { return 1; }
        vst3::ParamID getParameterId() noexcept override { return id; }
        vst3::int32 getPointCount() noexcept override { return count; }
        vst3::tresult getPoint(vst3::int32 i, vst3::int32& offset,
                               vst3::ParamValue& value) noexcept override {
            if (i < 0 || i >= count) return vst3::kInvalidArgument;
            offset = points[i].first;
            value = points[i].second;
            return vst3::kResultOk;
        }
        vst3::tresult addPoint(vst3::int32 offset, vst3::ParamValue value,
                               vst3::int32& index) noexcept override {
            if (count == static_cast<vst3::int32>(points.size())) return vst3::kResultFalse;
            points[count] = {offset, value};
            index = count++;
            return vst3::kResultOk;
        }
        vst3::ParamID id = 0;
        vst3::int32 count = 0;
        std::array<std::pair<vst3::int32, vst3::ParamValue>, 4> points{};
    };

    vst3::tresult queryInterface(const vst3::TUID, void** obj) noexcept override {
        *obj = nullptr;
        return vst3::kNoInterface;
    }
    vst3::uint32 addRef() noexcept override { return 1; }
    vst3::uint32 release() noexcept override { return 1; }
    vst3::int32 getParameterCount() noexcept override { return count_; }
    vst3::IParamValueQueue* getParameterData(vst3::int32 i) noexcept override {
        return i >= 0 && i < count_ ? &queues_[i] : nullptr;
    }
    vst3::IParamValueQueue* addParameterData(const vst3::ParamID& id,
                                             vst3::int32& index) noexcept override {
        for (vst3::int32 i = 0; i < count_; ++i)
            if (queues_[i].id == id) return &queues_[index = i];
        if (count_ == static_cast<vst3::int32>(queues_.size())) return nullptr;
        queues_[count_] = Queue{};
        queues_[count_].id = id;
        return &queues_[index = count_++];
    }
    void clear() { count_ = 0; }

private:
    vst3::int32 count_ = 0;
    std::array<Queue, 8> queues_{};
};

// The VST3 module as a host drives it: the factory's class for the channel count, one object
// that is component and processor, set up, activated, and a block per process call.
class Vst3Path final : public FormatPath {
public:
    ~Vst3Path() override {
        if (processor_ != nullptr) {
            processor_->setProcessing(0);
            component_->setActive(0);
            processor_->release();
        }
        if (component_ != nullptr) {
            component_->terminate();
            component_->release();
        }
        if (binary_ != nullptr) {
            if (const auto exit =
                    reinterpret_cast<vst3::ModuleExitProc>(dlsym(binary_, vst3::kModuleExitName)))
                exit();
            dlclose(binary_);
        }
    }
    std::string name() const override { return "vst3"; }
    bool open(uint32_t channels, uint32_t block, double rate) override {
        binary_ = dlopen(ZK_VST3_DIR "/Contents/x86_64-linux/TolvaLite.so", RTLD_NOW | RTLD_LOCAL);
        if (binary_ == nullptr) return false;
        const auto entry =
            reinterpret_cast<vst3::ModuleEntryProc>(dlsym(binary_, vst3::kModuleEntryName));
        const auto factoryOf =
            reinterpret_cast<vst3::GetFactoryProc>(dlsym(binary_, vst3::kGetFactoryName));
        if (entry == nullptr || factoryOf == nullptr || !entry(binary_)) return false;
        vst3::IPluginFactory* factory = factoryOf();
        vst3::PClassInfo info{};
        if (factory == nullptr ||
            factory->getClassInfo(static_cast<vst3::int32>(channels - 1), &info) != vst3::kResultOk)
            return false;
        void* made = nullptr;
        if (factory->createInstance(info.cid, vst3::IComponent::kIid, &made) != vst3::kResultOk)
            return false;
        component_ = static_cast<vst3::IComponent*>(made);
        if (component_->initialize(nullptr) != vst3::kResultOk ||
            component_->queryInterface(vst3::IAudioProcessor::kIid, &made) != vst3::kResultOk)
            return false;
        processor_ = static_cast<vst3::IAudioProcessor*>(made);
        vst3::ProcessSetup setup{vst3::kRealtime, vst3::kSample32, static_cast<vst3::int32>(block),
                                 rate};
        if (processor_->setupProcessing(setup) != vst3::kResultOk ||
            component_->setActive(1) != vst3::kResultOk ||
            processor_->setProcessing(1) != vst3::kResultOk)
            return false;
        channels_ = channels;
        // The knobs, normalised over their ranges (BASS and HIGH 0..6, SURROUND 0..5, TUBE 0..8),
        // go in with the first block.
        const double normalized[4] = {4.0 / 6, 3.0 / 6, 3.0 / 5, 4.0 / 8};
        for (vst3::ParamID id = 0; id < 4; ++id) {
            vst3::int32 index = 0, point = 0;
            in_.addParameterData(id, index)->addPoint(0, normalized[id], point);
        }
        return true;
    }
    void render(const float* const* in, float* const* out, uint32_t frames) override {
        vst3::AudioBusBuffers inBus{}, outBus{};
        inBus.numChannels = outBus.numChannels = static_cast<vst3::int32>(channels_);
        inBus.channelBuffers32 = const_cast<float**>(in);
        outBus.channelBuffers32 = const_cast<float**>(out);
        vst3::ProcessData data{};
        data.processMode = vst3::kRealtime;
        data.symbolicSampleSize = vst3::kSample32;
        data.numSamples = static_cast<vst3::int32>(frames);
        data.numInputs = data.numOutputs = 1;
        data.inputs = &inBus;
        data.outputs = &outBus;
        data.inputParameterChanges = &in_;
        data.outputParameterChanges = &out_;
        out_.clear();
        processor_->process(data);
        in_.clear();
    }

private:
    void* binary_ = nullptr;
    vst3::IComponent* component_ = nullptr;
    vst3::IAudioProcessor* processor_ = nullptr;
    uint32_t channels_ = 2;
    Vst3Changes in_, out_;
};

} // namespace

std::vector<std::unique_ptr<FormatPath>> formatPaths() {
    std::vector<std::unique_ptr<FormatPath>> paths;
    paths.push_back(std::make_unique<ComponentPath>());
    paths.push_back(std::make_unique<Lv2Path>());
#ifdef ZK_CLAP_FILE
    paths.push_back(std::make_unique<ClapPath>());
#endif
    paths.push_back(std::make_unique<Vst3Path>());
    return paths;
}

} // namespace zk::bench
