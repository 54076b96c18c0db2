// Opening and closing instances, and what the bundle says about itself.
#include "validate/Checks.h"
#include "validate/Harness.h"

namespace zk::validate {

// Checks the component type in the bundle's description, then opens two instances and closes both.
// The first is still open when the second is made, so two different handles show that the bundle
// can serve several instances at once.
void checkOpenClose(Context& ctx) {
    Report& r = ctx.report;
    const AudioComponentDescription* d = ZKBundleGetDescription(ctx.bundle);
    r.check("the component is an effect ('aufx')", d && d->componentType == kAudioUnitType_Effect,
            hex(kAudioUnitType_Effect), d ? hex(d->componentType) : "no description");

    AudioUnit first = nullptr, second = nullptr;
    const OSStatus a = AudioComponentInstanceNew(ctx.bundle, &first);
    const OSStatus b = AudioComponentInstanceNew(ctx.bundle, &second);
    r.check("open two instances", a == noErr && b == noErr && first && second && first != second,
            "0 (noErr) twice, two handles", statusText(a) + ", " + statusText(b));
    // A handle that is still null counts as paramErr, so the close check fails without a null
    // being passed on.
    const OSStatus ca = first ? AudioComponentInstanceDispose(first) : paramErr;
    const OSStatus cb = second ? AudioComponentInstanceDispose(second) : paramErr;
    r.check("close both instances", ca == noErr && cb == noErr, "0 (noErr) twice",
            statusText(ca) + ", " + statusText(cb));
}

} // namespace zk::validate
