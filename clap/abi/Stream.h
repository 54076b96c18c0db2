// Byte streams the host lends for saving and loading state. Either side may move fewer bytes
// than asked in one call, so a reader or writer loops until it is done.
#pragma once

#include "Layout.h"

#include <cstdint>

extern "C" {

typedef struct clap_istream {
    void* ctx; // the host's
    // Bytes read into `buffer` (at most `size`); 0 at the end of the stream, -1 on an error.
    int64_t (*read)(const struct clap_istream* stream, void* buffer, uint64_t size);
} clap_istream_t;

typedef struct clap_ostream {
    void* ctx; // the host's
    // Bytes taken from `buffer` (at most `size`); -1 on an error.
    int64_t (*write)(const struct clap_ostream* stream, const void* buffer, uint64_t size);
} clap_ostream_t;

} // extern "C"

CLAP_ABI_SIZE(clap_istream_t, 16);
CLAP_ABI_AT(clap_istream_t, ctx, 0);
CLAP_ABI_AT(clap_istream_t, read, 8);
CLAP_ABI_SIZE(clap_ostream_t, 16);
CLAP_ABI_AT(clap_ostream_t, ctx, 0);
CLAP_ABI_AT(clap_ostream_t, write, 8);
