# Shared compile settings for every target of the project.
include_guard(GLOBAL)

add_library(zk_warnings INTERFACE)
target_compile_options(zk_warnings INTERFACE -Wall -Wextra -Wpedantic -Wshadow -Wconversion
                                             -Wno-sign-conversion -Werror=return-type)
# CI builds (scripts/test.sh) turn every warning into an error.
option(ZK_WERROR "Treat compiler warnings as errors" OFF)
if(ZK_WERROR)
  target_compile_options(zk_warnings INTERFACE -Werror)
endif()

# The engine's arithmetic is defined to the bit: never fuse a*b+c, never fast-math. Every target
# created after this point compiles under this model, whatever warnings it asks for.
add_library(zk_float_model INTERFACE)
target_compile_options(zk_float_model INTERFACE -ffp-contract=off -fno-fast-math)
link_libraries(zk_float_model)

option(ZK_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
if(ZK_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

option(ZK_SANITIZE_THREAD "Build with ThreadSanitizer" OFF)
if(ZK_SANITIZE_THREAD)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

option(ZK_FUZZ "Build libFuzzer targets (needs clang)" OFF)

include(ZkPluginBinary)
