// Probe plug-ins that prove the test host's checks: one well-behaved effect (a stereo gain with
// state, sample-accurate parameter events, a timer that writes to a pipe the host watches) and,
// under ids of their own, copies of it that each break one rule of the interface. Written on
// our ABI declarations, as the real plug-in is.
#include "abi/Clap.h"

#include <pthread.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

namespace {

// The one rule each probe breaks (kClean: none).
enum Misdeed {
    kClean,
    kAllocInProcess,
    kLockInProcess,
    kHostInCreate,
    kRescanOnAudio,
    kFlushRequestOnAudio,
    kRescanAllWhileActive,
    kUnknownTimer,
    kFdTwice,
    kBadFd,
    kKeepsTimer,
    kLatencyOutsideActivate,
    kTailOffAudio,
    kLateEvent,
    kNanOutput,
    kMisdeedCount
};

const char* const kSuffixes[kMisdeedCount] = {"clean",
                                              "alloc-in-process",
                                              "lock-in-process",
                                              "host-in-create",
                                              "rescan-on-audio",
                                              "flush-request-on-audio",
                                              "rescan-all-while-active",
                                              "unknown-timer",
                                              "fd-twice",
                                              "bad-fd",
                                              "keeps-timer",
                                              "latency-outside-activate",
                                              "tail-off-audio",
                                              "late-event",
                                              "nan-output"};

constexpr clap_id kGain = 7;  // 0..1, default 0.5
constexpr clap_id kTicks = 9; // read-only: timer ticks that came back through the pipe

const char* const kFeatures[] = {CLAP_PLUGIN_FEATURE_AUDIO_EFFECT, CLAP_PLUGIN_FEATURE_UTILITY,
                                 CLAP_PLUGIN_FEATURE_STEREO, nullptr};

struct Descriptors {
    std::string ids[kMisdeedCount];
    clap_plugin_descriptor_t d[kMisdeedCount];
    Descriptors() {
        for (int m = 0; m < kMisdeedCount; ++m) {
            ids[m] = std::string("org.tolvalite.test.probe.") + kSuffixes[m];
            d[m] =
                clap_plugin_descriptor_t{CLAP_VERSION, ids[m].c_str(), "Probe", "TolvaLite", "", "",
                                         "",           "1.0.0",        "",      kFeatures};
        }
    }
};
const Descriptors& descriptors() {
    static const Descriptors all;
    return all;
}

struct Probe {
    clap_plugin_t plugin{};
    Misdeed misdeed = kClean;
    const clap_host_t* host = nullptr;
    const clap_host_params_t* hostParams = nullptr;
    const clap_host_latency_t* hostLatency = nullptr;
    const clap_host_tail_t* hostTail = nullptr;
    const clap_host_log_t* hostLog = nullptr;
    const clap_host_thread_check_t* threads = nullptr;
    const clap_host_timer_support_t* hostTimers = nullptr;
    const clap_host_posix_fd_support_t* hostFds = nullptr;
    double gain = 0.5;
    double ticks = 0;
    clap_id timer = CLAP_INVALID_ID;
    int pipe[2] = {-1, -1};
    pthread_mutex_t mutex = PTHREAD_MUTEX_INITIALIZER;
};

} // namespace
extern std::string* probeKept;
namespace {

Probe& self(const clap_plugin_t* p) {
    return *static_cast<Probe*>(p->plugin_data);
}

template <typename T> const T* hostExt(const Probe& p, const char* id) {
    return static_cast<const T*>(p.host->get_extension(p.host, id));
}

void complain(const Probe& p, const char* what) {
    if (p.hostLog != nullptr) p.hostLog->log(p.host, CLAP_LOG_HOST_MISBEHAVING, what);
}

bool init(const clap_plugin_t* plugin) {
    Probe& p = self(plugin);
    p.hostParams = hostExt<clap_host_params_t>(p, CLAP_EXT_PARAMS);
    p.hostLatency = hostExt<clap_host_latency_t>(p, CLAP_EXT_LATENCY);
    p.hostTail = hostExt<clap_host_tail_t>(p, CLAP_EXT_TAIL);
    p.hostLog = hostExt<clap_host_log_t>(p, CLAP_EXT_LOG);
    p.threads = hostExt<clap_host_thread_check_t>(p, CLAP_EXT_THREAD_CHECK);
    p.hostTimers = hostExt<clap_host_timer_support_t>(p, CLAP_EXT_TIMER_SUPPORT);
    p.hostFds = hostExt<clap_host_posix_fd_support_t>(p, CLAP_EXT_POSIX_FD_SUPPORT);
    if (p.threads != nullptr && !p.threads->is_main_thread(p.host)) complain(p, "init off main");
    if (p.hostTimers == nullptr || p.hostFds == nullptr || ::pipe(p.pipe) != 0) return false;
    if (!p.hostTimers->register_timer(p.host, 20, &p.timer)) return false;
    if (!p.hostFds->register_fd(p.host, p.pipe[0], CLAP_POSIX_FD_READ)) return false;
    clap_id spare = 0;
    switch (p.misdeed) {
    case kUnknownTimer:
        p.hostTimers->unregister_timer(p.host, 12345);
        break;
    case kFdTwice:
        p.hostFds->register_fd(p.host, p.pipe[0], CLAP_POSIX_FD_READ);
        break;
    case kBadFd:
        p.hostFds->register_fd(p.host, 1 << 20, CLAP_POSIX_FD_READ);
        break;
    case kKeepsTimer:
        p.hostTimers->register_timer(p.host, 100, &spare);
        break;
    case kLatencyOutsideActivate:
        p.hostLatency->changed(p.host);
        break;
    case kTailOffAudio:
        p.hostTail->changed(p.host);
        break;
    default:
        break;
    }
    return true;
}

void destroy(const clap_plugin_t* plugin) {
    Probe* p = &self(plugin);
    delete probeKept; // the alloc-in-process probe's, made on purpose
    probeKept = nullptr;
    if (p->timer != CLAP_INVALID_ID) p->hostTimers->unregister_timer(p->host, p->timer);
    if (p->pipe[0] >= 0) {
        p->hostFds->unregister_fd(p->host, p->pipe[0]);
        close(p->pipe[0]);
        close(p->pipe[1]);
    }
    delete p;
}

bool activate(const clap_plugin_t*, double, uint32_t, uint32_t) {
    return true;
}
void deactivate(const clap_plugin_t*) {}
bool startProcessing(const clap_plugin_t*) {
    return true;
}
void stopProcessing(const clap_plugin_t*) {}
void reset(const clap_plugin_t*) {}

// Takes one event of the host's (only the gain's values matter here).
void applyEvent(Probe& p, const clap_event_header_t& e) {
    if (e.space_id != CLAP_CORE_EVENT_SPACE_ID || e.type != CLAP_EVENT_PARAM_VALUE) return;
    const auto& v = reinterpret_cast<const clap_event_param_value_t&>(e);
    if (v.param_id == kGain) p.gain = std::fmin(1.0, std::fmax(0.0, v.value));
}

clap_process_status process(const clap_plugin_t* plugin, const clap_process_t* block) {
    Probe& p = self(plugin);
    if (p.threads != nullptr && !p.threads->is_audio_thread(p.host))
        complain(p, "process off audio");
    const uint32_t n = block->frames_count;
    const uint32_t events = block->in_events->size(block->in_events);
    uint32_t next = 0;
    for (uint32_t i = 0; i < n; ++i) {
        // Each event takes effect from its own frame.
        while (next < events) {
            const clap_event_header_t* e = block->in_events->get(block->in_events, next);
            if (e->time > i) break;
            applyEvent(p, *e);
            ++next;
        }
        for (uint32_t c = 0; c < 2; ++c)
            block->audio_outputs[0].data32[c][i] =
                static_cast<float>(block->audio_inputs[0].data32[c][i] * p.gain);
    }
    clap_event_param_value_t out{};
    out.header = {sizeof out, n > 0 ? n - 1 : 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE,
                  0};
    out.param_id = kTicks;
    out.note_id = -1;
    out.port_index = out.channel = out.key = -1;
    out.value = p.ticks;
    switch (p.misdeed) {
    case kAllocInProcess:
        delete probeKept;
        probeKept = new std::string(64, 'x');
        break;
    case kLockInProcess:
        pthread_mutex_lock(&p.mutex);
        pthread_mutex_unlock(&p.mutex);
        break;
    case kRescanOnAudio:
        p.hostParams->rescan(p.host, CLAP_PARAM_RESCAN_VALUES);
        break;
    case kFlushRequestOnAudio:
        p.hostParams->request_flush(p.host);
        break;
    case kRescanAllWhileActive:
        p.host->request_callback(p.host);
        break;
    case kLateEvent:
        out.header.time = n;
        break;
    case kNanOutput:
        block->audio_outputs[0].data32[0][0] = std::numeric_limits<float>::quiet_NaN();
        break;
    default:
        break;
    }
    block->out_events->try_push(block->out_events, &out.header);
    return CLAP_PROCESS_CONTINUE;
}

void onMainThread(const clap_plugin_t* plugin) {
    Probe& p = self(plugin);
    if (p.misdeed == kRescanAllWhileActive) p.hostParams->rescan(p.host, CLAP_PARAM_RESCAN_ALL);
}

// clap.audio-ports: one stereo port each way, processable in place.
uint32_t portCount(const clap_plugin_t*, bool) {
    return 1;
}
bool portGet(const clap_plugin_t*, uint32_t index, bool, clap_audio_port_info_t* info) {
    if (index != 0) return false;
    *info = clap_audio_port_info_t{};
    info->id = 0;
    std::snprintf(info->name, sizeof info->name, "main");
    info->flags = CLAP_AUDIO_PORT_IS_MAIN;
    info->channel_count = 2;
    info->port_type = CLAP_PORT_STEREO;
    info->in_place_pair = 0;
    return true;
}
constexpr clap_plugin_audio_ports_t kPorts{&portCount, &portGet};

// clap.params: the gain and the read-only tick count.
uint32_t paramCount(const clap_plugin_t*) {
    return 2;
}
bool paramInfo(const clap_plugin_t*, uint32_t index, clap_param_info_t* info) {
    if (index > 1) return false;
    *info = clap_param_info_t{};
    info->id = index == 0 ? kGain : kTicks;
    info->flags = index == 0 ? CLAP_PARAM_IS_AUTOMATABLE : CLAP_PARAM_IS_READONLY;
    std::snprintf(info->name, sizeof info->name, index == 0 ? "Gain" : "Ticks");
    info->max_value = index == 0 ? 1.0 : 1e9;
    info->default_value = index == 0 ? 0.5 : 0.0;
    return true;
}
bool paramValue(const clap_plugin_t* plugin, clap_id id, double* out) {
    if (id != kGain && id != kTicks) return false;
    *out = id == kGain ? self(plugin).gain : self(plugin).ticks;
    return true;
}
bool paramText(const clap_plugin_t*, clap_id id, double value, char* out, uint32_t capacity) {
    if (id != kGain && id != kTicks) return false;
    std::snprintf(out, capacity, "%.2f", value);
    return true;
}
bool paramParse(const clap_plugin_t*, clap_id id, const char* text, double* out) {
    char* end = nullptr;
    *out = std::strtod(text, &end);
    return (id == kGain || id == kTicks) && end != text;
}
void paramFlush(const clap_plugin_t* plugin, const clap_input_events_t* in,
                const clap_output_events_t*) {
    for (uint32_t i = 0; i < in->size(in); ++i)
        applyEvent(self(plugin), *in->get(in, i));
}
constexpr clap_plugin_params_t kParams{&paramCount, &paramInfo,  &paramValue,
                                       &paramText,  &paramParse, &paramFlush};

// clap.state: "PRB1" and the gain, written and read in loops over short calls.
constexpr char kMagic[4] = {'P', 'R', 'B', '1'};
bool stateSave(const clap_plugin_t* plugin, const clap_ostream_t* stream) {
    char bytes[12];
    std::memcpy(bytes, kMagic, 4);
    std::memcpy(bytes + 4, &self(plugin).gain, 8);
    for (size_t done = 0; done < sizeof bytes;) {
        const int64_t n = stream->write(stream, bytes + done, sizeof bytes - done);
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}
bool stateLoad(const clap_plugin_t* plugin, const clap_istream_t* stream) {
    char bytes[13]; // one more than a state holds, to see that it ends
    size_t done = 0;
    for (int64_t n = 1; n > 0 && done < sizeof bytes; done += static_cast<size_t>(n)) {
        n = stream->read(stream, bytes + done, sizeof bytes - done);
        if (n < 0) return false;
    }
    if (done != 12 || std::memcmp(bytes, kMagic, 4) != 0) return false;
    double gain = 0;
    std::memcpy(&gain, bytes + 4, 8);
    if (!(gain >= 0.0 && gain <= 1.0)) return false;
    self(plugin).gain = gain;
    return true;
}
constexpr clap_plugin_state_t kState{&stateSave, &stateLoad};

// Each timer tick goes round the host's descriptor watch: written here, read in onFd.
void onTimer(const clap_plugin_t* plugin, clap_id) {
    const char tick = 1;
    if (write(self(plugin).pipe[1], &tick, 1) != 1) complain(self(plugin), "pipe full");
}
constexpr clap_plugin_timer_support_t kTimers{&onTimer};
void onFd(const clap_plugin_t* plugin, int fd, clap_posix_fd_flags_t flags) {
    char ticks[64];
    if ((flags & CLAP_POSIX_FD_READ) == 0) return;
    const ssize_t n = read(fd, ticks, sizeof ticks);
    if (n > 0) self(plugin).ticks += static_cast<double>(n);
}
constexpr clap_plugin_posix_fd_support_t kFds{&onFd};

uint32_t latencyGet(const clap_plugin_t*) {
    return 0;
}
constexpr clap_plugin_latency_t kLatency{&latencyGet};
uint32_t tailGet(const clap_plugin_t*) {
    return 0;
}
constexpr clap_plugin_tail_t kTail{&tailGet};

const void* getExtension(const clap_plugin_t*, const char* id) {
    const std::pair<const char*, const void*> all[] = {{CLAP_EXT_AUDIO_PORTS, &kPorts},
                                                       {CLAP_EXT_PARAMS, &kParams},
                                                       {CLAP_EXT_STATE, &kState},
                                                       {CLAP_EXT_TIMER_SUPPORT, &kTimers},
                                                       {CLAP_EXT_POSIX_FD_SUPPORT, &kFds},
                                                       {CLAP_EXT_LATENCY, &kLatency},
                                                       {CLAP_EXT_TAIL, &kTail}};
    for (const auto& [name, table] : all)
        if (std::strcmp(name, id) == 0) return table;
    return nullptr;
}

uint32_t factoryCount(const clap_plugin_factory_t*) {
    return kMisdeedCount;
}
const clap_plugin_descriptor_t* factoryDescriptor(const clap_plugin_factory_t*, uint32_t i) {
    return i < kMisdeedCount ? &descriptors().d[i] : nullptr;
}
const clap_plugin_t* factoryCreate(const clap_plugin_factory_t*, const clap_host_t* host,
                                   const char* id) {
    for (int m = 0; m < kMisdeedCount; ++m) {
        if (descriptors().ids[m] != id) continue;
        auto* p = new Probe;
        p->misdeed = static_cast<Misdeed>(m);
        p->host = host;
        if (p->misdeed == kHostInCreate) host->get_extension(host, CLAP_EXT_LOG);
        p->plugin = clap_plugin_t{&descriptors().d[m],
                                  p,
                                  &init,
                                  &destroy,
                                  &activate,
                                  &deactivate,
                                  &startProcessing,
                                  &stopProcessing,
                                  &reset,
                                  &process,
                                  &getExtension,
                                  &onMainThread};
        return &p->plugin;
    }
    return nullptr;
}
constexpr clap_plugin_factory_t kFactory{&factoryCount, &factoryDescriptor, &factoryCreate};

bool entryInit(const char*) {
    return true;
}
void entryDeinit() {}
const void* entryFactory(const char* id) {
    return std::strcmp(id, CLAP_PLUGIN_FACTORY_ID) == 0 ? &kFactory : nullptr;
}

} // namespace

// Outside the unnamed namespace, so the compiler cannot prove nobody reads it and drop the
// allocation that the alloc-in-process probe makes on purpose.
std::string* probeKept = nullptr;

extern "C" __attribute__((visibility("default")))
const clap_plugin_entry_t clap_entry = {CLAP_VERSION, &entryInit, &entryDeinit, &entryFactory};
