#include <X11/Xlib.h>
#include <poll.h>

#include <cstdlib>
#include <cstring>
#include <sstream>
#include <vector>

#include "FileDialog.h"
// libsofd declares its X11 functions only when told that X11 is there.
#define HAVE_X11 1
#include "libsofd.h"

namespace {
// libsofd takes a plain function as its filter, so the extensions of the one dialog that can
// be open at a time live here.
std::vector<std::string> gExtensions;

int matchesExtension(const char* name)
{
    if (gExtensions.empty()) return 1;
    const char* dot = std::strrchr(name, '.');
    if (!dot) return 0;
    for (const std::string& e : gExtensions)
        if (strcasecmp(dot + 1, e.c_str()) == 0) return 1;
    return 0;
}
}  // namespace

std::string RunSofdFileDialog(const FileDialogRequest& request, const std::function<void()>& pump)
{
    // A connection of its own, so that the editor's event handling never takes the dialog's events.
    Display* display = XOpenDisplay(nullptr);
    if (!display) return {};
    gExtensions.clear();
    std::istringstream words(request.extensions);
    for (std::string e; words >> e;) gExtensions.push_back(e);
    x_fib_cfg_filter_callback(gExtensions.empty() ? nullptr : matchesExtension);
    if (!request.folder.empty()) {
        std::string folder = request.folder;
        if (folder.back() != '/') folder += '/';
        x_fib_configure(0, folder.c_str());
    }
    const std::string title = !request.title.empty() ? request.title : request.save ? "Save File" : "Open File";
    x_fib_configure(1, title.c_str());
    std::string chosen;
    if (x_fib_show(display, static_cast<Window>(request.parent), 0, 0, 1.0) == 0) {
        XSync(display, False);
        bool focused = false;
        for (;;) {
            while (XPending(display) > 0) {
                XEvent ev;
                XNextEvent(display, &ev);
                // Every window of this connection is the dialog's: the first shown one takes the keys.
                XWindowAttributes a{};
                if (!focused && ev.type == Expose && XGetWindowAttributes(display, ev.xany.window, &a) &&
                    a.map_state == IsViewable) {
                    XSetInputFocus(display, ev.xany.window, RevertToParent, CurrentTime);
                    focused = true;
                }
                x_fib_handle_events(display, &ev);
            }
            if (x_fib_status() != 0) break;
            pollfd fd{ConnectionNumber(display), POLLIN, 0};
            poll(&fd, 1, 20);
            if (pump) pump();
        }
        if (x_fib_status() > 0) {
            if (char* name = x_fib_filename()) {
                chosen = name;
                std::free(name);
            }
        }
        x_fib_close(display);
    }
    x_fib_cfg_filter_callback(nullptr);
    gExtensions.clear();
    XCloseDisplay(display);
    return chosen;
}
