// The editor as the host embeds it: the view the controller makes, the frame the host gives
// it, and the content scale. Every call: [main].
#pragma once

#include "Unknown.h"

namespace zk::vst3 {

class IPlugFrame;

struct ViewRect {
    int32 left = 0;
    int32 top = 0;
    int32 right = 0;
    int32 bottom = 0;
    int32 width() const { return right - left; }
    int32 height() const { return bottom - top; }
};

// attached()'s parent on Linux: an X11 window id (XID) passed as the pointer's value, which
// the view embeds a child window into.
inline constexpr FIDString kPlatformTypeX11EmbedWindowID = "X11EmbedWindowID";

class IPlugView : public FUnknown {
public:
    static constexpr Uid kIid{0x5BC32507, 0xD06049EA, 0xA6151B52, 0x2B755B29};

    virtual tresult isPlatformTypeSupported(FIDString type) noexcept = 0;
    virtual tresult attached(void* parent, FIDString type) noexcept = 0;
    // The parent is about to go: every window of the view's goes first.
    virtual tresult removed() noexcept = 0;
    virtual tresult onWheel(float distance) noexcept = 0;
    virtual tresult onKeyDown(char16 key, int16 keyCode, int16 modifiers) noexcept = 0;
    virtual tresult onKeyUp(char16 key, int16 keyCode, int16 modifiers) noexcept = 0;
    virtual tresult getSize(ViewRect* size) noexcept = 0;
    // The host's resize (its own, or after the view asked through IPlugFrame::resizeView).
    virtual tresult onSize(ViewRect* newSize) noexcept = 0;
    virtual tresult onFocus(TBool state) noexcept = 0;
    // Given before attached; null before the frame goes.
    virtual tresult setFrame(IPlugFrame* frame) noexcept = 0;
    virtual tresult canResize() noexcept = 0;
    // Moves `rect` to the nearest size the view takes.
    virtual tresult checkSizeConstraint(ViewRect* rect) noexcept = 0;

protected:
    ~IPlugView() = default;
};

// Implemented by the host. On Linux the same object also answers IRunLoop (RunLoop.h).
class IPlugFrame : public FUnknown {
public:
    static constexpr Uid kIid{0x367FAF01, 0xAFA94693, 0x8D4DA2A0, 0xED0882A3};

    // The view asks for a new size; the host resizes and then calls the view's onSize.
    virtual tresult resizeView(IPlugView* view, ViewRect* newSize) noexcept = 0;

protected:
    ~IPlugFrame() = default;
};

// Optional on a view: the host's scale for its content (1 is unscaled, 2 a double-density
// screen). A view that takes it answers kResultTrue and asks for its new size.
class IPlugViewContentScaleSupport : public FUnknown {
public:
    static constexpr Uid kIid{0x65ED9690, 0x8AC44525, 0x8AADEF7A, 0x72EA703F};

    using ScaleFactor = float;
    virtual tresult setContentScaleFactor(ScaleFactor factor) noexcept = 0;

protected:
    ~IPlugViewContentScaleSupport() = default;
};

static_assert(sizeof(ViewRect) == 16);

} // namespace zk::vst3
