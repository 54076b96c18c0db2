// A host that does what a plug-in scan or a session reload does, over and over: load the .clap,
// make each plug-in, use it (activate, blocks with parameter events, state saved and loaded;
// and its panel in "gui" mode), destroy it, unload the file. Run under valgrind by
// ClapCheckersTest: nothing of ours may stay behind once the file is gone.
// Usage: clap_load_cycles plugin|gui FILE CYCLES   (gui needs DISPLAY)
#include "abi/Clap.h"

#include <X11/Xlib.h>
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The host: timers for the panel (fired by the cycle itself), nothing else.
struct Host {
    std::vector<clap_id> timers;
    clap_host_t host{};
};

bool registerTimer(const clap_host_t* h, uint32_t, clap_id* id) {
    auto& self = *static_cast<Host*>(h->host_data);
    *id = static_cast<clap_id>(self.timers.size() + 1);
    self.timers.push_back(*id);
    return true;
}
bool unregisterTimer(const clap_host_t* h, clap_id id) {
    auto& timers = static_cast<Host*>(h->host_data)->timers;
    std::erase(timers, id);
    return true;
}
constexpr clap_host_timer_support_t kTimers{&registerTimer, &unregisterTimer};

const void* hostExtension(const clap_host_t*, const char* id) {
    return std::strcmp(id, CLAP_EXT_TIMER_SUPPORT) == 0 ? &kTimers : nullptr;
}
void noRequest(const clap_host_t*) {}

struct Stream {
    std::string bytes;
    size_t read = 0;
    static int64_t write(const clap_ostream_t* s, const void* data, uint64_t size) {
        static_cast<Stream*>(s->ctx)->bytes.append(static_cast<const char*>(data), size);
        return static_cast<int64_t>(size);
    }
    static int64_t readSome(const clap_istream_t* s, void* data, uint64_t size) {
        auto& self = *static_cast<Stream*>(s->ctx);
        const size_t n = std::min<size_t>(size, self.bytes.size() - self.read);
        std::memcpy(data, self.bytes.data() + self.read, n);
        self.read += n;
        return static_cast<int64_t>(n);
    }
};

struct Events {
    clap_event_param_value_t value{};
    clap_input_events_t list{this, &size, &get};
    static uint32_t size(const clap_input_events_t*) { return 1; }
    static const clap_event_header_t* get(const clap_input_events_t* l, uint32_t) {
        return &static_cast<Events*>(l->ctx)->value.header;
    }
};

bool use(const clap_plugin_t* p, uint32_t channels, Window parent) {
    if (!p->init(p) || !p->activate(p, 48000, 1, 512) || !p->start_processing(p)) return false;
    std::vector<float> audio(2 * 512, 0.1f);
    float* io[2] = {audio.data(), audio.data() + 512};
    clap_audio_buffer_t in{io, nullptr, channels, 0, 0}, out{io, nullptr, channels, 0, 0};
    Events events;
    events.value.header = {sizeof events.value, 100, CLAP_CORE_EVENT_SPACE_ID,
                           CLAP_EVENT_PARAM_VALUE, 0};
    events.value.param_id = 3;
    events.value.value = 4.0;
    clap_process_t block{0, 512, nullptr, &in, &out, 1, 1, &events.list, nullptr};
    if (p->process(p, &block) != CLAP_PROCESS_CONTINUE) return false;
    p->stop_processing(p);
    p->deactivate(p);
    const auto* state =
        static_cast<const clap_plugin_state_t*>(p->get_extension(p, CLAP_EXT_STATE));
    Stream saved;
    const clap_ostream_t os{&saved, &Stream::write};
    const clap_istream_t is{&saved, &Stream::readSome};
    if (!state->save(p, &os) || !state->load(p, &is)) return false;
    if (parent == 0) return true;
    const auto* gui = static_cast<const clap_plugin_gui_t*>(p->get_extension(p, CLAP_EXT_GUI));
    const auto* timer = static_cast<const clap_plugin_timer_support_t*>(
        p->get_extension(p, CLAP_EXT_TIMER_SUPPORT));
    clap_window_t window{};
    window.api = CLAP_WINDOW_API_X11;
    window.x11 = parent;
    if (!gui->create(p, CLAP_WINDOW_API_X11, false) || !gui->set_scale(p, 1.0) ||
        !gui->set_parent(p, &window) || !gui->show(p))
        return std::fprintf(stderr, "no panel\n"), false;
    for (int i = 0; i < 5; ++i)
        timer->on_timer(p, 1);
    gui->destroy(p);
    return true;
}

bool cycle(const char* file, Window parent) {
    void* module = dlopen(file, RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) return std::fprintf(stderr, "%s\n", dlerror()), false;
    const auto* entry = static_cast<const clap_plugin_entry_t*>(dlsym(module, "clap_entry"));
    if (entry == nullptr || !entry->init(file)) return std::fprintf(stderr, "no entry\n"), false;
    const auto* factory =
        static_cast<const clap_plugin_factory_t*>(entry->get_factory(CLAP_PLUGIN_FACTORY_ID));
    bool ok = factory != nullptr;
    for (uint32_t i = 0; ok && i < factory->get_plugin_count(factory); ++i) {
        Host host;
        host.host = {CLAP_VERSION, &host,          "load cycles", "",         "",
                     "1.0",        &hostExtension, &noRequest,    &noRequest, &noRequest};
        const clap_plugin_t* p = factory->create_plugin(
            factory, &host.host, factory->get_plugin_descriptor(factory, i)->id);
        ok = p != nullptr && use(p, i + 1, parent);
        if (p != nullptr) p->destroy(p);
        ok = ok && host.timers.empty();
    }
    entry->deinit();
    return dlclose(module) == 0 && ok;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4) return std::fprintf(stderr, "usage: clap_load_cycles plugin|gui FILE N\n"), 2;
    const bool gui = std::strcmp(argv[1], "gui") == 0;
    Display* dpy = nullptr;
    Window parent = 0;
    if (gui) {
        dpy = XOpenDisplay(nullptr);
        if (dpy == nullptr) return std::fprintf(stderr, "no display\n"), 1;
        parent = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 400, 800, 0, 0, 0);
        XMapWindow(dpy, parent);
        XSync(dpy, False);
    }
    for (int i = 0; i < std::atoi(argv[3]); ++i)
        if (!cycle(argv[2], parent)) return std::fprintf(stderr, "cycle %d failed\n", i), 1;
    if (dpy != nullptr) {
        XDestroyWindow(dpy, parent);
        XCloseDisplay(dpy);
    }
    return 0;
}
