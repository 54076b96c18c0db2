// The editor as a VST3 view: the panel module's X11 panel embedded in the host's window,
// served by the host's run loop (a timer of about 30 Hz, and the panel's X connection when it
// is readable), never by a thread or loop of its own. It takes the host's content scale and
// sizes, and asks the host for the size the user drags the grip to. [main]
//
// States: made (the module loaded) -> the panel made, at the first call that needs it ->
// attached (window, timer, descriptor) -> removed (the panel gone; attach again at will) ->
// released. The view holds a reference to its plug-in; the plug-in's terminate closes it.
#pragma once

#include "PanelConnections.h"
#include "PanelModuleLibrary.h"
#include "abi/RunLoop.h"
#include "abi/View.h"

#include <atomic>
#include <memory>
#include <optional>

namespace zk::vst3 {

class PlugIn;

class PanelView final : public IPlugView,
                        public IPlugViewContentScaleSupport,
                        public Linux::ITimerHandler,
                        public Linux::IEventHandler,
                        private plugin::ConnectionPanel {
public:
    static constexpr Linux::TimerInterval kTimerMs = 33;

    // A view of `owner` with one reference for the caller, or null when the panel module cannot
    // be loaded. Throws std::bad_alloc.
    static PanelView* make(PlugIn& owner);

    tresult queryInterface(const TUID iid, void** obj) noexcept override;
    uint32 addRef() noexcept override;
    uint32 release() noexcept override;

    tresult isPlatformTypeSupported(FIDString type) noexcept override;
    tresult attached(void* parent, FIDString type) noexcept override;
    tresult removed() noexcept override;
    tresult onWheel(float) noexcept override { return kResultFalse; }
    tresult onKeyDown(char16, int16, int16) noexcept override { return kResultFalse; }
    tresult onKeyUp(char16, int16, int16) noexcept override { return kResultFalse; }
    tresult getSize(ViewRect* size) noexcept override;
    tresult onSize(ViewRect* newSize) noexcept override;
    tresult onFocus(TBool) noexcept override { return kResultOk; }
    tresult setFrame(IPlugFrame* frame) noexcept override;
    tresult canResize() noexcept override { return kResultTrue; }
    tresult checkSizeConstraint(ViewRect* rect) noexcept override;

    tresult setContentScaleFactor(ScaleFactor factor) noexcept override;

    void onTimer() noexcept override;
    void onFDIsSet(Linux::FileDescriptor fd) noexcept override;

    // The plug-in ends: as removed(), and the view never attaches again.
    void close() noexcept;
    // One pass of the panel (its X events, values, drawing), then the size it asked for.
    void serve() noexcept;

private:
    PanelView(PlugIn& owner, std::unique_ptr<plugin::PanelModuleLibrary> library);
    ~PanelView();
    const ZKPanelModule& module() const { return library_->module(); }
    // The panel's connection as the host's run loop watches it, shared with the other views
    // on it (plugin/PanelConnections.h).
    void followConnection();
    bool watchFd(int fd) override;
    void unwatchFd(int fd) override;
    void idle() override { serve(); }
    bool ensurePanel();
    void detach();
    void askHostForSize();

    // The panel's calls into its plug-in.
    static float value(void* self, uint32_t id);
    static int activity(void* self, uint32_t* blocks, int* bypassed);
    static void edit(void* self, uint32_t id, float value);
    static void gesture(void* self, uint32_t id, int begin);
    static void resize(void* self, uint32_t width, uint32_t height);

    std::atomic<uint32> refs_{1};
    PlugIn& owner_;
    std::unique_ptr<plugin::PanelModuleLibrary> library_;
    int watchedFd_ = -1; // the connection's descriptor as registered with the shared watch
    ZKPanel* panel_ = nullptr;
    IPlugFrame* frame_ = nullptr;
    Linux::IRunLoop* loop_ = nullptr; // while attached
    bool attached_ = false, closed_ = false;
    std::optional<double> scale_;    // the host's content scale, once given
    ViewRect hostSize_{};            // the size the host has for us
    std::optional<ViewRect> wanted_; // a size the panel asked for, not yet passed on
};

} // namespace zk::vst3
