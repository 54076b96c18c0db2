// Bypass and render notifications.
#include "validate/Checks.h"
#include "validate/Contract.h"
#include "validate/Harness.h"

#include <cstring>
#include <vector>

namespace zk::validate {
namespace {

// Runs two groups of checks on a stereo instance prepared at 48000 Hz: what bypass does to the
// audio and the render counter, and which flags a render notification receives. Each check
// function prepares its own Unit, drives it through a Renderer and hands expected and received
// text to the report. The order of steps matters: the counter is read around the renders it
// judges, and the notification log is cleared between renders so that a comparison sees one
// render's calls.
OSStatus setBypass(AudioUnit unit, UInt32 on) {
    return AudioUnitSetProperty(unit, kAudioUnitProperty_BypassEffect, kAudioUnitScope_Global, 0,
                                &on, sizeof on);
}

struct NotifyLog {
    std::vector<AudioUnitRenderActionFlags> flags;
};

OSStatus logNotify(void* ref, AudioUnitRenderActionFlags* flags, const AudioTimeStamp*, UInt32,
                   UInt32, AudioBufferList*) {
    // A null flag pointer is logged as 0xFFFFFFFF, so such a call still takes its place in the log
    // and cannot match an expected word.
    static_cast<NotifyLog*>(ref)->flags.push_back(flags ? *flags : 0xFFFFFFFF);
    return noErr;
}

// Joins the logged words in call order, so that one string comparison covers the number of calls,
// their order and their flags.
std::string flagList(const NotifyLog& log) {
    std::string text;
    for (auto f : log.flags)
        text += (text.empty() ? "" : " ") + hex(f);
    return text.empty() ? "no calls" : text;
}

} // namespace

void checkBypass(Context& ctx) {
    Report& r = ctx.report;
    Unit unit(ctx.bundle);
    if (!r.status("prepare stereo 48000 Hz for bypass", noErr, unit.prepare(48000, 2))) return;
    Renderer renderer(unit.get(), 2, kDefaultMaxFrames, 48000);
    renderer.attachInput();
    renderer.setSignal(Signal::Sine, 0.5f);
    // One live block comes first, so bypass is switched on in a unit that has already rendered.
    renderer.render(256);

    r.status("switch bypass on", noErr, setBypass(unit.get(), 1));
    UInt32 before = 0, bypass = 0;
    unit.renderStatus(before, bypass);
    r.check("the render status reports bypass", bypass == 1, "1", std::to_string(bypass));
    const OSStatus s = renderer.render(511);
    bool equal = s == noErr;
    // memcmp compares bit patterns, so even 0.0 against -0.0 counts as a difference. A failed
    // render skips the loop, and the first differing channel ends it.
    for (UInt32 c = 0; c < 2 && equal; ++c)
        equal = std::memcmp(renderer.output(c), renderer.input(c), 511 * sizeof(float)) == 0;
    r.check("bypassed output equals the input sample for sample", equal, "identical samples",
            s == noErr ? "different samples" : statusText(s));
    UInt32 after = 0;
    unit.renderStatus(after, bypass);
    r.check("a bypassed render leaves the render counter alone", after == before,
            std::to_string(before), std::to_string(after));

    r.status("switch bypass off", noErr, setBypass(unit.get(), 0));
    renderer.render(64);
    unit.renderStatus(after, bypass);
    // The reference is still the count taken right after bypass was switched on. If that was 1,
    // the counter must now read 2: the 511 bypassed frames add nothing and the 64 live ones add
    // one.
    r.check("after bypass, one render counts one block", after == before + 1 && bypass == 0,
            std::to_string(before + 1) + ", bypass 0",
            std::to_string(after) + ", bypass " + std::to_string(bypass));
}

void checkRenderNotify(Context& ctx) {
    Report& r = ctx.report;
    Unit unit(ctx.bundle);
    if (!r.status("prepare stereo 48000 Hz for render notifications", noErr,
                  unit.prepare(48000, 2)))
        return;
    Renderer renderer(unit.get(), 2, kDefaultMaxFrames, 48000);
    // The unit holds this log's address until the removal below, so it has to stay alive through
    // the renders in between.
    NotifyLog log;
    r.status("add a render notification", noErr,
             AudioUnitAddRenderNotify(unit.get(), logNotify, &log));

    // Without an input the render fails, and the post-render call carries the error flag.
    renderer.render(64);
    // 0x108 is the post-render bit 0x8 together with the error bit 0x100.
    r.check("a render without input notifies pre, then post with error",
            flagList(log) == "0x00000004 0x00000108", "0x00000004 0x00000108", flagList(log));
    log.flags.clear();

    renderer.attachInput();
    AudioUnitRenderActionFlags flags = 0;
    const OSStatus s = renderer.render(64, &flags);
    r.check("a render notifies pre-render (4), then post-render (8)",
            s == noErr && flagList(log) == "0x00000004 0x00000008", "0x00000004 0x00000008",
            statusText(s) + ", " + flagList(log));
    r.check("the caller's flag word is not written", flags == 0, hex(0), hex(flags));
    log.flags.clear();

    r.status("remove the render notification", noErr,
             AudioUnitRemoveRenderNotify(unit.get(), logNotify, &log));
    renderer.render(64);
    r.check("a removed notification is not called", log.flags.empty(), "no calls", flagList(log));
}

} // namespace zk::validate
