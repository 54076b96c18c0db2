// Where the panel module (plugin/PanelModule.h) comes from. The install layout, the same in
// every CLAP folder (/usr/lib/clap, ~/.clap, a folder of CLAP_PATH):
//   TolvaLite.clap                    the plug-in, at the top: hosts that scan a folder without
//                                     its subfolders find it, and those that scan them find no
//                                     second .clap
//   TolvaLite/tolvalite_panel.so      the panel, with the window system, Cairo and the fonts
//   TolvaLite/Resources/              the fonts and their licences
// The .clap finds the folder beside its own path (as clap_entry's init got it, else as the
// loader knows it), and beside the file a symbolic link to it points at.
#pragma once

#include "PanelModuleLibrary.h"

#include <memory>
#include <string>

namespace zk::clap {

// [init] The .clap's path, from clap_entry's init().
void setPluginPath(const char* path);

// [main-thread] The module loaded for one panel (each load matched by its release), or null
// with the reason in `error`. Throws std::bad_alloc.
std::unique_ptr<plugin::PanelModuleLibrary> loadPanelModule(std::string& error);

} // namespace zk::clap
