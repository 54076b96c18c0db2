// libsndfile's file access over a descriptor of ours, keeping the first system error. The
// library forgets an error its encoder meets while closing a file (a FLAC's last frames and
// header, an Ogg's last pages, a header rewritten onto a full disk) and reports success, and
// words one met while writing after its codec's fashion; the error kept here is what failed.
#pragma once

#include <sndfile.h>

namespace zk::render {

struct FileSink {
    int fd = -1;
    int error = 0; // errno of the first failed call, 0 while none has failed

    // Callbacks for sf_open_virtual() with this sink as their user data.
    static SF_VIRTUAL_IO callbacks();
};

} // namespace zk::render
