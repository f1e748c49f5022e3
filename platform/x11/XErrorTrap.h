#pragma once
// Requests about windows that are not ours (the host's, a dialog program's), which may go at
// any moment. The error such a request then draws is kept here instead of reaching the
// process's error handler: Xlib's own ends the process, and so does GTK's, a host's. Errors
// of other connections still go to that handler. Main thread only.

#include <X11/Xlib.h>

class XErrorTrap {
public:
    // Keeps the errors of the requests made on display from now on.
    explicit XErrorTrap(Display* display);
    // Waits for the answers to what was asked meanwhile, then gives the errors back to the
    // handler that had them.
    ~XErrorTrap();
    XErrorTrap(const XErrorTrap&) = delete;
    XErrorTrap& operator=(const XErrorTrap&) = delete;

private:
    static int handle(Display* display, XErrorEvent* error);

    Display* mDisplay;
    XErrorHandler mPrevious;
    XErrorTrap* mOuter;
};
