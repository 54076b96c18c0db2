#include "render/ChainDelay.h"

#include "ChainLatency.h"

namespace zk::render {
namespace {

constexpr UInt32 fourCharacterCode(const char (&text)[5]) {
    return UInt32(UInt8(text[0])) << 24 | UInt32(UInt8(text[1])) << 16 |
           UInt32(UInt8(text[2])) << 8 | UInt32(UInt8(text[3]));
}

} // namespace

int64_t chainDelay(const AudioComponentDescription& description, int64_t reportedFrames,
                   double sampleRate) {
    // The bundle's build names the component (ZK_COMPONENT_SUBTYPE, ZK_COMPONENT_MANUFACTURER).
    const bool tolvaLite =
        description.componentType == kAudioUnitType_Effect &&
        description.componentSubType == fourCharacterCode(ZK_COMPONENT_SUBTYPE) &&
        description.componentManufacturer == fourCharacterCode(ZK_COMPONENT_MANUFACTURER);
    if (tolvaLite) return plugin::chainLatencyFrames(sampleRate);
    return reportedFrames;
}

} // namespace zk::render
