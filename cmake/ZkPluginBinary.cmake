# zk_plugin_binary(TARGET EXPORTS sym...): what every plug-in binary a foreign host loads (the
# LV2 plug-in, the CLAP and VST3 modules) needs, in one place:
# - only the named symbols visible (a version script), the rest hidden, static libraries too;
# - its own hidden copy of the C++ runtime, so it needs only the C library and libm whatever C++
#   runtime the host brings (not under sanitizers or the fuzzer, whose runtime the host
#   process brings), and that copy's emergency exception pool freed when the host unloads it;
# - every symbol bound at load (-z now): a missing one fails the load, never a later call on the
#   audio thread.
include_guard(GLOBAL)

function(zk_plugin_binary target)
  cmake_parse_arguments(ARG "" "" "EXPORTS" ${ARGN})
  set(script ${CMAKE_CURRENT_BINARY_DIR}/${target}.exports)
  list(JOIN ARG_EXPORTS "; " names)
  file(WRITE ${script} "{\n  global: ${names};\n  local: *;\n};\n")
  set_target_properties(${target} PROPERTIES CXX_VISIBILITY_PRESET hidden
                                             VISIBILITY_INLINES_HIDDEN ON LINK_DEPENDS ${script})
  target_link_options(${target} PRIVATE -Wl,--exclude-libs,ALL -Wl,--version-script=${script})
  if(ZK_FUZZ OR ZK_SANITIZE OR ZK_SANITIZE_THREAD)
    return()
  endif()
  target_link_options(${target} PRIVATE -static-libstdc++ -static-libgcc)
  target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/plugin/PrivateRuntime.cpp)
  # Thread-local data (the C++ runtime's exception records among it) is reached through
  # __tls_get_addr, which only the dynamic loader defines. The system's libc.so script names
  # the loader as a needed library for it, a dependency hosts and packagers flag; like libc.so.6
  # itself, the binary leaves the symbol to the loader every process has. So the link reads the
  # C library through a copy of that script without the loader, the loader's symbol stays
  # unresolved at link time (hence no -z defs), and -z now has the loader resolve every symbol
  # at dlopen.
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libc.so
                  OUTPUT_VARIABLE libc_script OUTPUT_STRIP_TRAILING_WHITESPACE)
  file(READ ${libc_script} libc_text LIMIT 4096)
  if(libc_text MATCHES "GROUP" AND libc_text MATCHES "AS_NEEDED *\\([^)]*ld-linux")
    string(REGEX REPLACE "AS_NEEDED *\\([^)]*\\)" "" libc_text "${libc_text}")
    set(libc_dir ${CMAKE_BINARY_DIR}/libc-without-loader)
    file(WRITE ${libc_dir}/libc.so "${libc_text}")
    target_link_options(${target} PRIVATE -L${libc_dir} -Wl,-z,now)
  else()
    target_link_options(${target} PRIVATE -Wl,-z,defs -Wl,-z,now)
  endif()
endfunction()
