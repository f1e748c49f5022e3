#pragma once
// A window's pixels read back from the X server, for the screenshots of tests and their tools.

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kestreltools {
// The width x height pixels at the window's top-left corner as RGBA rows from the top (alpha
// 255); false when they cannot be read (a window not shown, pixels without colour masks).
inline bool windowPixels(Display* display, Window window, int width, int height, std::vector<uint8_t>& rgba)
{
    if (width <= 0 || height <= 0) return false;
    XImage* image = XGetImage(display, window, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height),
                              AllPlanes, ZPixmap);
    if (!image) return false;
    if (!image->red_mask || !image->green_mask || !image->blue_mask) {
        XDestroyImage(image);
        return false;
    }
    rgba.resize(static_cast<size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const unsigned long p = XGetPixel(image, x, y);
            uint8_t* out = &rgba[(static_cast<size_t>(y) * width + x) * 4];
            out[0] = static_cast<uint8_t>((p & image->red_mask) >> __builtin_ctzl(image->red_mask));
            out[1] = static_cast<uint8_t>((p & image->green_mask) >> __builtin_ctzl(image->green_mask));
            out[2] = static_cast<uint8_t>((p & image->blue_mask) >> __builtin_ctzl(image->blue_mask));
            out[3] = 255;
        }
    XDestroyImage(image);
    return true;
}
}  // namespace kestreltools
