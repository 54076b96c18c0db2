#include "ViewFactoryOps.h"

#include "X11PanelView.h"

namespace zk::x11 {
namespace {

X11PanelView* viewOf(ZKAudioUnitViewRef view) {
    return reinterpret_cast<X11PanelView*>(view);
}

} // namespace

ZKAudioUnitViewRef viewForAudioUnit(AudioUnit unit, CGSize) noexcept {
    try {
        return reinterpret_cast<ZKAudioUnitViewRef>(new X11PanelView(unit));
    } catch (...) {
        return nullptr;
    }
}

void viewSetHost(ZKAudioUnitViewRef view, const ZKAudioUnitViewHost* host) noexcept {
    if (view != nullptr) viewOf(view)->setHost(host);
}

OSStatus viewAttach(ZKAudioUnitViewRef view, UInt64 parentWindow) noexcept {
    if (view == nullptr) return paramErr;
    try {
        return viewOf(view)->attach(parentWindow);
    } catch (...) {
        return memFullErr;
    }
}

void viewDetach(ZKAudioUnitViewRef view) noexcept {
    if (view == nullptr) return;
    try {
        viewOf(view)->detach();
    } catch (...) {
    }
}

UInt64 viewWindow(ZKAudioUnitViewRef view) noexcept {
    return view != nullptr ? viewOf(view)->window() : 0;
}

void viewGetSize(ZKAudioUnitViewRef view, UInt32* outWidth, UInt32* outHeight) noexcept {
    if (view == nullptr) return;
    if (outWidth != nullptr) *outWidth = viewOf(view)->pixelWidth();
    if (outHeight != nullptr) *outHeight = viewOf(view)->pixelHeight();
}

OSStatus viewSetScale(ZKAudioUnitViewRef view, Float64 scale) noexcept {
    if (view == nullptr) return paramErr;
    try {
        return viewOf(view)->setScale(scale);
    } catch (...) {
        return memFullErr;
    }
}

UInt64 viewDrawCount(ZKAudioUnitViewRef view) noexcept {
    return view != nullptr ? viewOf(view)->drawCount() : 0;
}

void viewDestroy(ZKAudioUnitViewRef view) noexcept {
    if (view == nullptr) return;
    try {
        viewOf(view)->destroy();
    } catch (...) {
    }
}

} // namespace zk::x11
