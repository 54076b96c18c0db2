# For the install scripts of the plug-in formats (lv2/InstallBundle.cmake,
# clap/InstallClap.cmake), run by cmake --install: zk_install_folder(VAR USER SYSTEM) sets VAR to
# $HOME/USER for a prefix inside the user's home folder (a user install: ~/.lv2, ~/.clap), else to
# PREFIX/SYSTEM (lib/lv2, lib/clap).
function(zk_install_folder var user system)
  set(prefix "${CMAKE_INSTALL_PREFIX}")
  cmake_path(ABSOLUTE_PATH prefix NORMALIZE)
  set(destination "${prefix}/${system}")
  set(home "$ENV{HOME}")
  if(IS_ABSOLUTE "${home}")
    cmake_path(ABSOLUTE_PATH home NORMALIZE)
    cmake_path(IS_PREFIX home "${prefix}" NORMALIZE user_prefix)
    if(user_prefix AND NOT home STREQUAL "/")
      set(destination "${home}/${user}")
    endif()
  endif()
  set(${var} "${destination}" PARENT_SCOPE)
endfunction()
