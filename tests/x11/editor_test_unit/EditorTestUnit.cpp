// A test plug-in whose editor property names a view factory chosen by its subtype, and the
// records such a name can lead to. The runtime's refusals to open an editor are tested on it.
#include "AudioUnitBase.h"
#include "adapter/Dispatch.h"

#include <zkplatform/AudioUnitView.h>

#include <cstring>

namespace {

// Packs four characters into one code at compile time, first character highest, so it can serve as
// a case label: "miss" gives 0x6D697373. The array of five takes only literals of four characters
// plus the terminator. Going through UInt8 keeps a char above 0x7F from sign-extending over the
// other bytes.
constexpr UInt32 fourCC(const char (&s)[5]) {
    return UInt32(UInt8(s[0])) << 24 | UInt32(UInt8(s[1])) << 16 | UInt32(UInt8(s[2])) << 8 |
           UInt32(UInt8(s[3]));
}

// The results are string literals, so the pointer the constructor stores stays valid as long as
// the plug-in is loaded.
const char* factoryFor(UInt32 subtype) {
    switch (subtype) {
    case fourCC("miss"):
        return "EDITORTEST_Missing"; // defined nowhere
    case fourCC("libc"):
        return "malloc"; // defined, but by a library the executable depends on
    case fourCC("ver1"):
        return "EDITORTEST_Version1";
    case fourCC("noop"):
        return "EDITORTEST_NoView";
    case fourCC("bad "):
        return "not a C name";
    default:
        return nullptr; // "none": no editor at all
    }
}

zk::ParamDef gain() {
    zk::ParamDef def;
    def.name = "Gain";
    def.defaultValue = 1;
    return def;
}

class EditorTestUnit : public zk::AudioUnitBase {
public:
    // The subtype alone selects the editor name; the audio side is the same for every variant.
    EditorTestUnit(AudioComponentInstance instance, const AudioComponentDescription& description)
        : AudioUnitBase(instance, description, {gain()}, {}, {{2, 2}}) {
        viewFactory = factoryFor(description.componentSubType);
    }
    void prepare(double, UInt32, UInt32) override {}
    void reset() override {}
    void process(const float* const* in, float* const* out, UInt32 channels,
                 UInt32 frames) override {
        // Plain pass-through: the gain parameter is not read here.
        for (UInt32 c = 0; c < channels; ++c)
            std::memcpy(out[c], in[c], frames * sizeof(float));
    }
};

// Creating a view always yields null; the functions after it are do-nothing stubs that fill the
// record's remaining slots.
ZKAudioUnitViewRef noView(AudioUnit, CGSize) {
    return nullptr;
}
void setHost(ZKAudioUnitViewRef, const ZKAudioUnitViewHost*) {}
OSStatus attach(ZKAudioUnitViewRef, UInt64) {
    return noErr;
}
void detach(ZKAudioUnitViewRef) {}
UInt64 window(ZKAudioUnitViewRef) {
    return 0;
}
void getSize(ZKAudioUnitViewRef, UInt32*, UInt32*) {}
OSStatus setScale(ZKAudioUnitViewRef, Float64) {
    return noErr;
}
UInt64 drawCount(ZKAudioUnitViewRef) {
    return 0;
}
void destroy(ZKAudioUnitViewRef) {}

} // namespace

extern "C" {
__attribute__((visibility("default"))) AudioComponentPlugInInterface*
EditorTestUnitFactory(const AudioComponentDescription* description) {
    return zk::Dispatch<EditorTestUnit>::Factory(description);
}

// A const object at namespace scope has internal linkage in C++, even inside these braces, unless
// it was first declared extern. Without this line the name could not be looked up from outside the
// library.
__attribute__((visibility("default"))) extern const ZKAudioUnitViewFactory EDITORTEST_Version1;
const ZKAudioUnitViewFactory EDITORTEST_Version1 = {
    1, "TEST", noView, setHost, attach, detach, window, getSize, setScale, drawCount, destroy};

__attribute__((visibility("default"))) extern const ZKAudioUnitViewFactory EDITORTEST_NoView;
const ZKAudioUnitViewFactory EDITORTEST_NoView = {
    0, "TEST", noView, setHost, attach, detach, window, getSize, setScale, drawCount, destroy};
}
