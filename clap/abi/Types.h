// The small types every part of the CLAP interface shares: version triples, ids, fixed string
// capacities and the timeline's fixed-point units.
#pragma once

#include "Layout.h"

#include <cstdint>

extern "C" {

// A version of the interface. Majors 1 and later keep binary compatibility; 0.x were drafts.
typedef struct clap_version {
    uint32_t major;
    uint32_t minor;
    uint32_t revision;
} clap_version_t;

// Parameter, port and timer ids.
typedef uint32_t clap_id;

// Positions on the timeline: beats and seconds as 31-bit fixed point.
typedef int64_t clap_beattime;
typedef int64_t clap_sectime;

} // extern "C"

// The interface version this code is written against (and declares in its descriptors).
inline constexpr uint32_t CLAP_VERSION_MAJOR = 1;
inline constexpr uint32_t CLAP_VERSION_MINOR = 2;
inline constexpr uint32_t CLAP_VERSION_REVISION = 1;
inline constexpr clap_version_t CLAP_VERSION = {CLAP_VERSION_MAJOR, CLAP_VERSION_MINOR,
                                                CLAP_VERSION_REVISION};

// Any released version (1.x and later) talks to any other; the 0.x drafts talk to nothing.
constexpr bool clap_version_is_compatible(const clap_version_t v) {
    return v.major >= 1;
}

inline constexpr clap_id CLAP_INVALID_ID = UINT32_MAX;

// Capacities, terminating NUL included, of the fixed name and path fields.
inline constexpr uint32_t CLAP_NAME_SIZE = 256;
inline constexpr uint32_t CLAP_PATH_SIZE = 1024;

inline constexpr int64_t CLAP_BEATTIME_FACTOR = int64_t{1} << 31;
inline constexpr int64_t CLAP_SECTIME_FACTOR = int64_t{1} << 31;

CLAP_ABI_SIZE(clap_version_t, 12);
CLAP_ABI_AT(clap_version_t, major, 0);
CLAP_ABI_AT(clap_version_t, minor, 4);
CLAP_ABI_AT(clap_version_t, revision, 8);
