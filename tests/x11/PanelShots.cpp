/*
 * Turns pictures of the panel into plain arrays so that two renderings can be compared number by
 * number. One array comes from the pixels of a live X window, the other from a PNG that the
 * snapshot tool writes to a scratch folder and cairo reads back. A failed capture or tool run
 * yields an empty shot, which the comparison reports as -1 against a real picture. Rows are stored
 * without padding, so a pixel sits at y * width + x.
 */
#include "PanelShots.h"

#include "TolvaLitePanel.h"
#include "ToolRun.h"

#include <cairo.h>
#include <gtest/gtest.h>
// Xlib last: its macros (None, Status...) would break the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstdlib>

namespace zk::test {

namespace {

// Counts the zero bits below a channel mask, so 0xFF0000 gives 16. An empty mask gives 0; without
// that test the loop would never end.
int shift(unsigned long mask) {
    int s = 0;
    while (mask != 0 && (mask & 1) == 0) {
        mask >>= 1;
        ++s;
    }
    return s;
}

} // namespace

Shot screenshot(Display* dpy, Window w) {
    Shot shot;
    XWindowAttributes a{};
    if (XGetWindowAttributes(dpy, w, &a) == 0) return shot;
    XImage* image = XGetImage(dpy, w, 0, 0, static_cast<unsigned>(a.width),
                              static_cast<unsigned>(a.height), AllPlanes, ZPixmap);
    if (image == nullptr) return shot;
    shot.width = a.width;
    shot.height = a.height;
    shot.rgb.resize(static_cast<size_t>(a.width * a.height));
    const int rs = shift(image->red_mask), gs = shift(image->green_mask),
              bs = shift(image->blue_mask);
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x) {
            const unsigned long p = XGetPixel(image, x, y);
            // Each channel is masked, moved down to bit 0 and put in its fixed slot, so the
            // visual's channel order doesn't matter.
            shot.rgb[static_cast<size_t>(y * a.width + x)] = static_cast<uint32_t>(
                ((p & image->red_mask) >> rs) << 16 | ((p & image->green_mask) >> gs) << 8 |
                ((p & image->blue_mask) >> bs));
        }
    XDestroyImage(image);
    return shot;
}

void writePng(const Shot& shot, const std::string& path) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, shot.width, shot.height);
    auto* data = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(s));
    // Cairo's stride is in bytes and may include padding, so rows are stepped by stride, not by
    // width.
    const int stride = cairo_image_surface_get_stride(s) / 4;
    for (int y = 0; y < shot.height; ++y)
        for (int x = 0; x < shot.width; ++x)
            data[y * stride + x] = shot.rgb[static_cast<size_t>(y * shot.width + x)];
    cairo_surface_mark_dirty(s);
    cairo_surface_write_to_png(s, path.c_str());
    cairo_surface_destroy(s);
}

Shot reference(const std::array<float, 4>& knobs, const std::vector<std::string>& env) {
    const TempDir scratch;
    const std::string png = scratch.file("reference.png");
    std::vector<std::string> args{"snapshot", png, "--scale", "1", "--backing", "1"};
    const char* const options[] = {"--bass", "--high", "--surround", "--tube"};
    for (size_t i = 0; i < knobs.size(); ++i) {
        char value[32];
        // Nine significant digits bring any float back unchanged, so the tool gets the exact knob
        // value.
        std::snprintf(value, sizeof value, "%.9g", static_cast<double>(knobs[i]));
        args.insert(args.end(), {options[i], value});
    }
    Shot shot;
    const ToolResult run = runTool(args, scratch.path(), env);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    // The expectation only records the failure; this return keeps a missing PNG from being read.
    if (run.exitCode != 0) return shot;
    cairo_surface_t* image = cairo_image_surface_create_from_png(png.c_str());
    if (cairo_surface_status(image) == CAIRO_STATUS_SUCCESS) {
        shot.width = cairo_image_surface_get_width(image);
        shot.height = cairo_image_surface_get_height(image);
        const auto* data = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(image));
        const int stride = cairo_image_surface_get_stride(image) / 4;
        for (int y = 0; y < shot.height; ++y)
            for (int x = 0; x < shot.width; ++x) // the panel is opaque: no alpha to undo
                shot.rgb.push_back(data[y * stride + x] & 0xFFFFFF);
    }
    cairo_surface_destroy(image);
    return shot;
}

int mismatches(const Shot& a, const Shot& b) {
    if (a.width != b.width || a.height != b.height) return -1;
    const CGRect vu = ui::kVuWin;
    int bad = 0;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x) {
            if (x >= vu.origin.x - 2 && x < vu.origin.x + vu.size.width + 2 &&
                y >= vu.origin.y - 2 && y < vu.origin.y + vu.size.height + 2)
                continue;
            const uint32_t p = a.rgb[static_cast<size_t>(y * a.width + x)];
            const uint32_t q = b.rgb[static_cast<size_t>(y * b.width + x)];
            // A pixel counts once, however many channels differ. 0x102030 against 0x102033 is 3
            // apart in blue and counts; against 0x102032 it doesn't.
            for (int s : {0, 8, 16})
                if (std::abs(static_cast<int>((p >> s) & 255) - static_cast<int>((q >> s) & 255)) >
                    2) {
                    ++bad;
                    break;
                }
        }
    return bad;
}

} // namespace zk::test
