#include "render/UnreportedDelay.h"

#include "dsp/PathDelay.h"

namespace zk::render {
namespace {

constexpr UInt32 fourCharacterCode(const char (&text)[5]) {
    return UInt32(UInt8(text[0])) << 24 | UInt32(UInt8(text[1])) << 16 |
           UInt32(UInt8(text[2])) << 8 | UInt32(UInt8(text[3]));
}

} // namespace

int64_t unreportedDelay(const AudioComponentDescription& description, double sampleRate) {
    const bool tolvaLite = description.componentType == kAudioUnitType_Effect &&
                           description.componentSubType == fourCharacterCode("tvlt") &&
                           description.componentManufacturer == fourCharacterCode("Zlvk");
    return tolvaLite ? unreportedDelayFrames(sampleRate) : 0;
}

} // namespace zk::render
