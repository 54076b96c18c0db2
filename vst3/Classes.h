// What the module tells hosts about itself: the maker, and the two classes of its factory. The
// factory, the plug-in and the generator of moduleinfo.json (WriteModuleInfo.cpp) all read this
// file, so the binary and the description in the bundle cannot disagree.
#pragma once

#include "abi/Processor.h"
#include "abi/Types.h"

#include <iterator>

#ifndef ZK_VST3_VERSION
#error "the build defines ZK_VST3_VERSION as the project's version"
#endif

namespace zk::vst3 {

inline constexpr char kVendor[] = "Zelvik";
inline constexpr char kUrl[] = "https://zelvik.audio/";
inline constexpr char kEmail[] = "plugins@zelvik.audio";
inline constexpr char kModuleName[] = "TolvaLite";
inline constexpr char kVersion[] = ZK_VST3_VERSION;
// The level of the format's interfaces these declarations follow (abi/).
inline constexpr char kSdkVersion[] = "VST 3.7.0";

struct ClassDef {
    Uid cid;
    const char* name;
    const char* subCategories; // '|'-separated, as PClassInfo2 carries them
    SpeakerArrangement arrangement;
    uint32 channels;
};

// The class IDs never change: hosts store them in every project and preset that uses the
// plug-in, and a new ID is a different plug-in to them. They were drawn at random once.
inline constexpr ClassDef kClasses[] = {
    {Uid{0xF5FCF20B, 0x11C448D1, 0xBE960F05, 0x519F17D7}, "TolvaLite (mono)", "Fx|Mono",
     SpeakerArr::kMono, 1},
    {Uid{0xEF427EE1, 0x18224063, 0xA97989B9, 0xDFB99A43}, "TolvaLite (stereo)", "Fx|Stereo",
     SpeakerArr::kStereo, 2},
};
inline constexpr int32 kClassCount = static_cast<int32>(std::size(kClasses));

static_assert(channelCount(kClasses[0].arrangement) == 1 &&
              channelCount(kClasses[1].arrangement) == 2);

} // namespace zk::vst3
