// A CLAP host for tests: one plug-in instance of a ClapModule, driven the way a careful host
// drives it, with every extension this project's plug-ins use offered and every use of them
// checked (HostRecord). The thread that makes the host is its main thread; [audio-thread]
// calls run on a thread of the host's own (AudioThread), with allocations and locks trapped
// around process() and an active flush() when the program links the traps.
#pragma once

#include "AllocationTrap.h"
#include "AudioThread.h"
#include "ClapModule.h"
#include "EventLists.h"
#include "HostRecord.h"
#include "MainLoop.h"
#include "MemoryStreams.h"
#include "abi/Clap.h"

#include <atomic>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace zk::clap::test {

namespace trap = zk::test::trap;

struct HostOptions {
    // Extensions this host pretends not to have ("clap.posix-fd-support", ...).
    std::set<std::string, std::less<>> withhold;
    bool acceptResize = true; // the answer to gui.request_resize
    bool inPlace = false;     // outputs share their in-place partner input's buffers
    // The flags audio-ports.is_rescan_flag_supported admits.
    uint32_t portRescanFlags = CLAP_AUDIO_PORTS_RESCAN_NAMES | CLAP_AUDIO_PORTS_RESCAN_LIST;
};

struct ParamInfo {
    clap_id id = 0;
    uint32_t flags = 0;
    void* cookie = nullptr;
    std::string name, module;
    double min = 0, max = 0, def = 0;
};

struct PortInfo {
    clap_id id = 0;
    std::string name, type;
    uint32_t flags = 0, channels = 0;
    clap_id inPlacePair = CLAP_INVALID_ID;
};

struct ProcessResult {
    clap_process_status status = CLAP_PROCESS_ERROR;
    trap::Counts trapped; // what the plug-in's call allocated and locked
    std::vector<OutputEvent> events;
};

class ClapHost {
public:
    explicit ClapHost(const ClapModule& module, HostOptions options = {});
    ~ClapHost(); // destroys the instance as destroy() does
    ClapHost(const ClapHost&) = delete;
    ClapHost& operator=(const ClapHost&) = delete;

    // create_plugin for `id`, then init(); false (nothing left) when either fails.
    bool create(const std::string& id);
    const clap_plugin_t* plugin() const { return plugin_; }
    const clap_host_t* host() const { return &host_; }
    template <typename T> const T* extension(const char* id) const {
        return plugin_ != nullptr ? static_cast<const T*>(plugin_->get_extension(plugin_, id))
                                  : nullptr;
    }
    HostRecord& record() { return record_; }
    MainLoop& loop() { return loop_; }

    // The audio ports (read while inactive, as activate() does).
    std::vector<PortInfo> ports(bool input);
    // Reads the ports, sizes the buffers, activates; the plug-in starts processing with the
    // first process().
    bool activate(double rate, uint32_t minFrames, uint32_t maxFrames);
    void deactivate(); // stops processing first
    bool active() const { return active_; }
    // One block of `frames` frames of the input buffers, with `events`, on the audio thread
    // (start_processing() first when active and not yet processing). Called whatever the state,
    // so a test can see a plug-in refuse a block before activate(); a block longer than
    // activate()'s maximum gets fresh, silent buffers first.
    ProcessResult process(uint32_t frames, const std::vector<ParamEvent>& events = {});
    // The same with raw input events (a test's malformed ones).
    ProcessResult process(uint32_t frames, const InputEvents& events);
    void reset();                                               // on the audio thread
    ProcessResult flush(const std::vector<ParamEvent>& events); // audio thread while active
    // Channel `c` of port `p`, the block's frames from 0 (valid until the next activate()).
    float* input(uint32_t p, uint32_t c) { return in_[p].pointers[c]; }
    const float* output(uint32_t p, uint32_t c) const { return out_[p].pointers[c]; }
    uint32_t inputPorts() const { return static_cast<uint32_t>(in_.size()); }
    uint32_t outputPorts() const { return static_cast<uint32_t>(out_.size()); }
    uint32_t channels(bool input, uint32_t p) const {
        return input ? in_[p].buffer.channel_count : out_[p].buffer.channel_count;
    }

    // clap.params, each answer checked. params() also updates the ids that output events may
    // name (read at create() and activate()).
    std::vector<ParamInfo> params();
    std::optional<double> paramValue(clap_id id);
    std::optional<std::string> paramText(clap_id id, double value);
    std::optional<double> paramParse(clap_id id, const std::string& text);
    std::optional<uint32_t> latency();

    // clap.state through memory streams of the given shape; nullopt / false when it fails.
    std::optional<std::string> saveState(StreamShape shape = {});
    bool loadState(const std::string& bytes, StreamShape shape = {});

    // clap.gui: create (embedded X11 unless told otherwise) and destroy, so the host knows
    // whether a panel exists; the other calls go straight to gui().
    const clap_plugin_gui_t* gui() const { return extension<clap_plugin_gui_t>(CLAP_EXT_GUI); }
    bool guiCreate(const char* api = CLAP_WINDOW_API_X11, bool floating = false);
    void guiDestroy();
    // create, set_scale, get_size, set_parent(window), show: the usual opening; the size in
    // `width`, `height`.
    bool guiOpen(unsigned long window, double scale, uint32_t* width, uint32_t* height);

    // The main loop: every registered timer once; what ready descriptors the poll finds (up to
    // `timeoutMs`); a pending request_callback. Each returns how many plug-in calls it made.
    int fireTimers();
    int pollFds(int timeoutMs);
    int runCallback();
    // All three as a real loop would, timers at their periods, for `seconds`.
    void runFor(double seconds);

    // Destroys the instance (deactivating first when `deactivateFirst`); every timer or
    // descriptor left registered is a fault.
    void destroy(bool deactivateFirst = true);

private:
    friend struct HostCallbacks;
    struct Port {
        std::vector<std::vector<float>> data;
        std::vector<float*> pointers;
        clap_audio_buffer_t buffer{};
    };
    void buildBuffers(uint32_t frames);
    ProcessResult runProcess(uint32_t frames, const InputEvents& events);
    bool onMain() const { return std::this_thread::get_id() == main_; }
    bool onAudio() const { return std::this_thread::get_id() == audio_.id(); }

    const ClapModule& module_;
    HostOptions options_;
    HostRecord record_;
    MainLoop loop_;
    clap_host_t host_;
    const clap_plugin_t* plugin_ = nullptr;
    std::thread::id main_;
    AudioThread audio_;

    std::atomic<bool> initStarted_{false}, activating_{false}, active_{false};
    std::atomic<bool> processing_{false}, guiCreated_{false}, callbackPending_{false};
    std::vector<PortInfo> inPorts_, outPorts_;
    std::vector<Port> in_, out_;
    std::vector<clap_audio_buffer_t> inBuffers_, outBuffers_;
    uint32_t capacity_ = 0;
    int64_t steadyTime_ = 0;
    std::vector<clap_id> paramIds_; // sorted, for the output events' check
    OutputEvents outEvents_{record_, "process"};
    OutputEvents flushEvents_{record_, "params.flush"};
};

} // namespace zk::clap::test
