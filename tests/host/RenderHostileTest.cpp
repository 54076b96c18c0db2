// What a hostile or careless host can do to a render: make a unit its own input, hand over
// buffers smaller than the frames it asks for, close the unit from inside the render. Each gets
// an error code or a deferred close, never a crash or a read or write past a buffer.
#include "Harness.h"
#include "ProbeUnits.h"

#include <memory>

namespace zk::test {
namespace {

constexpr AudioUnitScope G = kAudioUnitScope_Global, In = kAudioUnitScope_Input;
constexpr UInt32 kFrames = 512;

OSStatus ramp(void*, AudioUnitRenderActionFlags*, const AudioTimeStamp*, UInt32, UInt32 frames,
              AudioBufferList* list) {
    for (UInt32 c = 0; c < list->mNumberBuffers; ++c)
        for (UInt32 i = 0; i < frames; ++i)
            static_cast<float*>(list->mBuffers[c].mData)[i] = float(i + 1);
    return noErr;
}

template <typename T> void prepare(Host<T>& host, AURenderCallbackStruct input = {&ramp, nullptr}) {
    prepareStereo(host, kFrames, input);
}

struct NotifyCount {
    int calls = 0;
    static OSStatus proc(void* self, AudioUnitRenderActionFlags*, const AudioTimeStamp*, UInt32,
                         UInt32, AudioBufferList*) {
        ++static_cast<NotifyCount*>(self)->calls;
        return noErr;
    }
};

TEST(RenderHostile, AUnitCannotBeItsOwnInput) {
    Host<ProbeUnit> host;
    const AudioUnitConnection self{host.instance(), 0, 0};
    EXPECT_EQ(host.setValue(kAudioUnitProperty_MakeConnection, In, 0, self),
              kAudioUnitErr_InvalidPropertyValue);
    EXPECT_EQ(host.unit().inputConnection(0).sourceAudioUnit, nullptr);
}

// An input callback that renders a unit: the same one (a unit fed by itself), or the one that
// feeds it back (two units in a cycle).
struct Feedback {
    Host<ProbeUnit>* from = nullptr;
    int calls = 0;
    OSStatus inner = noErr;
    static OSStatus proc(void* self, AudioUnitRenderActionFlags*, const AudioTimeStamp* ts, UInt32,
                         UInt32 frames, AudioBufferList* list) {
        auto& f = *static_cast<Feedback*>(self);
        if (++f.calls > 8) return -1; // the old recursion, cut short so the test can fail cleanly
        f.inner = f.from->render(nullptr, ts, 0, frames, list);
        return f.inner;
    }
};

TEST(RenderHostile, ARenderThatReentersItsUnitIsRefused) {
    {
        Host<ProbeUnit> a;
        Feedback loop{&a};
        prepare(a, {&Feedback::proc, &loop});
        NotifyCount notes;
        ASSERT_EQ(a.addRenderNotify(&NotifyCount::proc, &notes), noErr);
        Buffers io(2, kFrames);
        const AudioTimeStamp ts{};
        EXPECT_EQ(a.render(nullptr, &ts, 0, kFrames, io.list()),
                  kAudioUnitErr_CannotDoInCurrentContext);
        EXPECT_EQ(loop.calls, 1);
        EXPECT_EQ(notes.calls, 2) << "the outer render only: pre and post (error)";
        EXPECT_TRUE(a.unit().segments.empty());
        loop.from = nullptr; // the unit renders again once the cycle is gone
        ASSERT_EQ(a.setValue(kAudioUnitProperty_SetRenderCallback, In, 0,
                             AURenderCallbackStruct{&ramp, nullptr}),
                  noErr);
        EXPECT_EQ(a.render(nullptr, &ts, 0, kFrames, io.list()), noErr);
    }
    {
        Host<ProbeUnit> a, b;
        Feedback aFromB{&b}, bFromA{&a};
        prepare(a, {&Feedback::proc, &aFromB});
        prepare(b, {&Feedback::proc, &bFromA});
        Buffers io(2, kFrames);
        const AudioTimeStamp ts{};
        EXPECT_EQ(a.render(nullptr, &ts, 0, kFrames, io.list()),
                  kAudioUnitErr_CannotDoInCurrentContext);
        EXPECT_EQ(aFromB.calls + bFromA.calls, 2);
    }
}

// A buffer of `bytes` on the heap, so that the sanitizer sees any access past it.
struct ShortBuffer {
    explicit ShortBuffer(UInt32 bytes) : data(new float[bytes / 4 + 1]()), size(bytes) {}
    std::unique_ptr<float[]> data;
    UInt32 size;
};

// An input callback that answers with its own buffer of the given size.
struct ShortInput {
    ShortBuffer own{4};
    static OSStatus proc(void* self, AudioUnitRenderActionFlags*, const AudioTimeStamp*, UInt32,
                         UInt32, AudioBufferList* list) {
        auto& s = *static_cast<ShortInput*>(self);
        list->mBuffers[1].mData = s.own.data.get();
        list->mBuffers[1].mDataByteSize = s.own.size;
        return noErr;
    }
};

TEST(RenderHostile, BuffersSmallerThanTheFramesAreRefused) {
    const AudioTimeStamp ts{};
    struct Case {
        const char* what;
        UInt32 type;
        UInt32 outputBytes; // of output buffer 1, which points at exactly that much memory
        OSStatus expected;
    } cases[] = {
        {"effect output of one frame", kAudioUnitType_Effect, 4, paramErr},
        {"effect output one frame short", kAudioUnitType_Effect, 4 * (kFrames - 1), paramErr},
        {"effect output of exactly the frames", kAudioUnitType_Effect, 4 * kFrames, noErr},
        {"instrument output of one frame", kAudioUnitType_MusicDevice, 4, paramErr},
    };
    for (const Case& c : cases) {
        Host<AnyCountUnit> host(c.type); // {-1, -1}: an instrument with two outputs too
        prepare(host);
        NotifyCount notes;
        ASSERT_EQ(host.addRenderNotify(&NotifyCount::proc, &notes), noErr);
        Buffers io(2, kFrames);
        ShortBuffer out(c.outputBytes);
        io.list()->mBuffers[1] = AudioBuffer{1, c.outputBytes, out.data.get()};
        EXPECT_EQ(host.render(nullptr, &ts, 0, kFrames, io.list()), c.expected) << c.what;
        EXPECT_EQ(notes.calls, c.expected == noErr ? 2 : 0) << c.what;
    }

    // A null output pointer asks the unit for memory: its byte size does not matter.
    Host<ProbeUnit> host;
    prepare(host);
    Buffers io(2, kFrames, false);
    io.list()->mBuffers[0].mDataByteSize = 0;
    EXPECT_EQ(host.render(nullptr, &ts, 0, kFrames, io.list()), noErr);
    EXPECT_EQ(io.list()->mBuffers[0].mDataByteSize, 4 * kFrames);

    // An input source that hands back 4 bytes for a 512-frame pull fails the render like a
    // failing source: post-render error notification, no processing.
    ShortInput input;
    Host<ProbeUnit> pulled;
    prepare(pulled, {&ShortInput::proc, &input});
    NotifyCount notes;
    ASSERT_EQ(pulled.addRenderNotify(&NotifyCount::proc, &notes), noErr);
    Buffers given(2, kFrames);
    EXPECT_EQ(pulled.render(nullptr, &ts, 0, kFrames, given.list()), paramErr);
    EXPECT_EQ(notes.calls, 2);
    EXPECT_TRUE(pulled.unit().segments.empty());
    EXPECT_EQ(pulled.unit().renderCounter(), 0u);
}

// Closes the unit from inside its own render: from a render-notify callback or from the input
// callback. The close waits until the render returns.
struct Closer {
    Host<ProbeUnit>* host = nullptr;
    AudioUnitRenderActionFlags when = kAudioUnitRenderAction_PreRender;
    bool closed = false;
    void close() {
        if (closed) return;
        closed = true;
        EXPECT_EQ(host->plugin->Close(host->plugin), noErr);
        host->closed = true;
    }
    static OSStatus notify(void* self, AudioUnitRenderActionFlags* flags, const AudioTimeStamp*,
                           UInt32, UInt32, AudioBufferList*) {
        auto& c = *static_cast<Closer*>(self);
        if (*flags & c.when) c.close();
        return noErr;
    }
    static OSStatus input(void* self, AudioUnitRenderActionFlags* flags, const AudioTimeStamp* ts,
                          UInt32 bus, UInt32 frames, AudioBufferList* list) {
        static_cast<Closer*>(self)->close();
        return ramp(nullptr, flags, ts, bus, frames, list);
    }
};

TEST(RenderHostile, ClosingAUnitInsideItsOwnRenderWaitsForTheRenderToReturn) {
    const AudioTimeStamp ts{};
    for (AudioUnitRenderActionFlags when :
         {kAudioUnitRenderAction_PreRender, kAudioUnitRenderAction_PostRender}) {
        auto host = std::make_unique<Host<ProbeUnit>>();
        Closer closer{host.get(), when};
        prepare(*host);
        NotifyCount after;
        ASSERT_EQ(host->addRenderNotify(&Closer::notify, &closer), noErr);
        ASSERT_EQ(host->addRenderNotify(&NotifyCount::proc, &after), noErr);
        Buffers io(2, kFrames);
        EXPECT_EQ(host->render(nullptr, &ts, 0, kFrames, io.list()), noErr) << when;
        EXPECT_TRUE(closer.closed);
        EXPECT_EQ(after.calls, 2) << "the slots after the closing one are still called";
        EXPECT_EQ(io.channel(0)[9], 20.0f) << "the render finished its work";
    }
    auto host = std::make_unique<Host<ProbeUnit>>();
    Closer closer{host.get()};
    prepare(*host, {&Closer::input, &closer});
    Buffers io(2, kFrames);
    EXPECT_EQ(host->render(nullptr, &ts, 0, kFrames, io.list()), noErr);
    EXPECT_TRUE(closer.closed);
    EXPECT_EQ(io.channel(1)[0], 2.0f);
    // ASan: the unit and its record are freed once, after the render, and nothing leaks.
}

} // namespace
} // namespace zk::test
