// Pictures of the panel for the window tests: a window's pixels, the panel that `tolvalite
// snapshot` draws for the same knob settings, and their comparison outside the VU meter.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct _XDisplay;

namespace zk::test {

// A window's pixels as 0xRRGGBB.
struct Shot {
    int width = 0, height = 0;
    std::vector<uint32_t> rgb;
};

// The window's contents (an empty shot when it cannot be read).
Shot screenshot(_XDisplay* dpy, unsigned long window);
void writePng(const Shot& shot, const std::string& path);

// What `tolvalite snapshot` draws for these knob settings (BASS, HIGH, SURROUND, TUBE) at scale
// 1 and backing 1, with the demo playing (a processing unit, its tube lit).
Shot reference(const std::array<float, 4>& knobs, const std::vector<std::string>& env);

// Pixels that differ by more than a rounding step in any channel, outside the VU meter (its
// needle follows a level no reference can know); -1 when the sizes differ.
int mismatches(const Shot& a, const Shot& b);

} // namespace zk::test
