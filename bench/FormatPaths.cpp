#include "FormatPaths.h"

#include "FloatFormat.h"
#include "Ports.h"

#include <zkplatform/AudioUnitHost.h>

#include <dlfcn.h>
#include <lv2/core/lv2.h>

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
            ok = ok && AudioUnitSetParameter(unit_, id, kAudioUnitScope_Global, 0, kKnobs[id],
                                             0) == noErr;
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
    static OSStatus supply(void* refCon, AudioUnitRenderActionFlags*, const AudioTimeStamp*,
                           UInt32, UInt32 frames, AudioBufferList* io) {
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
        const auto entry = binary_ != nullptr ? reinterpret_cast<LV2_Descriptor_Function>(
                                                    dlsym(binary_, "lv2_descriptor"))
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

} // namespace

std::vector<std::unique_ptr<FormatPath>> formatPaths() {
    std::vector<std::unique_ptr<FormatPath>> paths;
    paths.push_back(std::make_unique<ComponentPath>());
    paths.push_back(std::make_unique<Lv2Path>());
    return paths;
}

} // namespace zk::bench
