# Shared compile settings for every target of the project.
include_guard(GLOBAL)

add_library(zk_warnings INTERFACE)
target_compile_options(zk_warnings INTERFACE -Wall -Wextra -Wpedantic -Wshadow -Wconversion
                                             -Wno-sign-conversion -Werror=return-type)
# The engine's arithmetic is defined to the bit: never fuse a*b+c, never fast-math.
target_compile_options(zk_warnings INTERFACE -ffp-contract=off -fno-fast-math)

option(ZK_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
if(ZK_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

option(ZK_FUZZ "Build libFuzzer targets (needs clang)" OFF)
