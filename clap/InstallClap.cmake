# Run by cmake --install with ZK_CLAP_DIR set: copies TolvaLite.clap and its TolvaLite/ folder
# (the panel module, the fonts and their licences) to the user's ~/.clap for a prefix inside
# $HOME (a user install), else to PREFIX/lib/clap.
include(${CMAKE_CURRENT_LIST_DIR}/../cmake/InstallFolder.cmake)
zk_install_folder(destination .clap lib/clap)
if(NOT EXISTS "${ZK_CLAP_DIR}/TolvaLite.clap")
  message(FATAL_ERROR "${ZK_CLAP_DIR} is not built; build the tolvalite_clap target first")
endif()
file(INSTALL "${ZK_CLAP_DIR}/TolvaLite.clap" DESTINATION "${destination}")
if(EXISTS "${ZK_CLAP_DIR}/TolvaLite")
  file(INSTALL "${ZK_CLAP_DIR}/TolvaLite" DESTINATION "${destination}" USE_SOURCE_PERMISSIONS)
endif()
