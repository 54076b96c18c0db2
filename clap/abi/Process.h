// One block of processing: the audio buffers of every port, the events inside the block and the
// answer the plug-in gives.
#pragma once

#include "Events.h"

#include <cstdint>

extern "C" {

// One port's channels for a block. A bit set in constant_mask says that channel holds one value
// throughout (it is still filled with that value, so a reader may ignore the hint).
typedef struct clap_audio_buffer {
    float** data32;  // channel_count pointers, or null when the block is double precision
    double** data64; // the same for 64-bit audio
    uint32_t channel_count;
    uint32_t latency; // to or from the audio interface
    uint64_t constant_mask;
} clap_audio_buffer_t;

// What process() answers.
enum {
    CLAP_PROCESS_ERROR = 0,                 // failed: the output is to be thrown away
    CLAP_PROCESS_CONTINUE = 1,              // call again next block
    CLAP_PROCESS_CONTINUE_IF_NOT_QUIET = 2, // call again while the output is not silent
    CLAP_PROCESS_TAIL = 3,                  // call again until the tail (clap.tail) has run out
    CLAP_PROCESS_SLEEP = 4,                 // no more calls needed until input or events come
};
typedef int32_t clap_process_status;

typedef struct clap_process {
    // A frame counter that only moves forward (by at least frames_count per call); -1 if unknown.
    int64_t steady_time;
    uint32_t frames_count;
    const clap_event_transport_t* transport; // null for a host without a timeline
    // One buffer per port, in the order clap.audio-ports lists them; inputs are read-only.
    const clap_audio_buffer_t* audio_inputs;
    clap_audio_buffer_t* audio_outputs;
    uint32_t audio_inputs_count;
    uint32_t audio_outputs_count;
    const clap_input_events_t* in_events;
    const clap_output_events_t* out_events;
} clap_process_t;

} // extern "C"

CLAP_ABI_SIZE(clap_audio_buffer_t, 32);
CLAP_ABI_AT(clap_audio_buffer_t, data32, 0);
CLAP_ABI_AT(clap_audio_buffer_t, data64, 8);
CLAP_ABI_AT(clap_audio_buffer_t, channel_count, 16);
CLAP_ABI_AT(clap_audio_buffer_t, latency, 20);
CLAP_ABI_AT(clap_audio_buffer_t, constant_mask, 24);

CLAP_ABI_SIZE(clap_process_t, 64);
CLAP_ABI_AT(clap_process_t, steady_time, 0);
CLAP_ABI_AT(clap_process_t, frames_count, 8);
CLAP_ABI_AT(clap_process_t, transport, 16);
CLAP_ABI_AT(clap_process_t, audio_inputs, 24);
CLAP_ABI_AT(clap_process_t, audio_outputs, 32);
CLAP_ABI_AT(clap_process_t, audio_inputs_count, 40);
CLAP_ABI_AT(clap_process_t, audio_outputs_count, 44);
CLAP_ABI_AT(clap_process_t, in_events, 48);
CLAP_ABI_AT(clap_process_t, out_events, 56);
