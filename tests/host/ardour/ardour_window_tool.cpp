// What the Ardour GUI case does to X windows that xdotool cannot (or not while Ardour makes and
// destroys windows: xdotool ends on the X error of a window that went while it looked):
//   ardour_window_tool find class|title TEXT SECONDS
//     prints the first shown window whose class is TEXT or whose title holds TEXT, looking
//     until one shows or the seconds are up (0: one look); exit 1 when none showed.
// Every other failure exits with 2.
//   ardour_window_tool shot WINDOW OUT.png [BACKGROUND]
//     writes the window's pixels as a PNG. With BACKGROUND (the panel's artwork at full size)
//     the window is compared with it scaled to the window: each quarter of the window must
//     show mostly the artwork, so a window that is black, cut off or drawn elsewhere fails.
//   ardour_window_tool close WINDOW
//     asks the window's top-level to close the way a window manager's close button does.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <X11/Xatom.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "OffscreenTarget.h"
#include "xpixels.h"

namespace {
int fail(const char* text)
{
    std::fprintf(stderr, "ardour_window_tool: %s\n", text);
    return 2;
}

// A window that went meanwhile fails the request that named it, and nothing more.
int ignoreError(Display*, XErrorEvent*)
{
    return 0;
}

bool shown(Display* d, Window w)
{
    XWindowAttributes a{};
    return XGetWindowAttributes(d, w, &a) && a.map_state == IsViewable;
}

bool classIs(Display* d, Window w, const std::string& text)
{
    XClassHint hint{};
    if (!XGetClassHint(d, w, &hint)) return false;
    const bool is = (hint.res_name && text == hint.res_name) || (hint.res_class && text == hint.res_class);
    if (hint.res_name) XFree(hint.res_name);
    if (hint.res_class) XFree(hint.res_class);
    return is;
}

bool titleHolds(Display* d, Window w, const std::string& text)
{
    std::string title;
    const Atom utf8Name = XInternAtom(d, "_NET_WM_NAME", False), utf8 = XInternAtom(d, "UTF8_STRING", False);
    Atom type = None;
    int format = 0;
    unsigned long n = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(d, w, utf8Name, 0, 1024, False, utf8, &type, &format, &n, &after, &data) == Success &&
        data) {
        title.assign(reinterpret_cast<const char*>(data), n);
        XFree(data);
    }
    XTextProperty name{};
    if (title.empty() && XGetWMName(d, w, &name) && name.value) {
        title.assign(reinterpret_cast<const char*>(name.value), name.nitems);
        XFree(name.value);
    }
    return !title.empty() && title.find(text) != std::string::npos;
}

// Depth first from w: the first shown window that matches.
Window findBelow(Display* d, Window w, bool byClass, const std::string& text)
{
    Window root = 0, parent = 0, *children = nullptr;
    unsigned n = 0;
    if (!XQueryTree(d, w, &root, &parent, &children, &n)) return 0;
    Window found = 0;
    for (unsigned i = 0; i < n && !found; ++i) {
        const Window c = children[i];
        if ((byClass ? classIs(d, c, text) : titleHolds(d, c, text)) && shown(d, c))
            found = c;
        else
            found = findBelow(d, c, byClass, text);
    }
    if (children) XFree(children);
    return found;
}

int find(Display* d, const char* kind, const char* text, double seconds)
{
    const bool byClass = std::strcmp(kind, "class") == 0;
    if (!byClass && std::strcmp(kind, "title") != 0) return fail("find class|title TEXT SECONDS");
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
        if (const Window w = findBelow(d, DefaultRootWindow(d), byClass, text)) {
            std::printf("%lu\n", w);
            return 0;
        }
        if (std::chrono::steady_clock::now() >= end) return 1;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

Window topLevelOf(Display* d, Window w)
{
    for (;;) {
        Window root = 0, parent = 0, *children = nullptr;
        unsigned n = 0;
        if (!XQueryTree(d, w, &root, &parent, &children, &n)) return w;
        if (children) XFree(children);
        if (parent == root || parent == 0) return w;
        w = parent;
    }
}

int close(Display* d, Window w)
{
    if (!shown(d, w)) return fail("no such window shown");
    const Window top = topLevelOf(d, w);
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = top;
    e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(d, top, False, NoEventMask, &e);
    XSync(d, False);
    std::printf("asked window %lu to close\n", top);
    return 0;
}

// Each quarter of the window: the share of its pixels within a margin of the artwork there.
int compare(const std::vector<std::uint8_t>& shot, int w, int h, const char* backgroundPath)
{
    std::vector<std::uint8_t> back;
    int bw = 0, bh = 0;
    if (!ReadPNG(backgroundPath, back, bw, bh)) return fail("cannot read the background");
    int worst = 100;
    for (int q = 0; q < 4; ++q) {
        const int x0 = (q % 2) * w / 2, y0 = (q / 2) * h / 2;
        long near = 0, total = 0;
        for (int y = y0; y < y0 + h / 2; ++y)
            for (int x = x0; x < x0 + w / 2; ++x) {
                const int bx = x * bw / w, by = y * bh / h;
                const std::uint8_t* a = &shot[(static_cast<size_t>(y) * w + x) * 4];
                const std::uint8_t* b = &back[(static_cast<size_t>(by) * bw + bx) * 4];
                const int diff = std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]);
                near += diff < 60;
                ++total;
            }
        const int percent = static_cast<int>(near * 100 / (total ? total : 1));
        std::printf("quarter %d: %d%% artwork\n", q, percent);
        if (percent < worst) worst = percent;
    }
    std::printf("panel match %d%%\n", worst);
    return 0;
}

int shot(Display* d, Window w, const char* out, const char* background)
{
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(d, w, &attributes)) return fail("no such window");
    const int width = attributes.width, height = attributes.height;
    std::vector<std::uint8_t> rgba;
    if (!kestreltools::windowPixels(d, w, width, height, rgba)) return fail("cannot read the window's pixels");
    if (!WritePNG(out, rgba, width, height)) return fail("cannot write the PNG");
    std::printf("size %dx%d\n", width, height);
    return background ? compare(rgba, width, height, background) : 0;
}
}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3) return fail("usage: find class|title TEXT SECONDS | shot WINDOW OUT.png [BACKGROUND] | close WINDOW");
    Display* d = XOpenDisplay(nullptr);
    if (!d) return fail("no X display");
    XSetErrorHandler(ignoreError);
    const Window w = std::strtoul(argv[2], nullptr, 0);
    int rc = 2;
    if (std::strcmp(argv[1], "find") == 0 && argc >= 5)
        rc = find(d, argv[2], argv[3], std::atof(argv[4]));
    else if (std::strcmp(argv[1], "shot") == 0 && argc >= 4)
        rc = shot(d, w, argv[3], argc >= 5 ? argv[4] : nullptr);
    else if (std::strcmp(argv[1], "close") == 0)
        rc = close(d, w);
    else
        rc = fail("unknown command");
    XCloseDisplay(d);
    return rc;
}
