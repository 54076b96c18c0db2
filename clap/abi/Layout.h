// Compile-time pins of the CLAP binary layout. Every struct of abi/ states its size and the
// offset of each member as the x86_64 Linux ABI lays them out (LP64, natural alignment, no
// packing), so a declaration that drifts from the published ABI stops the build.
#pragma once

#include <cstddef>

static_assert(sizeof(void*) == 8 && sizeof(long) == 8 && alignof(double) == 8,
              "abi/ pins the x86_64 Linux layout");

#define CLAP_ABI_SIZE(type, bytes) static_assert(sizeof(type) == (bytes), "size of " #type)
#define CLAP_ABI_AT(type, member, offset)                                                          \
    static_assert(offsetof(type, member) == (offset), "offset of " #type "::" #member)
