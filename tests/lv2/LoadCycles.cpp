// A host that does what a plug-in scan or a session reload does, over and over: load a binary,
// make an instance, use it, free it, unload the binary. Run under valgrind by CheckersTest:
// nothing of ours may stay behind once the binary is gone.
// Usage: lv2_load_cycles plugin BINARY CYCLES
//        lv2_load_cycles ui BINARY CYCLES     (needs DISPLAY; makes its own parent window)
#include "Uris.h"

#include <X11/Xlib.h>
#include <dlfcn.h>
#include <lv2/core/lv2.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// A URID map without allocation after start: a fixed table.
struct Map {
    const char* uris[64]{};
    size_t count = 0;
    static LV2_URID map(LV2_URID_Map_Handle handle, const char* uri) {
        auto* self = static_cast<Map*>(handle);
        for (size_t i = 0; i < self->count; ++i)
            if (std::strcmp(self->uris[i], uri) == 0) return static_cast<LV2_URID>(i + 1);
        if (self->count == 64) return 0;
        self->uris[self->count] = strdup(uri);
        return static_cast<LV2_URID>(++self->count);
    }
    ~Map() {
        for (size_t i = 0; i < count; ++i)
            std::free(const_cast<char*>(uris[i]));
    }
};

bool pluginCycle(const char* binary) {
    void* module = dlopen(binary, RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) return std::fprintf(stderr, "%s\n", dlerror()), false;
    auto entry =
        reinterpret_cast<const LV2_Descriptor* (*)(uint32_t)>(dlsym(module, "lv2_descriptor"));
    for (uint32_t index = 0; entry != nullptr && entry(index) != nullptr; ++index) {
        const LV2_Descriptor* d = entry(index);
        Map map;
        LV2_URID_Map mapFeature{&map, &Map::map};
        const LV2_Feature mapEntry{LV2_URID__map, &mapFeature};
        const LV2_Feature* features[] = {&mapEntry, nullptr};
        LV2_Handle h = d->instantiate(d, 48000, "", features);
        if (h == nullptr) return std::fprintf(stderr, "no instance\n"), false;
        std::vector<float> controls(7, 0.0f), audio(4 * 512, 0.1f);
        controls[3] = 4.0f;
        controls[6] = 1.0f;
        for (uint32_t p = 0; p < 7; ++p)
            d->connect_port(h, p, &controls[p]);
        for (uint32_t p = 7; p < 7 + 2 * (index + 1); ++p)
            d->connect_port(h, p, audio.data() + 512 * (p - 7));
        d->activate(h);
        d->run(h, 512);
        d->deactivate(h);
        d->cleanup(h);
    }
    return dlclose(module) == 0;
}

bool uiCycle(const char* binary, Display* dpy, Window parent) {
    void* module = dlopen(binary, RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) return std::fprintf(stderr, "%s\n", dlerror()), false;
    auto entry =
        reinterpret_cast<const LV2UI_Descriptor* (*)(uint32_t)>(dlsym(module, "lv2ui_descriptor"));
    const LV2UI_Descriptor* d = entry != nullptr ? entry(0) : nullptr;
    if (d == nullptr) return std::fprintf(stderr, "no UI descriptor\n"), false;
    Map map;
    LV2_URID_Map mapFeature{&map, &Map::map};
    const LV2_Feature mapEntry{LV2_URID__map, &mapFeature};
    const LV2_Feature parentEntry{LV2_UI__parent, reinterpret_cast<void*>(parent)};
    const LV2_Feature* features[] = {&mapEntry, &parentEntry, nullptr};
    const auto write = [](LV2UI_Controller, uint32_t, uint32_t, uint32_t, const void*) {};
    LV2UI_Widget widget = nullptr;
    const std::string bundle = std::string(binary).substr(0, std::string(binary).rfind("/ui/"));
    LV2UI_Handle ui =
        d->instantiate(d, zk::lv2::kStereoUri, bundle.c_str(), write, nullptr, &widget, features);
    if (ui == nullptr) return std::fprintf(stderr, "no UI\n"), false;
    const auto* idle =
        static_cast<const LV2UI_Idle_Interface*>(d->extension_data(LV2_UI__idleInterface));
    const float meter = -6.0f;
    for (int i = 0; i < 5; ++i) {
        d->port_event(ui, 4, sizeof meter, 0, &meter);
        if (idle != nullptr) idle->idle(ui);
    }
    d->cleanup(ui);
    XSync(dpy, False);
    return dlclose(module) == 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4) return std::fprintf(stderr, "usage: lv2_load_cycles plugin|ui BINARY N\n"), 2;
    const std::string mode = argv[1];
    const int cycles = std::atoi(argv[3]);
    Display* dpy = nullptr;
    Window parent = 0;
    if (mode == "ui") {
        dpy = XOpenDisplay(nullptr);
        if (dpy == nullptr) return std::fprintf(stderr, "no display\n"), 1;
        parent = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 400, 800, 0, 0, 0);
        XMapWindow(dpy, parent);
        XSync(dpy, False);
    }
    for (int i = 0; i < cycles; ++i)
        if (!(mode == "ui" ? uiCycle(argv[2], dpy, parent) : pluginCycle(argv[2]))) return 1;
    if (dpy != nullptr) {
        XDestroyWindow(dpy, parent);
        XCloseDisplay(dpy);
    }
    return 0;
}
