# Run by cmake --install with ZK_VST3_DIR set: copies the built TolvaLite.vst3 folder to the
# user's ~/.vst3 for a prefix inside $HOME (a user install), else to PREFIX/lib/vst3, the folders
# VST3 hosts search on Linux.
include(${CMAKE_CURRENT_LIST_DIR}/../cmake/InstallFolder.cmake)
zk_install_folder(destination .vst3 lib/vst3)
if(NOT EXISTS "${ZK_VST3_DIR}/Contents/x86_64-linux/TolvaLite.so")
  message(FATAL_ERROR "${ZK_VST3_DIR} is not built; build the tolvalite_vst3 target first")
endif()
file(INSTALL "${ZK_VST3_DIR}" DESTINATION "${destination}" USE_SOURCE_PERMISSIONS)
