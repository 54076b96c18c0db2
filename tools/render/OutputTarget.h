// Where a render's output goes, checked before any work is done. The output replaces a file
// only when that file is a regular file the user may write, and never the input itself
// (compared by device and inode, so "./x/../in.wav" and hard links are caught too). A symbolic
// link is followed: its target gets the new contents and the link stays.
#pragma once

#include "render/SoundFileSource.h"

#include <string>
#include <sys/types.h>

namespace zk::render {

struct OutputTarget {
    std::string given;  // the path as the user typed it, for messages
    std::string path;   // the file to write: `given`, or the target of the link it names
    std::string folder; // the folder of `path`, where the temporary file is made
    bool exists = false;
    // Of the file being replaced, kept for the new one.
    mode_t mode = 0;
    uid_t owner = 0;
    gid_t group = 0;
};

// Throws RenderError naming the path and the cause. `input` is null for the built-in demo.
OutputTarget resolveOutputTarget(const std::string& given, const FileIdentity* input);

} // namespace zk::render
