// The TolvaLite effect: five parameters, mono and stereo, no factory presets. The base serves
// everything the host sees; this class only declares its lists and runs the audio hooks.
#pragma once

#include "AudioUnitBase.h"
#include "dsp/TolvaLiteDSP.h"

// The editor's view factory: the bundle exports its record under this name, and the editor
// property names it. One macro, because the name is both a symbol and a string.
#define TOLVALITE_VIEW_FACTORY TOLVALITE_ViewFactory_20261110094302
#define TOLVALITE_STRING_OF(name) TOLVALITE_STRING_OF_EXPANDED(name)
#define TOLVALITE_STRING_OF_EXPANDED(name) #name
inline constexpr const char* kTolvaLiteViewFactory = TOLVALITE_STRING_OF(TOLVALITE_VIEW_FACTORY);

class TolvaLite : public zk::AudioUnitBase {
public:
    enum Param : UInt32 { kBass = 0, kHigh = 1, kSurround = 2, kTube = 3, kTubeMeter = 4 };

    // [main-thread] Called by the component entry when the host opens an instance.
    TolvaLite(AudioComponentInstance instance, const AudioComponentDescription& description);

    void prepare(double sampleRate, UInt32 maxFrames, UInt32 channels) override;
    void reset() override;
    void process(const float* const* in, float* const* out, UInt32 channels,
                 UInt32 frames) override;
    double latencySeconds() const override;

    // The sound engine with its limiter and meter; the hooks are thin layers over it.
    zk::TolvaLiteDSP dsp;
};
