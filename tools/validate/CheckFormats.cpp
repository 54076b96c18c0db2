// Stream formats: what the unit accepts on its input and output, what it refuses, and the
// initialisation check against the channel configurations.
#include "validate/Checks.h"
#include "validate/Harness.h"

#include <cmath>
#include <limits>

namespace zk::validate {
namespace {

// Sets stream formats on a unit and compares status codes and read-back formats as text.
// checkFormats shares one instance among its three steps and reads the starting format first,
// because the next step overwrites it. checkInitialize moves on to rules that span both scopes or
// depend on state: which pairs of formats Initialize takes, and that an initialised unit refuses a
// new format.
std::string describe(const AudioStreamBasicDescription& f) {
    return number(f.mSampleRate) + " Hz, " + std::to_string(f.mChannelsPerFrame) + " ch, flags " +
           hex(f.mFormatFlags) + ", " + std::to_string(f.mBitsPerChannel) + " bits";
}

void checkDefault(Report& r, Unit& unit) {
    // Zeroed, so that a read which fills in nothing is described as 0 Hz and 0 channels and fails
    // the comparison.
    AudioStreamBasicDescription f{};
    UInt32 size = sizeof f;
    const OSStatus s = AudioUnitGetProperty(unit.get(), kAudioUnitProperty_StreamFormat,
                                            kAudioUnitScope_Output, 0, &f, &size);
    const std::string expected = "0 (noErr), " + describe(floatFormat(44100, 2));
    const std::string got = statusText(s) + ", " + describe(f);
    r.check("the output format starts as 44100 Hz stereo float", got == expected, expected, got);
}

void checkAccepted(Report& r, Unit& unit) {
    // 8000 and 768000 are the two ends of the accepted range; checkRefused tries 7999 and 768001
    // just outside them. Five rates with two channel counts make ten checks.
    for (double rate : {44100.0, 48000.0, 96000.0, 8000.0, 768000.0}) {
        for (UInt32 channels : {1u, 2u}) {
            // A host may leave IsPacked out; the unit stores its own normalised flags.
            auto format = floatFormat(rate, channels);
            format.mFormatFlags = kAudioFormatFlagIsFloat | kAudioFormatFlagIsNonInterleaved;
            std::string got;
            for (AudioUnitScope scope : {kAudioUnitScope_Input, kAudioUnitScope_Output}) {
                const OSStatus s = unit.setFormat(scope, format);
                AudioStreamBasicDescription back{};
                UInt32 size = sizeof back;
                AudioUnitGetProperty(unit.get(), kAudioUnitProperty_StreamFormat, scope, 0, &back,
                                     &size);
                // The status is that of the set call, while the description comes from the
                // read-back. Both scopes go into one text separated by a semicolon, so a
                // difference on either side fails the check and shows which one it was.
                got += (got.empty() ? "" : "; ") + statusText(s) + ", " + describe(back);
            }
            const std::string one = "0 (noErr), " + describe(floatFormat(rate, channels));
            const std::string expected = one + "; " + one;
            r.check("format accepted on input and output: " + number(rate) + " Hz, " +
                        (channels == 1 ? "mono" : "stereo") + " float non-interleaved",
                    got == expected, expected, got);
        }
    }
}

void checkRefused(Report& r, Unit& unit) {
    struct Refused {
        const char* what;
        AudioStreamBasicDescription format;
    };
    auto int16 = floatFormat(48000, 2);
    int16.mFormatFlags = kAudioFormatFlagIsSignedInteger | kAudioFormatFlagIsPacked |
                         kAudioFormatFlagIsNonInterleaved;
    // Non-interleaved data keeps one channel in each buffer, so a frame is one 16-bit sample, 2
    // bytes, even in stereo.
    int16.mBytesPerPacket = int16.mBytesPerFrame = 2;
    int16.mBitsPerChannel = 16;
    auto interleaved = floatFormat(48000, 2);
    interleaved.mFormatFlags = kAudioFormatFlagIsFloat | kAudioFormatFlagIsPacked;
    // Interleaved stereo holds both channels in one buffer: 2 channels of 4-byte floats make 8
    // bytes per frame.
    interleaved.mBytesPerPacket = interleaved.mBytesPerFrame = 8;
    auto nanRate = floatFormat(48000, 2);
    nanRate.mSampleRate = std::numeric_limits<double>::quiet_NaN();
    const Refused cases[] = {
        {"16-bit integer", int16},
        {"interleaved float", interleaved},
        {"9 channels", floatFormat(48000, 9)},
        {"3 channels", floatFormat(48000, 3)},
        {"0 channels", floatFormat(48000, 0)},
        {"7999 Hz", floatFormat(7999, 2)},
        {"768001 Hz", floatFormat(768001, 2)},
        {"a rate that is not a number", nanRate},
    };
    for (const auto& c : cases) {
        // Both scopes are tried before the check, so the report shows both codes even when the
        // input already gave the wrong one.
        const OSStatus in = unit.setFormat(kAudioUnitScope_Input, c.format);
        const OSStatus out = unit.setFormat(kAudioUnitScope_Output, c.format);
        r.check(std::string("format refused on input and output: ") + c.what,
                in == kAudioUnitErr_FormatNotSupported && out == kAudioUnitErr_FormatNotSupported,
                "-10868, -10868", statusText(in) + ", " + statusText(out));
    }
}

} // namespace

void checkFormats(Context& ctx) {
    Unit unit(ctx.bundle);
    if (!unit)
        return ctx.report.fail("formats: open an instance", "0", statusText(unit.openStatus()));
    checkDefault(ctx.report, unit);
    checkAccepted(ctx.report, unit);
    checkRefused(ctx.report, unit);
}

void checkInitialize(Context& ctx) {
    Report& r = ctx.report;
    {
        Unit unit(ctx.bundle);
        // Each of these formats is one that checkAccepted expects to be taken on its own, so the
        // refusal expected from Initialize concerns the pair.
        unit.setFormat(kAudioUnitScope_Input, floatFormat(48000, 2));
        unit.setFormat(kAudioUnitScope_Output, floatFormat(44100, 2));
        r.status("Initialize refuses input and output at different rates",
                 kAudioUnitErr_FormatNotSupported, AudioUnitInitialize(unit.get()));
        // The same instance serves again, because a refused Initialize leaves it uninitialised and
        // its formats open to change. The rates now agree, which leaves 2 channels in against 1
        // out as the only mismatch.
        unit.setFormat(kAudioUnitScope_Input, floatFormat(48000, 2));
        unit.setFormat(kAudioUnitScope_Output, floatFormat(48000, 1));
        r.status("Initialize refuses stereo in, mono out", kAudioUnitErr_FormatNotSupported,
                 AudioUnitInitialize(unit.get()));
    }
    // Each channel count gets a new instance, since the one before it is left initialised and
    // would refuse to be set up differently.
    for (UInt32 channels : {1u, 2u}) {
        Unit unit(ctx.bundle);
        r.status(std::string("Initialize accepts ") + (channels == 1 ? "mono" : "stereo") +
                     " at 48000 Hz",
                 noErr, unit.prepare(48000, channels));
        // 96000 Hz is an acceptable rate with the same channel count, so the initialised state is
        // the only ground for refusing it.
        r.status(std::string("a format change while initialised is refused (") +
                     (channels == 1 ? "mono" : "stereo") + ", 96000 Hz)",
                 kAudioUnitErr_Initialized,
                 unit.setFormat(kAudioUnitScope_Output, floatFormat(96000, channels)));
    }
}

} // namespace zk::validate
