#include "PanelUi.h"

#include "FontRegistration.h"
#include "X11PanelView.h"

#include <zkplatform/Dispatch.h>

#include <stdexcept>

namespace zk::lv2 {
namespace {

// The refusal of a view's attach, in words.
const char* attachFailure(OSStatus status) {
    switch (status) {
    case kZKViewErr_NoDisplay:
        return "cannot open the X display";
    case kZKViewErr_BadParent:
        return "the host's parent window does not exist on the X display";
    case kZKViewErr_WindowFailed:
        return "the X server refused the panel's window";
    default:
        return "the panel's window could not be made";
    }
}

} // namespace

PanelUi::PanelUi(const Layout& layout, const std::string& bundlePath, const UiFeatures& features,
                 const Host& host)
    : layout_(layout), resize_(features.resize), host_(host), link_(*this),
      reports_(layout, link_) {
    // The faces the panel names come with the bundle, in its Resources folder. The controller
    // finds that folder from the binary's own place (ui/, then Resources beside it), whatever
    // path the host passes: hosts built on lilv pass the binary's folder, not the bundle's.
    // A host that passes the bundle's folder, as LV2 describes, is served here too.
    if (!bundlePath.empty())
        ui::registerFontsIn(bundlePath + (bundlePath.back() == '/' ? "" : "/") + "Resources");
    view_ = std::make_unique<x11::X11PanelView>(link_);
    view_->setClock(x11::X11PanelView::Clock::Host);
    const ZKAudioUnitViewHost viewHost{this, &PanelUi::sizeChanged, nullptr};
    view_->setHost(&viewHost);
    if (const OSStatus status = view_->attach(features.parent); status != noErr)
        throw std::runtime_error(attachFailure(status));
}

PanelUi::~PanelUi() {
    view_.reset(); // the controller goes before the link it reads
}

LV2UI_Widget PanelUi::widget() const {
    return reinterpret_cast<LV2UI_Widget>(static_cast<uintptr_t>(view_->window()));
}

int PanelUi::idle() {
    ZKMainQueueDrain(); // the update check's results, a view's deferred release
    view_->idle();
    // A view whose display went away has dropped its window: tell the host the UI is closed.
    return view_->window() == 0 ? 1 : 0;
}

void PanelUi::write(uint32_t id, float value) {
    host_.write(host_.controller, layout_.parameterPort(id), sizeof value, 0, &value);
}

void PanelUi::gesture(uint32_t id, bool begin) {
    if (host_.touch != nullptr && host_.touch->touch != nullptr)
        host_.touch->touch(host_.touch->handle, layout_.parameterPort(id), begin);
}

void PanelUi::sizeChanged(void* self, uint32_t width, uint32_t height) {
    const LV2UI_Resize* resize = static_cast<PanelUi*>(self)->resize_;
    if (resize != nullptr)
        resize->ui_resize(resize->handle, static_cast<int>(width), static_cast<int>(height));
}

} // namespace zk::lv2
