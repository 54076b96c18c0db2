# Run by cmake --install with ZK_BUNDLE (a built bundle folder), ZK_BUNDLE_BINARY (a file in it
# that must exist), ZK_USER_FOLDER (".lv2", ".vst3") and ZK_SYSTEM_FOLDER ("lib/lv2",
# "lib/vst3") set: copies the bundle to ~/ZK_USER_FOLDER for a prefix inside $HOME (a user
# install), else to PREFIX/ZK_SYSTEM_FOLDER, where the format's hosts look.
set(prefix "${CMAKE_INSTALL_PREFIX}")
cmake_path(ABSOLUTE_PATH prefix NORMALIZE)
set(destination "${prefix}/${ZK_SYSTEM_FOLDER}")
set(home "$ENV{HOME}")
if(IS_ABSOLUTE "${home}")
  cmake_path(ABSOLUTE_PATH home NORMALIZE)
  cmake_path(IS_PREFIX home "${prefix}" NORMALIZE user_prefix)
  if(user_prefix AND NOT home STREQUAL "/")
    set(destination "${home}/${ZK_USER_FOLDER}")
  endif()
endif()
if(NOT EXISTS "${ZK_BUNDLE}/${ZK_BUNDLE_BINARY}")
  message(FATAL_ERROR "${ZK_BUNDLE} is not built; build its target first")
endif()
file(INSTALL "${ZK_BUNDLE}" DESTINATION "${destination}" USE_SOURCE_PERMISSIONS)
