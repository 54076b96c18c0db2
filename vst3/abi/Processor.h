// The audio processor: speaker arrangements, the processing set-up and the block the host
// hands over on each process call.
#pragma once

#include "Unknown.h"

#include <cstddef>

namespace zk::vst3 {

class IParameterChanges;
class IEventList;
struct ProcessContext; // transport and tempo; optional, read by no plug-in of ours

enum SymbolicSampleSizes : int32 { kSample32 = 0, kSample64 = 1 };
enum ProcessModes : int32 { kRealtime = 0, kPrefetch = 1, kOffline = 2 };

inline constexpr uint32 kNoTail = 0;
inline constexpr uint32 kInfiniteTail = 0xFFFFFFFFu;

// Speakers and the two arrangements our plug-ins take.
inline constexpr Speaker kSpeakerL = 1u << 0;
inline constexpr Speaker kSpeakerR = 1u << 1;
inline constexpr Speaker kSpeakerM = 1u << 19; // the one speaker of a mono bus
namespace SpeakerArr {
inline constexpr SpeakerArrangement kEmpty = 0;
inline constexpr SpeakerArrangement kMono = kSpeakerM;
inline constexpr SpeakerArrangement kStereo = kSpeakerL | kSpeakerR;
} // namespace SpeakerArr

// The channels of an arrangement: one per speaker bit.
constexpr int32 channelCount(SpeakerArrangement arrangement) {
    int32 n = 0;
    for (; arrangement != 0; arrangement &= arrangement - 1)
        ++n;
    return n;
}

struct ProcessSetup {
    int32 processMode;        // ProcessModes
    int32 symbolicSampleSize; // SymbolicSampleSizes
    int32 maxSamplesPerBlock;
    SampleRate sampleRate;
};

// One bus's channels for one block. The pointer array has numChannels entries even for an
// inactive bus (whose channel pointers may be null).
struct AudioBusBuffers {
    int32 numChannels;
    uint64 silenceFlags; // bit c: channel c is all zeros (a hint; optional for hosts)
    union {
        Sample32** channelBuffers32;
        Sample64** channelBuffers64;
    };
};

struct ProcessData {
    int32 processMode;
    int32 symbolicSampleSize;
    int32 numSamples; // 0: only parameters flow (a host flushing changes)
    int32 numInputs;  // entries of inputs, one per audio input bus
    int32 numOutputs;
    AudioBusBuffers* inputs;
    AudioBusBuffers* outputs;
    IParameterChanges* inputParameterChanges;
    IParameterChanges* outputParameterChanges; // may be null
    IEventList* inputEvents;                   // may be null
    IEventList* outputEvents;                  // may be null
    ProcessContext* processContext;            // may be null
};

// Calls in [main] while inactive unless tagged otherwise.
class IAudioProcessor : public FUnknown {
public:
    static constexpr Uid kIid{0x42043F99, 0xB7DA453C, 0xA569E79D, 0x9AAEC33D};

    // kResultTrue: taken as asked. kResultFalse: refused (the plug-in may have moved to
    // arrangements of its own, which getBusArrangement then reports).
    virtual tresult setBusArrangements(SpeakerArrangement* inputs, int32 numIns,
                                       SpeakerArrangement* outputs, int32 numOuts) noexcept = 0;
    virtual tresult getBusArrangement(BusDirection dir, int32 index,
                                      SpeakerArrangement& arr) noexcept = 0;
    virtual tresult canProcessSampleSize(int32 symbolicSampleSize) noexcept = 0;
    virtual uint32 getLatencySamples() noexcept = 0;
    virtual tresult setupProcessing(ProcessSetup& setup) noexcept = 0;
    // [main or audio] While active: processing starts (true) or ends (false). Light work only.
    virtual tresult setProcessing(TBool state) noexcept = 0;
    // [audio] Real-time: no allocation, lock or system call.
    virtual tresult process(ProcessData& data) noexcept = 0;
    virtual uint32 getTailSamples() noexcept = 0;

protected:
    ~IAudioProcessor() = default;
};

// Which parts of ProcessContext the processor reads; asked once before activation.
class IProcessContextRequirements : public FUnknown {
public:
    static constexpr Uid kIid{0x2A654303, 0xEF764E3D, 0x95B5FE83, 0x730EF6D0};

    enum : uint32 {
        kNeedSystemTime = 1 << 0,
        kNeedContinousTimeSamples = 1 << 1,
        kNeedProjectTimeMusic = 1 << 2,
        kNeedBarPositionMusic = 1 << 3,
        kNeedCycleMusic = 1 << 4,
        kNeedSamplesToNextClock = 1 << 5,
        kNeedTempo = 1 << 6,
        kNeedTimeSignature = 1 << 7,
        kNeedChord = 1 << 8,
        kNeedFrameRate = 1 << 9,
        kNeedTransportState = 1 << 10,
    };
    virtual uint32 getProcessContextRequirements() noexcept = 0;

protected:
    ~IProcessContextRequirements() = default;
};

static_assert(sizeof(ProcessSetup) == 24 && offsetof(ProcessSetup, maxSamplesPerBlock) == 8 &&
              offsetof(ProcessSetup, sampleRate) == 16);
static_assert(sizeof(AudioBusBuffers) == 24 && offsetof(AudioBusBuffers, silenceFlags) == 8 &&
              offsetof(AudioBusBuffers, channelBuffers32) == 16);
static_assert(sizeof(ProcessData) == 80 && offsetof(ProcessData, numOutputs) == 16 &&
              offsetof(ProcessData, inputs) == 24 && offsetof(ProcessData, outputs) == 32 &&
              offsetof(ProcessData, inputParameterChanges) == 40 &&
              offsetof(ProcessData, outputParameterChanges) == 48 &&
              offsetof(ProcessData, inputEvents) == 56 &&
              offsetof(ProcessData, outputEvents) == 64 &&
              offsetof(ProcessData, processContext) == 72);

} // namespace zk::vst3
