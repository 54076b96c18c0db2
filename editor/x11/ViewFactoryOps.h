// The operations of the view factory record (zkplatform/AudioUnitView.h) over the X11 panel
// view. The bundle puts them in the record it exports; each one is a C boundary that no
// exception crosses.
#pragma once

#include <zkplatform/AudioUnitView.h>

namespace zk::x11 {

ZKAudioUnitViewRef viewForAudioUnit(AudioUnit unit, CGSize preferredSize) noexcept;
void viewSetHost(ZKAudioUnitViewRef view, const ZKAudioUnitViewHost* host) noexcept;
OSStatus viewAttach(ZKAudioUnitViewRef view, UInt64 parentWindow) noexcept;
void viewDetach(ZKAudioUnitViewRef view) noexcept;
UInt64 viewWindow(ZKAudioUnitViewRef view) noexcept;
void viewGetSize(ZKAudioUnitViewRef view, UInt32* outWidth, UInt32* outHeight) noexcept;
OSStatus viewSetScale(ZKAudioUnitViewRef view, Float64 scale) noexcept;
UInt64 viewDrawCount(ZKAudioUnitViewRef view) noexcept;
void viewDestroy(ZKAudioUnitViewRef view) noexcept;

// The record with every operation above, for a bundle to copy into its exported one.
#define ZK_X11_VIEW_OPERATIONS                                                                     \
    zk::x11::viewForAudioUnit, zk::x11::viewSetHost, zk::x11::viewAttach, zk::x11::viewDetach,     \
        zk::x11::viewWindow, zk::x11::viewGetSize, zk::x11::viewSetScale, zk::x11::viewDrawCount,  \
        zk::x11::viewDestroy

} // namespace zk::x11
