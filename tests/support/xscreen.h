/*
 * Reads windows and pixels back over one X connection, opened when the object is made and closed
 * with it. Opening can fail, so ok() has to be true before the size, window or pixel queries,
 * which pass the connection on unchecked. Window and pixel queries ask the server anew on each
 * call, so a result holds for that moment only.
 */
#pragma once
// What the test's X server shows: its top-level windows by name, and the screen's pixels.

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace kestreltest {
struct ScreenRect {
    int x = 0, y = 0, w = 0, h = 0;
    int right() const { return x + w; }
    int bottom() const { return y + h; }
    // The right and bottom edges lie outside: x = 10 with w = 5 takes 10 to 14, and an empty
    // rectangle contains nothing.
    bool contains(int px, int py) const { return px >= x && px < right() && py >= y && py < bottom(); }
};

class XScreen {
public:
    XScreen() : mDisplay(XOpenDisplay(nullptr)) {}
    ~XScreen()
    {
        if (mDisplay) XCloseDisplay(mDisplay);
    }
    XScreen(const XScreen&) = delete;
    XScreen& operator=(const XScreen&) = delete;

    bool ok() const { return mDisplay != nullptr; }
    int width() const { return DisplayWidth(mDisplay, DefaultScreen(mDisplay)); }
    int height() const { return DisplayHeight(mDisplay, DefaultScreen(mDisplay)); }

    // The shown top-level windows named exactly so, bottom first.
    std::vector<ScreenRect> shownWindowsNamed(const std::string& name) const
    {
        std::vector<ScreenRect> found;
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned n = 0;
        if (!XQueryTree(mDisplay, DefaultRootWindow(mDisplay), &root, &parent, &children, &n)) return found;
        for (unsigned i = 0; i < n; ++i) {
            XWindowAttributes a{};
            char* title = nullptr;
            if (!XGetWindowAttributes(mDisplay, children[i], &a) || a.map_state != IsViewable) continue;
            if (XFetchName(mDisplay, children[i], &title) && title) {
                // The parent is the root window, so x and y are screen coordinates already.
                if (name == title) found.push_back({a.x, a.y, a.width, a.height});
                XFree(title);
            }
        }
        if (children) XFree(children);
        return found;
    }

    // The screen's pixel as 0xRRGGBB.
    uint32_t pixel(int x, int y) const
    {
        XImage* image = XGetImage(mDisplay, DefaultRootWindow(mDisplay), x, y, 1, 1, AllPlanes, ZPixmap);
        // A failure gives 0, the same value as a black pixel.
        if (!image) return 0;
        const unsigned long p = XGetPixel(image, 0, 0);
        XDestroyImage(image);
        return static_cast<uint32_t>(p & 0xFFFFFF);
    }

private:
    Display* mDisplay;
};

// Two pixels alike within a tolerance per channel.
inline bool similar(uint32_t a, uint32_t b, int tolerance = 2)
{
    // Blue, green and red are compared apart: at tolerance 2, 0x102030 is like 0x122030 but not
    // like 0x132030.
    for (int shift : {0, 8, 16})
        if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > tolerance) return false;
    return true;
}
}  // namespace kestreltest
