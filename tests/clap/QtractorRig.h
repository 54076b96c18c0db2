// Qtractor (Debian's, 0.9.31) as a CLAP host for tests: a private Xvfb, a dummy JACK server and
// qtractor with a HOME of its own whose settings point its CLAP search path at one folder,
// driven with xdotool the way a person would: add an audio track, insert a plug-in by name, and
// its panel opens (the "open editor" setting). Screenshots come from ImageMagick's import.
// Everything is bounded in time, and every process it starts ends with it.
//
// Qtractor's engine needs the ALSA sequencer (/dev/snd/seq), which these machines lack: it says
// so in a dialog that the rig dismisses; the plug-in scan, the insertion and the panel work.
#pragma once

#include "TempFolder.h"
#include "XServer.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct _XDisplay;

namespace zk::clap::test {

// A picture of the whole screen, as 0xRRGGBB.
struct ScreenShot {
    int width = 0, height = 0;
    std::vector<uint32_t> rgb;
    uint32_t at(int x, int y) const { return rgb[static_cast<size_t>(y) * width + x]; }
};

// A window's place on the screen.
struct ScreenRect {
    int x = 0, y = 0, width = 0, height = 0;
};

class QtractorRig {
public:
    // Starts everything with `clapFolder` as qtractor's only CLAP search folder, and waits for
    // its main window. On failure, error() says what went wrong (and the others stay unused).
    explicit QtractorRig(const std::string& clapFolder);
    ~QtractorRig();
    QtractorRig(const QtractorRig&) = delete;
    QtractorRig& operator=(const QtractorRig&) = delete;

    bool ready() const { return error_.empty(); }
    // What went wrong; the screen at that moment is kept as failure.png.
    const std::string& error() const { return error_; }

    // Adds an audio track and inserts the CLAP plug-in listed as `name`, whose panel opens in
    // a window of qtractor's; that window's place, or nullopt-like {0,0,0,0} after recording
    // the reason in error().
    ScreenRect insertPlugin(const std::string& name);

    // The screen now, also kept as `name`.png in the rig's folder (for a person to look at).
    ScreenShot screenshot(const std::string& name);
    std::string file(const std::string& name) const { return temp_ / name; }
    // What qtractor printed so far.
    std::string output() const;

private:
    // The viewable top-level window whose title starts with `prefix` and ends with `suffix`,
    // once there is one within `seconds`; 0 when none comes.
    unsigned long window(const std::string& prefix, const std::string& suffix, double seconds);
    // xdotool with these words, on this display: true when it succeeded.
    bool xdotool(const std::vector<std::string>& words);
    bool fail(const std::string& why);

    zk::test::TempFolder temp_;
    zk::test::XServer x_;
    std::vector<std::string> env_;
    std::unique_ptr<zk::test::Child> jack_, qtractor_;
    _XDisplay* dpy_ = nullptr;
    unsigned long main_ = 0;
    std::string error_;
};

} // namespace zk::clap::test
