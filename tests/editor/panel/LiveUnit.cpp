/*
 * Opens a bundle, creates one audio unit from it and lets tests set, render and listen to it. The
 * constructor registers a listener whose callback appends to `events_`, and `takeEvents` hands
 * that list over and empties it. A failure to open is kept as text rather than thrown, so a
 * fixture has to look at `failure()` before using the unit. `initialize` must succeed before
 * `render`, which then pulls its input from `silence`.
 */
#include "LiveUnit.h"

#include "FloatFormat.h"
#include "TempFolder.h"

#include <cstdlib>
#include <ostream>

namespace zk::ui::test {
namespace {

// The user's defaults of this test program live in a temporary folder, never in the home of
// whoever runs the tests (the controller reads and writes its saved scale there).
class ConfigHome : public ::testing::Environment {
public:
    // `dir_` is constructed before this body runs, so its path is there to use. The last argument
    // replaces a value already set in the environment.
    ConfigHome() { setenv("XDG_CONFIG_HOME", dir_.path().c_str(), 1); }

private:
    zk::test::TempFolder dir_;
};
// Registered while statics are made, so it is in place before any test touches the defaults.
::testing::Environment* const configHome = ::testing::AddGlobalTestEnvironment(new ConfigHome);

} // namespace

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// `HostEvent`.
void PrintTo(const HostEvent& e, std::ostream* os) {
    // Indexed by the event type; larger types are printed as "property" instead of reading past
    // the table.
    static const char* const kNames[] = {"value", "begin", "end", "property"};
    *os << kNames[e.type < 4 ? e.type : 3] << "(" << e.param;
    if (e.type == kAudioUnitEvent_ParameterValueChange) *os << ", " << e.value;
    *os << ")";
}

// The buffer holds two channels of 512 samples, one after the other.
LiveUnit::LiveUnit() : buffer_(2 * 512) {
#ifndef ZK_HAVE_REAL_BUNDLE
    failure_ = "the TolvaLite bundle is not part of this build";
    return;
#endif
    if (ZKBundleOpen(ZK_BUNDLE_DIR, &bundle_) != noErr) {
        failure_ = std::string("cannot open the bundle: ") + ZKBundleLastError();
        return;
    }
    if (AudioComponentInstanceNew(bundle_, &unit_) != noErr) {
        failure_ = "cannot open an instance";
        return;
    }
    AUEventListenerCreate(&LiveUnit::heard, this, nullptr, nullptr, 0, 0, &listener_);
    // Only parameters 0 to 4 are listened to. A test on a higher one would record nothing until
    // this limit is raised.
    for (AudioUnitParameterID p = 0; p < 5; ++p)
        for (AudioUnitEventType type :
             {kAudioUnitEvent_ParameterValueChange, kAudioUnitEvent_BeginParameterChangeGesture,
              kAudioUnitEvent_EndParameterChangeGesture}) {
            AudioUnitEvent e{};
            e.mEventType = type;
            e.mArgument.mParameter = {unit_, p, kAudioUnitScope_Global, 0};
            AUEventListenerAddEventType(listener_, nullptr, &e);
        }
}

// Undoes the setup in reverse. The listener goes first because it holds `this`, and each step is
// guarded because the constructor may have stopped halfway.
LiveUnit::~LiveUnit() {
    if (listener_) AUListenerDispose(listener_);
    if (initialized_) AudioUnitUninitialize(unit_);
    if (unit_) AudioComponentInstanceDispose(unit_);
    if (bundle_) ZKBundleClose(bundle_);
}

void LiveUnit::set(AudioUnitParameterID id, float value) {
    EXPECT_EQ(AudioUnitSetParameter(unit_, id, kAudioUnitScope_Global, 0, value, 0), noErr);
}

// Uses EXPECT because a fatal assertion cannot return a value; after a failure the result is 0.
float LiveUnit::get(AudioUnitParameterID id) const {
    AudioUnitParameterValue v = 0;
    EXPECT_EQ(AudioUnitGetParameter(unit_, id, kAudioUnitScope_Global, 0, &v), noErr);
    return v;
}

// The formats are set before the unit is initialised. `initialized_` turns true only at the end,
// so the destructor does not undo an initialisation that failed.
void LiveUnit::initialize() {
    const AudioStreamBasicDescription format = floatFormat(48000, 2);
    for (AudioUnitScope scope : {kAudioUnitScope_Input, kAudioUnitScope_Output})
        ASSERT_EQ(AudioUnitSetProperty(unit_, kAudioUnitProperty_StreamFormat, scope, 0, &format,
                                       sizeof format),
                  noErr);
    const AURenderCallbackStruct input{&LiveUnit::silence, this};
    ASSERT_EQ(AudioUnitSetProperty(unit_, kAudioUnitProperty_SetRenderCallback,
                                   kAudioUnitScope_Input, 0, &input, sizeof input),
              noErr);
    ASSERT_EQ(AudioUnitInitialize(unit_), noErr);
    initialized_ = true;
}

void LiveUnit::render() {
    // `AudioBufferList` has room for one buffer, so space for the second channel is added.
    alignas(16) unsigned char bytes[sizeof(AudioBufferList) + sizeof(AudioBuffer)];
    auto* list = reinterpret_cast<AudioBufferList*>(bytes);
    list->mNumberBuffers = 2;
    AudioBuffer* buffers = list->mBuffers;
    for (UInt32 c = 0; c < 2; ++c)
        buffers[c] = AudioBuffer{1, 512 * 4, buffer_.data() + c * 512};
    AudioTimeStamp ts{};
    ts.mSampleTime = sampleTime_;
    ts.mFlags = kAudioTimeStampSampleTimeValid;
    AudioUnitRenderActionFlags flags = 0;
    ASSERT_EQ(AudioUnitRender(unit_, &flags, &ts, 0, 512, list), noErr);
    // Advances only after a successful render, so successive blocks follow on without a gap.
    sampleTime_ += 512;
}

void LiveUnit::setBypass(bool on) {
    const UInt32 value = on ? 1 : 0;
    ASSERT_EQ(AudioUnitSetProperty(unit_, kAudioUnitProperty_BypassEffect, kAudioUnitScope_Global,
                                   0, &value, sizeof value),
              noErr);
}

std::vector<HostEvent> LiveUnit::takeEvents() {
    std::vector<HostEvent> out;
    out.swap(events_);
    return out;
}

void LiveUnit::heard(void* self, void*, const AudioUnitEvent* event, UInt64, Float32 value) {
    static_cast<LiveUnit*>(self)->events_.push_back(
        {event->mEventType, event->mArgument.mParameter.mParameterID, value});
}

OSStatus LiveUnit::silence(void* self, AudioUnitRenderActionFlags*, const AudioTimeStamp*, UInt32,
                           UInt32 frames, AudioBufferList* list) {
    auto& zeros = static_cast<LiveUnit*>(self)->zeros_;
    // `zeros_` holds 512 samples, so a longer request is refused instead of read beyond its end.
    if (frames > zeros.size()) return paramErr;
    for (UInt32 c = 0; c < list->mNumberBuffers; ++c) {
        AudioBuffer& b = list->mBuffers[c];
        if (b.mData == nullptr)
            b.mData = zeros.data(); // the unit reads, never writes, its input
        else
            for (UInt32 i = 0; i < frames; ++i)
                static_cast<float*>(b.mData)[i] = 0;
        b.mDataByteSize = frames * 4;
    }
    return noErr;
}

} // namespace zk::ui::test
