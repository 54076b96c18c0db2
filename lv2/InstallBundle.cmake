# Run by cmake --install with ZK_LV2_DIR set: copies the built tolvalite.lv2 folder to the
# user's ~/.lv2 for a prefix inside $HOME (a user install), else to PREFIX/lib/lv2.
include(${CMAKE_CURRENT_LIST_DIR}/../cmake/InstallFolder.cmake)
zk_install_folder(destination .lv2 lib/lv2)
if(NOT EXISTS "${ZK_LV2_DIR}/tolvalite.so")
  message(FATAL_ERROR "${ZK_LV2_DIR} is not built; build the tolvalite_lv2 target first")
endif()
file(INSTALL "${ZK_LV2_DIR}" DESTINATION "${destination}" USE_SOURCE_PERMISSIONS)
