#include "PanelView.h"

#include "Barrier.h"
#include "PlugIn.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace zk::vst3 {

using plugin::guarded;

namespace {

bool isX11(FIDString type) {
    return type != nullptr && std::strcmp(type, kPlatformTypeX11EmbedWindowID) == 0;
}

ViewRect rectOf(uint32_t width, uint32_t height) {
    return {0, 0, static_cast<int32>(width), static_cast<int32>(height)};
}

bool sameSize(const ViewRect& a, const ViewRect& b) {
    return a.width() == b.width() && a.height() == b.height();
}

} // namespace

PanelView* PanelView::make(PlugIn& owner) {
    // The bundle's layout: the module beside this binary (Contents/x86_64-linux), its fonts in
    // Contents/Resources beside that folder.
    const std::string binaries =
        plugin::folderOf(plugin::binaryHolding(reinterpret_cast<const void*>(&PanelView::make)));
    if (binaries.empty()) return nullptr;
    std::string error;
    std::unique_ptr<plugin::PanelModuleLibrary> library = plugin::PanelModuleLibrary::open(
        binaries + "/tolvalite_panel.so", plugin::folderOf(binaries) + "/Resources", error);
    if (!library) return nullptr;
    return new PanelView(owner, std::move(library));
}

PanelView::PanelView(PlugIn& owner, std::unique_ptr<plugin::PanelModuleLibrary> library)
    : owner_(owner), library_(std::move(library)) {
    owner_.addRef();
}

PanelView::~PanelView() {
    close();
    setFrame(nullptr);
    owner_.viewGone(this);
    owner_.release();
}

tresult PanelView::queryInterface(const TUID iid, void** obj) noexcept {
    if (obj == nullptr) return kInvalidArgument;
    *obj = nullptr;
    if (sameUid(iid, FUnknown::kIid) || sameUid(iid, IPlugView::kIid))
        *obj = static_cast<IPlugView*>(this);
    else if (sameUid(iid, IPlugViewContentScaleSupport::kIid))
        *obj = static_cast<IPlugViewContentScaleSupport*>(this);
    else if (sameUid(iid, Linux::ITimerHandler::kIid))
        *obj = static_cast<Linux::ITimerHandler*>(this);
    else if (sameUid(iid, Linux::IEventHandler::kIid))
        *obj = static_cast<Linux::IEventHandler*>(this);
    if (*obj == nullptr) return kNoInterface;
    addRef();
    return kResultOk;
}

uint32 PanelView::addRef() noexcept {
    return ++refs_;
}

uint32 PanelView::release() noexcept {
    const uint32 left = --refs_;
    if (left == 0) delete this;
    return left;
}

tresult PanelView::isPlatformTypeSupported(FIDString type) noexcept {
    return isX11(type) ? kResultTrue : kResultFalse;
}

bool PanelView::ensurePanel() {
    if (panel_ != nullptr) return true;
    if (closed_) return false;
    const ZKPanelHost host{this, &value, &activity, &edit, &gesture, &resize};
    panel_ = module().create(&host, library_->resources().c_str());
    if (panel_ != nullptr && scale_) module().setContentScale(panel_, *scale_);
    return panel_ != nullptr;
}

tresult PanelView::attached(void* parent, FIDString type) noexcept {
    return guarded(tresult{kInternalError}, [&]() -> tresult {
        if (!isX11(type) || attached_ || closed_) return kResultFalse;
        if (parent == nullptr) return kInvalidArgument;
        // No loop of our own: without the host's there is nothing to run the panel.
        void* loop = nullptr;
        if (frame_ == nullptr ||
            frame_->queryInterface(Linux::IRunLoop::kIid, &loop) != kResultOk || loop == nullptr)
            return kResultFalse;
        loop_ = static_cast<Linux::IRunLoop*>(loop);
        const auto window = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(parent));
        if (!ensurePanel() || module().attach(panel_, window) != 0 ||
            loop_->registerTimer(this, kTimerMs) != kResultOk) {
            attached_ = true; // so that detach takes back what was done
            detach();
            return kResultFalse;
        }
        attached_ = true;
        uint32_t w = 0, h = 0;
        module().size(panel_, &w, &h);
        hostSize_ = rectOf(w, h);
        followConnection();
        return kResultOk;
    });
}

void PanelView::detach() {
    if (!attached_) return;
    attached_ = false;
    if (watchedFd_ >= 0) plugin::unwatchConnection(*this, watchedFd_);
    watchedFd_ = -1;
    loop_->unregisterTimer(this);
    // The panel releases the gestures the user still holds: their ends reach the host.
    if (panel_ != nullptr) module().destroy(panel_);
    panel_ = nullptr;
    wanted_.reset();
    loop_->release();
    loop_ = nullptr;
}

tresult PanelView::removed() noexcept {
    if (!attached_) return kResultFalse;
    guarded([&] { detach(); });
    return kResultOk;
}

void PanelView::close() noexcept {
    guarded([&] {
        detach();
        if (panel_ != nullptr) module().destroy(panel_);
        panel_ = nullptr;
        closed_ = true;
    });
}

tresult PanelView::getSize(ViewRect* size) noexcept {
    if (size == nullptr) return kInvalidArgument;
    return guarded(tresult{kInternalError}, [&]() -> tresult {
        if (!ensurePanel()) return kResultFalse;
        uint32_t w = 0, h = 0;
        module().size(panel_, &w, &h);
        *size = rectOf(w, h);
        return kResultOk;
    });
}

tresult PanelView::onSize(ViewRect* newSize) noexcept {
    if (newSize == nullptr || newSize->width() <= 0 || newSize->height() <= 0)
        return kInvalidArgument;
    return guarded(tresult{kInternalError}, [&]() -> tresult {
        if (!ensurePanel()) return kResultFalse;
        hostSize_ = *newSize;
        uint32_t w = 0, h = 0;
        module().size(panel_, &w, &h);
        // The host's answer to a size the panel asked for: already taken.
        if (!sameSize(rectOf(w, h), *newSize))
            module().setSize(panel_, static_cast<uint32_t>(newSize->width()),
                             static_cast<uint32_t>(newSize->height()));
        if (wanted_ && sameSize(*wanted_, hostSize_)) wanted_.reset();
        return kResultTrue;
    });
}

tresult PanelView::checkSizeConstraint(ViewRect* rect) noexcept {
    if (rect == nullptr) return kInvalidArgument;
    return guarded(tresult{kInternalError}, [&]() -> tresult {
        if (!ensurePanel()) return kResultFalse;
        auto w = static_cast<uint32_t>(std::max<int32>(rect->width(), 1));
        auto h = static_cast<uint32_t>(std::max<int32>(rect->height(), 1));
        module().constrain(panel_, &w, &h);
        rect->right = rect->left + static_cast<int32>(w);
        rect->bottom = rect->top + static_cast<int32>(h);
        return kResultTrue;
    });
}

tresult PanelView::setFrame(IPlugFrame* frame) noexcept {
    if (frame != nullptr) frame->addRef();
    if (frame_ != nullptr) frame_->release();
    frame_ = frame;
    return kResultOk;
}

tresult PanelView::setContentScaleFactor(ScaleFactor factor) noexcept {
    if (!(factor > 0.0f) || !std::isfinite(factor)) return kInvalidArgument;
    return guarded(tresult{kInternalError}, [&]() -> tresult {
        scale_ = factor;
        if (panel_ != nullptr) module().setContentScale(panel_, factor);
        askHostForSize(); // the window grew or shrank with the scale
        return kResultTrue;
    });
}

void PanelView::serve() noexcept {
    guarded([&] {
        if (!attached_ || panel_ == nullptr) return;
        module().idle(panel_);
        // A connection that broke has no descriptor to watch any more.
        followConnection();
        askHostForSize();
    });
}

void PanelView::onTimer() noexcept {
    serve();
}

void PanelView::onFDIsSet(Linux::FileDescriptor fd) noexcept {
    guarded([&] { plugin::connectionReady(fd); });
}

void PanelView::followConnection() {
    const int fd = panel_ != nullptr ? module().connection(panel_) : -1;
    if (fd == watchedFd_) return;
    if (watchedFd_ >= 0) plugin::unwatchConnection(*this, watchedFd_);
    watchedFd_ = fd;
    if (fd >= 0) plugin::watchConnection(*this, fd);
}

bool PanelView::watchFd(int fd) {
    return loop_ != nullptr && loop_->registerEventHandler(this, fd) == kResultOk;
}

void PanelView::unwatchFd(int) {
    if (loop_ != nullptr) loop_->unregisterEventHandler(this);
}

// Outside the panel's own calls, so the host's onSize finds the panel at rest.
void PanelView::askHostForSize() {
    if (!wanted_ || !attached_ || frame_ == nullptr) return;
    ViewRect rect = *wanted_;
    wanted_.reset();
    hostSize_ = rect;
    frame_->resizeView(this, &rect);
}

float PanelView::value(void* self, uint32_t id) {
    return static_cast<PanelView*>(self)->owner_.panelValue(id);
}

int PanelView::activity(void* self, uint32_t* blocks, int* bypassed) {
    const PlugIn& p = static_cast<PanelView*>(self)->owner_;
    if (blocks != nullptr) *blocks = p.processedBlocks();
    if (bypassed != nullptr) *bypassed = p.bypassed() ? 1 : 0;
    return 1;
}

void PanelView::edit(void* self, uint32_t id, float value) {
    static_cast<PanelView*>(self)->owner_.panelEdit(id, value);
}

void PanelView::gesture(void* self, uint32_t id, int begin) {
    static_cast<PanelView*>(self)->owner_.panelGesture(id, begin != 0);
}

void PanelView::resize(void* self, uint32_t width, uint32_t height) {
    auto* view = static_cast<PanelView*>(self);
    const ViewRect rect = rectOf(width, height);
    if (sameSize(rect, view->hostSize_))
        view->wanted_.reset();
    else
        view->wanted_ = rect;
}

} // namespace zk::vst3
