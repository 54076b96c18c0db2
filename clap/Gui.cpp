#include "Gui.h"

#include "PanelConnections.h"
#include "Plugin.h"

#include <cstring>

namespace zk::clap {
namespace {

// About 30 passes a second, as the panel's own clock would tick.
constexpr uint32_t kTimerMs = 33;

} // namespace

Gui::Gui(Plugin& plugin) : plugin_(plugin) {}

bool Gui::create(const char* api, bool floating) {
    if (panel_ != nullptr || api == nullptr || std::strcmp(api, CLAP_WINDOW_API_X11) != 0 ||
        floating)
        return false;
    HostLink& host = plugin_.host();
    if (host.timers == nullptr) {
        host.write(CLAP_LOG_ERROR, "the host offers no timer-support, which the panel runs on");
        return false;
    }
    std::string error;
    library_ = loadPanelModule(error);
    if (library_ == nullptr) {
        host.write(CLAP_LOG_ERROR, "no panel: %s", error.c_str());
        return false;
    }
    const ZKPanelHost panelHost{this,       &Gui::value,   &Gui::activity,
                                &Gui::edit, &Gui::gesture, &Gui::resize};
    panel_ = library_->module().create(&panelHost, library_->resources().c_str());
    if (panel_ == nullptr || !host.timers->register_timer(host.host, kTimerMs, &timer_)) {
        host.write(CLAP_LOG_ERROR, "the panel cannot be made");
        timer_ = CLAP_INVALID_ID;
        destroy();
        return false;
    }
    return true;
}

void Gui::destroy() {
    if (fd_ >= 0) plugin::unwatchConnection(*this, fd_);
    fd_ = -1;
    HostLink& host = plugin_.host();
    if (timer_ != CLAP_INVALID_ID) host.timers->unregister_timer(host.host, timer_);
    timer_ = CLAP_INVALID_ID;
    if (panel_ != nullptr) {
        // Gestures the user still holds end now, and go to the host as any edit does.
        module().destroy(panel_);
        panel_ = nullptr;
    }
    library_.reset();
}

bool Gui::setParent(const clap_window_t* window) {
    if (panel_ == nullptr || window == nullptr || window->api == nullptr ||
        std::strcmp(window->api, CLAP_WINDOW_API_X11) != 0 || window->x11 == 0)
        return false;
    if (module().attach(panel_, window->x11) != 0) return false;
    followConnection();
    return true;
}

bool Gui::setScale(double scale) {
    if (panel_ == nullptr || !(scale > 0.0)) return false;
    module().setContentScale(panel_, scale);
    return true;
}

bool Gui::size(uint32_t* width, uint32_t* height) {
    if (panel_ == nullptr || width == nullptr || height == nullptr) return false;
    module().size(panel_, width, height);
    return *width > 0 && *height > 0;
}

bool Gui::resizeHints(clap_gui_resize_hints_t* hints) {
    uint32_t width = 0, height = 0;
    if (hints == nullptr || !size(&width, &height)) return false;
    *hints = {true, true, true, width, height};
    return true;
}

bool Gui::adjustSize(uint32_t* width, uint32_t* height) {
    if (panel_ == nullptr || width == nullptr || height == nullptr) return false;
    module().constrain(panel_, width, height);
    return true;
}

bool Gui::setSize(uint32_t width, uint32_t height) {
    return panel_ != nullptr && module().setSize(panel_, width, height) == 0;
}

bool Gui::setVisible(bool visible) {
    if (panel_ == nullptr) return false;
    module().setVisible(panel_, visible ? 1 : 0);
    return true;
}

void Gui::onTimer(clap_id timer) {
    if (timer == timer_) idle();
}

void Gui::idle() {
    if (panel_ == nullptr) return;
    inIdle_ = true;
    module().idle(panel_);
    inIdle_ = false;
    followConnection();
}

// The connection the host watches for this panel is the one it has now: none before it is
// attached, none once the display went away.
void Gui::followConnection() {
    const int fd = module().connection(panel_);
    if (fd == fd_) return;
    if (fd_ >= 0) plugin::unwatchConnection(*this, fd_);
    fd_ = fd;
    if (fd_ >= 0) plugin::watchConnection(*this, fd_);
}

bool Gui::watchFd(int fd) {
    const HostLink& host = plugin_.host();
    return host.fds != nullptr && host.fds->register_fd(host.host, fd, CLAP_POSIX_FD_READ);
}

void Gui::unwatchFd(int fd) {
    const HostLink& host = plugin_.host();
    if (host.fds != nullptr) host.fds->unregister_fd(host.host, fd);
}

float Gui::value(void* self, uint32_t id) {
    plugin::Processor& core = static_cast<Gui*>(self)->plugin_.core();
    return id < plugin::kParamCount ? core.parameters().get(id) : 0.0f;
}

int Gui::activity(void* self, uint32_t* blocks, int* bypassed) {
    plugin::Processor& core = static_cast<Gui*>(self)->plugin_.core();
    if (blocks != nullptr) *blocks = core.processedBlocks();
    if (bypassed != nullptr) *bypassed = core.enabled() ? 0 : 1;
    return 1;
}

void Gui::edit(void* self, uint32_t id, float value) {
    Gui& gui = *static_cast<Gui*>(self);
    plugin::ParameterValues& values = gui.plugin_.core().parameters();
    if (!values.setKnob(id, value)) return;
    gui.plugin_.panelEdits().push({PanelEdit::Value, id, values.get(id)});
    gui.requestFlush();
}

void Gui::gesture(void* self, uint32_t id, int begin) {
    Gui& gui = *static_cast<Gui*>(self);
    if (!plugin::isKnob(id)) return;
    gui.plugin_.panelEdits().push({begin != 0 ? PanelEdit::Begin : PanelEdit::End, id, 0.0f});
    gui.requestFlush();
}

void Gui::resize(void* self, uint32_t width, uint32_t height) {
    Gui& gui = *static_cast<Gui*>(self);
    const HostLink& host = gui.plugin_.host();
    // Only the grip's sizes: the host knows those it set itself.
    if (gui.inIdle_ && host.gui != nullptr) host.gui->request_resize(host.host, width, height);
}

// While blocks run, process() hands the edits over anyway.
void Gui::requestFlush() {
    const HostLink& host = plugin_.host();
    if (!quiet_ && !plugin_.processing() && host.params != nullptr)
        host.params->request_flush(host.host);
}

} // namespace zk::clap
