#include "ClapHost.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

namespace zk::clap::test {

clap_host_t makeHost(ClapHost* host); // HostCallbacks.cpp

namespace {

// `text` of at most `capacity` bytes holds its terminating NUL.
bool terminated(const char* text, size_t capacity) {
    return std::memchr(text, '\0', capacity) != nullptr;
}

} // namespace

ClapHost::ClapHost(const ClapModule& module, HostOptions options)
    : module_(module), options_(std::move(options)), loop_(record_), host_(makeHost(this)),
      main_(std::this_thread::get_id()) {}

ClapHost::~ClapHost() {
    destroy();
}

bool ClapHost::create(const std::string& id) {
    destroy();
    initStarted_ = false;
    const clap_plugin_factory_t* f = module_.factory();
    plugin_ = f->create_plugin(f, &host_, id.c_str());
    if (plugin_ == nullptr) return false;
    if (plugin_->desc == nullptr || !ClapModule::descriptorProblem(*plugin_->desc).empty())
        record_.fault(Fault::BadDescriptor, "factory.create_plugin");
    // Some factories make a plug-in for any id they are asked; what they make is not the
    // plug-in asked for, so the host takes nothing it did not ask for.
    if (plugin_->desc == nullptr || plugin_->desc->id == nullptr || id != plugin_->desc->id) {
        plugin_->destroy(plugin_);
        plugin_ = nullptr;
        return false;
    }
    initStarted_ = true;
    if (!plugin_->init(plugin_)) {
        plugin_->destroy(plugin_);
        plugin_ = nullptr;
        loop_.expectEmpty("init failed");
        return false;
    }
    params(); // the ids output events may name
    return true;
}

std::vector<PortInfo> ClapHost::ports(bool input) {
    std::vector<PortInfo> out;
    const auto* ext = extension<clap_plugin_audio_ports_t>(CLAP_EXT_AUDIO_PORTS);
    if (ext == nullptr) return out;
    const uint32_t n = ext->count(plugin_, input);
    for (uint32_t i = 0; i < n; ++i) {
        clap_audio_port_info_t info{};
        std::memset(info.name, 'x', sizeof info.name); // an unterminated name shows
        if (!ext->get(plugin_, i, input, &info) || !terminated(info.name, sizeof info.name) ||
            info.channel_count == 0 || info.channel_count > 64) {
            record_.fault(Fault::BadPort, "audio-ports.get");
            continue;
        }
        out.push_back(PortInfo{info.id, info.name, info.port_type ? info.port_type : "", info.flags,
                               info.channel_count, info.in_place_pair});
    }
    return out;
}

void ClapHost::buildBuffers(uint32_t frames) {
    capacity_ = frames;
    auto build = [frames](const std::vector<PortInfo>& ports, std::vector<Port>& built,
                          std::vector<clap_audio_buffer_t>& buffers) {
        built.assign(ports.size(), Port{});
        buffers.clear();
        for (size_t p = 0; p < ports.size(); ++p) {
            Port& port = built[p];
            port.data.assign(ports[p].channels, std::vector<float>(frames, 0.0f));
            for (auto& channel : port.data)
                port.pointers.push_back(channel.data());
            port.buffer.data32 = port.pointers.data();
            port.buffer.channel_count = ports[p].channels;
            buffers.push_back(port.buffer);
        }
    };
    build(inPorts_, in_, inBuffers_);
    build(outPorts_, out_, outBuffers_);
    if (!options_.inPlace) return;
    // An output whose partner input has as many channels writes over that input.
    for (size_t o = 0; o < outPorts_.size(); ++o)
        for (size_t i = 0; i < inPorts_.size(); ++i)
            if (outPorts_[o].inPlacePair == inPorts_[i].id &&
                inPorts_[i].channels == outPorts_[o].channels) {
                out_[o].pointers = in_[i].pointers;
                out_[o].buffer.data32 = out_[o].pointers.data();
                outBuffers_[o] = out_[o].buffer;
            }
}

bool ClapHost::activate(double rate, uint32_t minFrames, uint32_t maxFrames) {
    if (plugin_ == nullptr) return false;
    inPorts_ = ports(true);
    outPorts_ = ports(false);
    buildBuffers(maxFrames);
    params();
    activating_ = true;
    const bool ok = plugin_->activate(plugin_, rate, minFrames, maxFrames);
    activating_ = false;
    active_ = ok;
    return ok;
}

void ClapHost::deactivate() {
    if (plugin_ == nullptr || !active_) return;
    if (processing_)
        audio_.run([this] {
            plugin_->stop_processing(plugin_);
            processing_ = false;
        });
    plugin_->deactivate(plugin_);
    active_ = false;
}

ProcessResult ClapHost::process(uint32_t frames, const std::vector<ParamEvent>& events) {
    InputEvents in;
    in.set(events);
    return process(frames, in);
}

ProcessResult ClapHost::process(uint32_t frames, const InputEvents& events) {
    if (frames > capacity_) buildBuffers(frames); // a test asking for more than it activated with
    ProcessResult r;
    bool started = true;
    clap_process_t block{};
    block.steady_time = steadyTime_;
    block.frames_count = frames;
    block.audio_inputs = inBuffers_.data();
    block.audio_outputs = outBuffers_.data();
    block.audio_inputs_count = static_cast<uint32_t>(inBuffers_.size());
    block.audio_outputs_count = static_cast<uint32_t>(outBuffers_.size());
    block.in_events = events.list();
    block.out_events = outEvents_.list();
    outEvents_.begin(frames, &paramIds_);
    audio_.run([&] {
        if (active_ && !processing_) started = processing_ = plugin_->start_processing(plugin_);
        if (!started) return;
        const trap::Watch watch;
        r.status = plugin_->process(plugin_, &block);
        r.trapped = watch.counts();
    });
    steadyTime_ += frames;
    if (!started) {
        record_.fault(Fault::CallFailed, "start_processing");
        return r;
    }
    if (r.trapped.allocations + r.trapped.heapCalls + r.trapped.locks > 0)
        record_.fault(Fault::NotRealTimeSafe, "process");
    if (r.status < CLAP_PROCESS_ERROR || r.status > CLAP_PROCESS_SLEEP)
        record_.fault(Fault::BadStatus, "process");
    if (r.status != CLAP_PROCESS_ERROR) {
        bool finite = true;
        for (const Port& port : out_)
            for (const float* channel : port.pointers)
                for (uint32_t i = 0; i < frames; ++i)
                    finite = finite && std::isfinite(channel[i]);
        if (!finite) record_.fault(Fault::NonFinite, "process");
    }
    r.events = outEvents_.events();
    return r;
}

void ClapHost::reset() {
    if (plugin_ != nullptr) audio_.run([this] { plugin_->reset(plugin_); });
}

ProcessResult ClapHost::flush(const std::vector<ParamEvent>& events) {
    ProcessResult r;
    const auto* ext = extension<clap_plugin_params_t>(CLAP_EXT_PARAMS);
    if (ext == nullptr) return r;
    InputEvents in;
    in.set(events);
    flushEvents_.begin(0, &paramIds_);
    if (active_) {
        audio_.run([&] {
            const trap::Watch watch;
            ext->flush(plugin_, in.list(), flushEvents_.list());
            r.trapped = watch.counts();
        });
        if (r.trapped.allocations + r.trapped.heapCalls + r.trapped.locks > 0)
            record_.fault(Fault::NotRealTimeSafe, "params.flush");
    } else {
        ext->flush(plugin_, in.list(), flushEvents_.list());
    }
    r.status = CLAP_PROCESS_CONTINUE;
    r.events = flushEvents_.events();
    return r;
}

std::vector<ParamInfo> ClapHost::params() {
    std::vector<ParamInfo> out;
    const auto* ext = extension<clap_plugin_params_t>(CLAP_EXT_PARAMS);
    if (ext == nullptr) return out;
    const uint32_t n = ext->count(plugin_);
    for (uint32_t i = 0; i < n; ++i) {
        clap_param_info_t info{};
        std::memset(info.name, 'x', sizeof info.name);
        std::memset(info.module, 'x', sizeof info.module);
        const bool ok = ext->get_info(plugin_, i, &info);
        const bool sound = ok && terminated(info.name, sizeof info.name) &&
                           terminated(info.module, sizeof info.module) &&
                           std::isfinite(info.min_value) && std::isfinite(info.max_value) &&
                           info.min_value <= info.default_value &&
                           info.default_value <= info.max_value;
        if (!sound) {
            record_.fault(Fault::BadParameter, "params.get_info");
            continue;
        }
        for (const ParamInfo& seen : out)
            if (seen.id == info.id) record_.fault(Fault::BadParameter, "params.get_info (id)");
        out.push_back(ParamInfo{info.id, info.flags, info.cookie, info.name, info.module,
                                info.min_value, info.max_value, info.default_value});
    }
    paramIds_.clear();
    for (const ParamInfo& p : out)
        paramIds_.push_back(p.id);
    std::sort(paramIds_.begin(), paramIds_.end());
    return out;
}

std::optional<double> ClapHost::paramValue(clap_id id) {
    const auto* ext = extension<clap_plugin_params_t>(CLAP_EXT_PARAMS);
    double v = 0;
    if (ext == nullptr || !ext->get_value(plugin_, id, &v)) return std::nullopt;
    return v;
}

std::optional<std::string> ClapHost::paramText(clap_id id, double value) {
    const auto* ext = extension<clap_plugin_params_t>(CLAP_EXT_PARAMS);
    if (ext == nullptr) return std::nullopt;
    // A capacity short of the buffer, so writing past it shows.
    char text[CLAP_NAME_SIZE + 16];
    std::memset(text, 'x', sizeof text);
    if (!ext->value_to_text(plugin_, id, value, text, CLAP_NAME_SIZE)) return std::nullopt;
    if (!terminated(text, CLAP_NAME_SIZE) || text[CLAP_NAME_SIZE] != 'x') {
        record_.fault(Fault::BadParameter, "params.value_to_text");
        return std::nullopt;
    }
    return std::string(text);
}

std::optional<double> ClapHost::paramParse(clap_id id, const std::string& text) {
    const auto* ext = extension<clap_plugin_params_t>(CLAP_EXT_PARAMS);
    double v = 0;
    if (ext == nullptr || !ext->text_to_value(plugin_, id, text.c_str(), &v)) return std::nullopt;
    return v;
}

std::optional<uint32_t> ClapHost::latency() {
    const auto* ext = extension<clap_plugin_latency_t>(CLAP_EXT_LATENCY);
    if (ext == nullptr) return std::nullopt;
    return ext->get(plugin_);
}

std::optional<std::string> ClapHost::saveState(StreamShape shape) {
    const auto* ext = extension<clap_plugin_state_t>(CLAP_EXT_STATE);
    if (ext == nullptr) return std::nullopt;
    MemoryOutStream out(shape);
    if (!ext->save(plugin_, out.stream())) return std::nullopt;
    return out.bytes();
}

bool ClapHost::loadState(const std::string& bytes, StreamShape shape) {
    const auto* ext = extension<clap_plugin_state_t>(CLAP_EXT_STATE);
    if (ext == nullptr) return false;
    MemoryInStream in(bytes, shape);
    return ext->load(plugin_, in.stream());
}

bool ClapHost::guiCreate(const char* api, bool floating) {
    const clap_plugin_gui_t* g = gui();
    if (g == nullptr || !g->is_api_supported(plugin_, api, floating)) return false;
    guiCreated_ = g->create(plugin_, api, floating);
    return guiCreated_;
}

void ClapHost::guiDestroy() {
    if (!guiCreated_) return;
    gui()->destroy(plugin_);
    guiCreated_ = false;
}

bool ClapHost::guiOpen(unsigned long window, double scale, uint32_t* width, uint32_t* height) {
    if (!guiCreate()) return false;
    const clap_plugin_gui_t* g = gui();
    g->set_scale(plugin_, scale); // false only says the plug-in keeps its own scale
    if (!g->get_size(plugin_, width, height) || *width == 0 || *height == 0) {
        record_.fault(Fault::CallFailed, "gui.get_size");
        return false;
    }
    clap_window_t parent{};
    parent.api = CLAP_WINDOW_API_X11;
    parent.x11 = window;
    return g->set_parent(plugin_, &parent) && g->show(plugin_);
}

int ClapHost::fireTimers() {
    const auto* ext = extension<clap_plugin_timer_support_t>(CLAP_EXT_TIMER_SUPPORT);
    int calls = 0;
    for (const clap_id id : loop_.timerIds()) {
        // A timer an earlier callback unregistered is not called.
        if (ext == nullptr || !loop_.period(id)) continue;
        ext->on_timer(plugin_, id);
        ++calls;
    }
    return calls;
}

int ClapHost::pollFds(int timeoutMs) {
    const auto* ext = extension<clap_plugin_posix_fd_support_t>(CLAP_EXT_POSIX_FD_SUPPORT);
    int calls = 0;
    for (const auto& [fd, flags] : loop_.readyFds(timeoutMs)) {
        if (ext == nullptr) continue;
        ext->on_fd(plugin_, fd, flags);
        ++calls;
    }
    return calls;
}

int ClapHost::runCallback() {
    if (plugin_ == nullptr || !callbackPending_.exchange(false)) return 0;
    plugin_->on_main_thread(plugin_);
    return 1;
}

void ClapHost::runFor(double seconds) {
    const auto* ext = extension<clap_plugin_timer_support_t>(CLAP_EXT_TIMER_SUPPORT);
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < until) {
        runCallback();
        for (const clap_id id : loop_.dueTimers(std::chrono::steady_clock::now()))
            if (ext != nullptr && loop_.period(id)) ext->on_timer(plugin_, id);
        if (pollFds(5) == 0 && loop_.fdCount() == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

void ClapHost::destroy(bool deactivateFirst) {
    if (plugin_ == nullptr) return;
    if (deactivateFirst) {
        guiDestroy();
        deactivate();
    }
    plugin_->destroy(plugin_);
    plugin_ = nullptr;
    active_ = processing_ = guiCreated_ = false;
    loop_.expectEmpty("destroy");
}

} // namespace zk::clap::test
