// The extension tables an instance offers, each in the file of its concept, and the lookup that
// get_extension answers with. [thread-safe] constant data.
#pragma once

#include "abi/Clap.h"

namespace zk::clap {

extern const clap_plugin_audio_ports_t kAudioPortsExtension; // AudioPorts.cpp
extern const clap_plugin_latency_t kLatencyExtension;        // Latency.cpp
extern const clap_plugin_tail_t kTailExtension;              // Latency.cpp
extern const clap_plugin_params_t kParamsExtension;          // Params.cpp
extern const clap_plugin_state_t kStateExtension;            // State.cpp
extern const clap_plugin_gui_t kGuiExtension;                // GuiExtension.cpp
extern const clap_plugin_timer_support_t kTimerExtension;    // GuiExtension.cpp
extern const clap_plugin_posix_fd_support_t kFdExtension;    // GuiExtension.cpp

// The table for extension `id`, or null.
const void* findExtension(const char* id);

} // namespace zk::clap
