#include "validate/Harness.h"

#include <cmath>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <numbers>
#include <unistd.h>

namespace zk::validate {

Unit::Unit(ZKBundleRef bundle) {
    status_ = AudioComponentInstanceNew(bundle, &unit_);
}

Unit::~Unit() {
    if (unit_) AudioComponentInstanceDispose(unit_);
}

OSStatus Unit::setFormat(AudioUnitScope scope, const AudioStreamBasicDescription& format) {
    return AudioUnitSetProperty(unit_, kAudioUnitProperty_StreamFormat, scope, 0, &format,
                                sizeof format);
}

OSStatus Unit::prepare(double rate, UInt32 channels) {
    const auto format = floatFormat(rate, channels);
    if (OSStatus s = setFormat(kAudioUnitScope_Input, format)) return s;
    if (OSStatus s = setFormat(kAudioUnitScope_Output, format)) return s;
    return AudioUnitInitialize(unit_);
}

OSStatus Unit::getParameter(AudioUnitParameterID id, float& value) const {
    return AudioUnitGetParameter(unit_, id, kAudioUnitScope_Global, 0, &value);
}

OSStatus Unit::renderStatus(UInt32& count, UInt32& bypass) const {
    UInt32 words[2] = {};
    UInt32 size = sizeof words;
    const OSStatus s =
        AudioUnitGetProperty(unit_, kRenderStatusProperty, kAudioUnitScope_Global, 0, words, &size);
    count = words[0];
    bypass = words[1];
    return s != noErr ? s : (size == sizeof words ? noErr : kAudioUnitErr_InvalidPropertyValue);
}

namespace {

// The first word at `ref`, read by the kernel (through a pipe) so that an unreadable address
// gives an error rather than a fault. False when it cannot be read.
bool firstWord(CFTypeRef ref, const void*& word) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return false;
    const bool read = ::write(fds[1], ref, sizeof word) == ssize_t(sizeof word) &&
                      ::read(fds[0], &word, sizeof word) == ssize_t(sizeof word);
    close(fds[0]);
    close(fds[1]);
    return read;
}

} // namespace

bool isObjectOfType(CFTypeRef ref, CFTypeID type) {
    if (ref == nullptr) return false;
    // Every object of the platform's CoreFoundation subset starts with a pointer into the
    // platform library (its type's table); a C string or a stray pointer does not.
    const void* word = nullptr;
    Dl_info object{}, platform{};
    if (!firstWord(ref, word) || dladdr(word, &object) == 0 ||
        dladdr(reinterpret_cast<const void*>(&CFGetTypeID), &platform) == 0 ||
        object.dli_fbase != platform.dli_fbase)
        return false;
    return CFGetTypeID(ref) == type;
}

bool readString(CFTypeRef ref, std::string& text) {
    char buffer[256];
    if (!isObjectOfType(ref, CFStringGetTypeID()) ||
        !CFStringGetCString(static_cast<CFStringRef>(ref), buffer, sizeof buffer,
                            kCFStringEncodingUTF8))
        return false;
    text = buffer;
    return true;
}

std::string stringText(CFTypeRef ref) {
    std::string text;
    if (readString(ref, text)) return "\"" + text + "\"";
    if (ref == nullptr) return "<none>";
    return isObjectOfType(ref, CFStringGetTypeID()) ? "<unreadable>" : "<not a string object>";
}

Renderer::Renderer(AudioUnit unit, UInt32 channels, UInt32 maxFrames, double rate)
    : unit_(unit), channels_(channels), rate_(rate) {
    for (auto& v : out_)
        v.assign(maxFrames, 0.f);
    for (auto& v : fed_)
        v.assign(maxFrames, 0.f);
}

OSStatus Renderer::attachInput() {
    AURenderCallbackStruct callback{supply, this};
    return AudioUnitSetProperty(unit_, kAudioUnitProperty_SetRenderCallback, kAudioUnitScope_Input,
                                0, &callback, sizeof callback);
}

void Renderer::setSignal(Signal signal, float amplitude, double hz) {
    signal_ = signal;
    amplitude_ = amplitude;
    hz_ = hz;
}

OSStatus Renderer::supply(void* self, AudioUnitRenderActionFlags*, const AudioTimeStamp*, UInt32,
                          UInt32 frames, AudioBufferList* data) {
    auto& r = *static_cast<Renderer*>(self);
    ++r.inputCalls_;
    if (!data || frames > r.fed_[0].size()) return paramErr;
    // One signal for all channels, the same phase everywhere.
    const double step = 2 * std::numbers::pi * r.hz_ / r.rate_;
    for (UInt32 k = 0; k < frames; ++k) {
        const float v = r.signal_ == Signal::Sine
                            ? r.amplitude_ * static_cast<float>(std::sin(r.phase_ + step * k))
                            : 0.f;
        for (UInt32 c = 0; c < kMaxChannels; ++c)
            r.fed_[c][k] = v;
    }
    r.phase_ = std::fmod(r.phase_ + step * frames, 2 * std::numbers::pi);
    for (UInt32 b = 0; b < data->mNumberBuffers; ++b) {
        AudioBuffer& buffer = buffersOf(*data)[b];
        if (!buffer.mData) return paramErr;
        std::memcpy(buffer.mData, r.fed_[0].data(), frames * sizeof(float));
    }
    return noErr;
}

OSStatus Renderer::render(UInt32 frames, AudioUnitRenderActionFlags* flags, UInt32 bus,
                          bool nullData, UInt32 bufferCount) {
    const UInt32 buffers = bufferCount ? bufferCount : channels_;
    list_.list.mNumberBuffers = buffers;
    for (UInt32 c = 0; c < buffers && c < kMaxChannels; ++c) {
        auto& b = buffersOf(list_.list)[c];
        b.mNumberChannels = 1;
        b.mDataByteSize = frames * 4;
        b.mData = nullData ? nullptr : out_[c].data();
    }
    AudioTimeStamp ts{};
    ts.mSampleTime = sampleTime_;
    ts.mFlags = kAudioTimeStampSampleTimeValid;
    sampleTime_ += frames;
    return AudioUnitRender(unit_, flags, &ts, bus, frames, &list_.list);
}

const float* Renderer::output(UInt32 channel) const {
    return static_cast<const float*>(buffersOf(list_.list)[channel].mData);
}

} // namespace zk::validate
