// Where the user's defaults live.
#pragma once

#include <string>

namespace zk::support {

// $XDG_CONFIG_HOME/zelvik/defaults.json, or <home>/.config/zelvik/defaults.json when
// XDG_CONFIG_HOME is null, empty or relative (as the XDG base directory rules say); "" when
// home is not an absolute path either.
std::string defaultsPathFor(const char* xdgConfigHome, const char* home);

// The path for this process: the environment's XDG_CONFIG_HOME and HOME, or the password
// database's home folder when HOME is unusable.
std::string defaultsPathOfUser();

} // namespace zk::support
