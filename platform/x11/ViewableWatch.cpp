#include "ViewableWatch.h"

#include "XErrorTrap.h"

ViewableWatch::ViewableWatch(Display* display, Window window) : mWindow(window)
{
    if (!display || !window) return;
    mDisplay = XOpenDisplay(DisplayString(display));
    if (!mDisplay) return;
    // The host's windows may go at any moment.
    XErrorTrap trap(mDisplay);
    // Watch first, then ask: a change in between arrives as an event.
    watchAncestors();
    mViewable = queryViewable();
}

ViewableWatch::~ViewableWatch()
{
    if (mDisplay) XCloseDisplay(mDisplay);
}

void ViewableWatch::watchAncestors()
{
    // Event masks belong to each connection: selecting them here changes nothing for the host
    // or the window library.
    Window w = mWindow;
    for (int depth = 0; depth < 64 && w; ++depth) {
        XSelectInput(mDisplay, w, StructureNotifyMask);
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned n = 0;
        if (!XQueryTree(mDisplay, w, &root, &parent, &children, &n)) break;
        if (children) XFree(children);
        if (parent == root) break;
        w = parent;
    }
}

bool ViewableWatch::queryViewable() const
{
    XWindowAttributes a{};
    return XGetWindowAttributes(mDisplay, mWindow, &a) && a.map_state == IsViewable;
}

bool ViewableWatch::Update()
{
    if (!mDisplay) return false;
    bool changed = false, reparented = false, destroyed = false;
    while (XPending(mDisplay) > 0) {
        XEvent e;
        XNextEvent(mDisplay, &e);
        if (e.type == MapNotify || e.type == UnmapNotify) changed = true;
        if (e.type == ReparentNotify) changed = reparented = true;
        // The window goes with any ancestor and tells of it itself: nothing more to ask about
        // it then. An ancestor that goes alone is a window manager's old frame, left by the
        // window (it was given back to the root on hiding).
        if (e.type == DestroyNotify) {
            if (e.xdestroywindow.window == mWindow)
                destroyed = true;
            else
                changed = true;
        }
    }
    if (destroyed) {
        XCloseDisplay(mDisplay);
        mDisplay = nullptr;
        const bool before = mViewable;
        mViewable = false;
        return before;
    }
    if (!changed) return false;
    XErrorTrap trap(mDisplay);
    if (reparented) watchAncestors();
    const bool before = mViewable;
    mViewable = queryViewable();
    return mViewable != before;
}
