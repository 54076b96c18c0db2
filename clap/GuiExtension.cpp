// clap.gui, clap.timer-support and clap.posix-fd-support: the C functions over Gui, each
// behind the barrier. X11, embedded, is the one api. [main-thread]
#include "Extensions.h"
#include "Gui.h"
#include "PanelConnections.h"
#include "Plugin.h"

#include <cstring>

namespace zk::clap {
namespace {

// `call` on the instance's panel object (whether or not a panel exists), behind the barrier;
// false for a null plug-in pointer or when it throws.
template <typename Call> bool withGui(const clap_plugin_t* p, Call&& call) noexcept {
    return Plugin::call(p, false, [&](Plugin& self) { return call(self.gui()); });
}

bool isApiSupported(const clap_plugin_t*, const char* api, bool floating) noexcept {
    return api != nullptr && std::strcmp(api, CLAP_WINDOW_API_X11) == 0 && !floating;
}

bool preferredApi(const clap_plugin_t*, const char** api, bool* floating) noexcept {
    if (api == nullptr || floating == nullptr) return false;
    *api = CLAP_WINDOW_API_X11;
    *floating = false;
    return true;
}

bool create(const clap_plugin_t* p, const char* api, bool floating) noexcept {
    return withGui(p, [&](Gui& g) { return g.create(api, floating); });
}

void destroy(const clap_plugin_t* p) noexcept {
    withGui(p, [](Gui& g) {
        g.destroy();
        return true;
    });
}

bool setScale(const clap_plugin_t* p, double scale) noexcept {
    return withGui(p, [&](Gui& g) { return g.setScale(scale); });
}

bool getSize(const clap_plugin_t* p, uint32_t* width, uint32_t* height) noexcept {
    return withGui(p, [&](Gui& g) { return g.size(width, height); });
}

bool canResize(const clap_plugin_t* p) noexcept {
    return Plugin::of(p) != nullptr;
}

bool resizeHints(const clap_plugin_t* p, clap_gui_resize_hints_t* hints) noexcept {
    return withGui(p, [&](Gui& g) { return g.resizeHints(hints); });
}

bool adjustSize(const clap_plugin_t* p, uint32_t* width, uint32_t* height) noexcept {
    return withGui(p, [&](Gui& g) { return g.adjustSize(width, height); });
}

bool setSize(const clap_plugin_t* p, uint32_t width, uint32_t height) noexcept {
    return withGui(p, [&](Gui& g) { return g.setSize(width, height); });
}

bool setParent(const clap_plugin_t* p, const clap_window_t* window) noexcept {
    return withGui(p, [&](Gui& g) { return g.setParent(window); });
}

// Floating panels are not offered.
bool setTransient(const clap_plugin_t*, const clap_window_t*) noexcept {
    return false;
}
void suggestTitle(const clap_plugin_t*, const char*) noexcept {}

bool show(const clap_plugin_t* p) noexcept {
    return withGui(p, [](Gui& g) { return g.setVisible(true); });
}

bool hide(const clap_plugin_t* p) noexcept {
    return withGui(p, [](Gui& g) { return g.setVisible(false); });
}

void onTimer(const clap_plugin_t* p, clap_id timer) noexcept {
    withGui(p, [&](Gui& g) {
        g.onTimer(timer);
        return true;
    });
}

void onFd(const clap_plugin_t* p, int fd, clap_posix_fd_flags_t) noexcept {
    Plugin::call(p, [&](Plugin&) { plugin::connectionReady(fd); });
}

} // namespace

const clap_plugin_gui_t kGuiExtension{&isApiSupported, &preferredApi, &create,    &destroy,
                                      &setScale,       &getSize,      &canResize, &resizeHints,
                                      &adjustSize,     &setSize,      &setParent, &setTransient,
                                      &suggestTitle,   &show,         &hide};
const clap_plugin_timer_support_t kTimerExtension{&onTimer};
const clap_plugin_posix_fd_support_t kFdExtension{&onFd};

} // namespace zk::clap
