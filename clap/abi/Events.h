// Events: what the host hands the plug-in in each process() (parameter changes at sample offsets,
// transport) and what the plug-in hands back (its own parameter changes and gestures). Every event
// starts with a header giving its full size, so a list can be walked and copied without knowing
// every type.
#pragma once

#include "Types.h"

#include <cstdint>

extern "C" {

typedef struct clap_event_header {
    uint32_t size;     // the whole event's size in bytes, this header included
    uint32_t time;     // frame offset inside the current block
    uint16_t space_id; // CLAP_CORE_EVENT_SPACE_ID for the types below
    uint16_t type;     // one of the CLAP_EVENT_* numbers
    uint32_t flags;    // clap_event_flags
} clap_event_header_t;

enum clap_event_flags {
    CLAP_EVENT_IS_LIVE = 1 << 0,     // made by a person just now (a knob being turned)
    CLAP_EVENT_DONT_RECORD = 1 << 1, // not to be recorded as automation
};

// Event type numbers of the core space, all of them, so a reader can name what it skips; only
// the parameter and transport events have their structs here.
enum {
    CLAP_EVENT_NOTE_ON = 0,
    CLAP_EVENT_NOTE_OFF = 1,
    CLAP_EVENT_NOTE_CHOKE = 2,
    CLAP_EVENT_NOTE_END = 3,
    CLAP_EVENT_NOTE_EXPRESSION = 4,
    CLAP_EVENT_PARAM_VALUE = 5,         // clap_event_param_value
    CLAP_EVENT_PARAM_MOD = 6,           // clap_event_param_mod
    CLAP_EVENT_PARAM_GESTURE_BEGIN = 7, // clap_event_param_gesture
    CLAP_EVENT_PARAM_GESTURE_END = 8,   // clap_event_param_gesture
    CLAP_EVENT_TRANSPORT = 9,           // clap_event_transport
    CLAP_EVENT_MIDI = 10,
    CLAP_EVENT_MIDI_SYSEX = 11,
    CLAP_EVENT_MIDI2 = 12,
};

// A parameter set to a plain value (its range is the one its clap_param_info gives). The note
// fields narrow the change to one voice; -1 in each means "all", which is all an effect sees.
typedef struct clap_event_param_value {
    clap_event_header_t header;
    clap_id param_id;
    void* cookie; // the cookie from clap_param_info, or null
    int32_t note_id;
    int16_t port_index;
    int16_t channel;
    int16_t key;
    double value;
} clap_event_param_value_t;

// A modulation offset added to a parameter's value (same addressing as above).
typedef struct clap_event_param_mod {
    clap_event_header_t header;
    clap_id param_id;
    void* cookie;
    int32_t note_id;
    int16_t port_index;
    int16_t channel;
    int16_t key;
    double amount;
} clap_event_param_mod_t;

// The start or end of a person's adjustment of one parameter.
typedef struct clap_event_param_gesture {
    clap_event_header_t header;
    clap_id param_id;
} clap_event_param_gesture_t;

enum clap_transport_flags {
    CLAP_TRANSPORT_HAS_TEMPO = 1 << 0,
    CLAP_TRANSPORT_HAS_BEATS_TIMELINE = 1 << 1,
    CLAP_TRANSPORT_HAS_SECONDS_TIMELINE = 1 << 2,
    CLAP_TRANSPORT_HAS_TIME_SIGNATURE = 1 << 3,
    CLAP_TRANSPORT_IS_PLAYING = 1 << 4,
    CLAP_TRANSPORT_IS_RECORDING = 1 << 5,
    CLAP_TRANSPORT_IS_LOOP_ACTIVE = 1 << 6,
    CLAP_TRANSPORT_IS_WITHIN_PRE_ROLL = 1 << 7,
};

// The song position and tempo, at frame 0 (through clap_process::transport) or mid-block.
typedef struct clap_event_transport {
    clap_event_header_t header;
    uint32_t flags; // clap_transport_flags
    clap_beattime song_pos_beats;
    clap_sectime song_pos_seconds;
    double tempo;     // beats per minute
    double tempo_inc; // added per frame until the next transport event
    clap_beattime loop_start_beats;
    clap_beattime loop_end_beats;
    clap_sectime loop_start_seconds;
    clap_sectime loop_end_seconds;
    clap_beattime bar_start;
    int32_t bar_number; // the bar at song position 0 is bar 0
    uint16_t tsig_num;
    uint16_t tsig_denom;
} clap_event_transport_t;

// The host's events for one block, sorted by time. Neither the list nor its events belong to
// the plug-in, which reads them only inside the call that lent them.
typedef struct clap_input_events {
    void* ctx; // the host's
    uint32_t (*size)(const struct clap_input_events* list);
    const clap_event_header_t* (*get)(const struct clap_input_events* list, uint32_t index);
} clap_input_events_t;

// Where the plug-in puts its events, in time order. The host copies each one; false when it
// could not take it.
typedef struct clap_output_events {
    void* ctx; // the host's
    bool (*try_push)(const struct clap_output_events* list, const clap_event_header_t* event);
} clap_output_events_t;

} // extern "C"

inline constexpr uint16_t CLAP_CORE_EVENT_SPACE_ID = 0;

CLAP_ABI_SIZE(clap_event_header_t, 16);
CLAP_ABI_AT(clap_event_header_t, size, 0);
CLAP_ABI_AT(clap_event_header_t, time, 4);
CLAP_ABI_AT(clap_event_header_t, space_id, 8);
CLAP_ABI_AT(clap_event_header_t, type, 10);
CLAP_ABI_AT(clap_event_header_t, flags, 12);

CLAP_ABI_SIZE(clap_event_param_value_t, 56);
CLAP_ABI_AT(clap_event_param_value_t, header, 0);
CLAP_ABI_AT(clap_event_param_value_t, param_id, 16);
CLAP_ABI_AT(clap_event_param_value_t, cookie, 24);
CLAP_ABI_AT(clap_event_param_value_t, note_id, 32);
CLAP_ABI_AT(clap_event_param_value_t, port_index, 36);
CLAP_ABI_AT(clap_event_param_value_t, channel, 38);
CLAP_ABI_AT(clap_event_param_value_t, key, 40);
CLAP_ABI_AT(clap_event_param_value_t, value, 48);

CLAP_ABI_SIZE(clap_event_param_mod_t, 56);
CLAP_ABI_AT(clap_event_param_mod_t, header, 0);
CLAP_ABI_AT(clap_event_param_mod_t, param_id, 16);
CLAP_ABI_AT(clap_event_param_mod_t, cookie, 24);
CLAP_ABI_AT(clap_event_param_mod_t, note_id, 32);
CLAP_ABI_AT(clap_event_param_mod_t, port_index, 36);
CLAP_ABI_AT(clap_event_param_mod_t, channel, 38);
CLAP_ABI_AT(clap_event_param_mod_t, key, 40);
CLAP_ABI_AT(clap_event_param_mod_t, amount, 48);

CLAP_ABI_SIZE(clap_event_param_gesture_t, 20);
CLAP_ABI_AT(clap_event_param_gesture_t, header, 0);
CLAP_ABI_AT(clap_event_param_gesture_t, param_id, 16);

CLAP_ABI_SIZE(clap_event_transport_t, 104);
CLAP_ABI_AT(clap_event_transport_t, header, 0);
CLAP_ABI_AT(clap_event_transport_t, flags, 16);
CLAP_ABI_AT(clap_event_transport_t, song_pos_beats, 24);
CLAP_ABI_AT(clap_event_transport_t, song_pos_seconds, 32);
CLAP_ABI_AT(clap_event_transport_t, tempo, 40);
CLAP_ABI_AT(clap_event_transport_t, tempo_inc, 48);
CLAP_ABI_AT(clap_event_transport_t, loop_start_beats, 56);
CLAP_ABI_AT(clap_event_transport_t, loop_end_beats, 64);
CLAP_ABI_AT(clap_event_transport_t, loop_start_seconds, 72);
CLAP_ABI_AT(clap_event_transport_t, loop_end_seconds, 80);
CLAP_ABI_AT(clap_event_transport_t, bar_start, 88);
CLAP_ABI_AT(clap_event_transport_t, bar_number, 96);
CLAP_ABI_AT(clap_event_transport_t, tsig_num, 100);
CLAP_ABI_AT(clap_event_transport_t, tsig_denom, 102);

CLAP_ABI_SIZE(clap_input_events_t, 24);
CLAP_ABI_AT(clap_input_events_t, ctx, 0);
CLAP_ABI_AT(clap_input_events_t, size, 8);
CLAP_ABI_AT(clap_input_events_t, get, 16);
CLAP_ABI_SIZE(clap_output_events_t, 16);
CLAP_ABI_AT(clap_output_events_t, ctx, 0);
CLAP_ABI_AT(clap_output_events_t, try_push, 8);
