#include "FocusReturn.h"

#include "XErrorTrap.h"

namespace {
// X refuses the focus for a window that is not shown.
bool isViewable(Display* display, Window window)
{
    XWindowAttributes a{};
    return window && XGetWindowAttributes(display, window, &a) && a.map_state == IsViewable;
}
}  // namespace

bool TakeFocus(Display* display, Window window)
{
    if (!display) return false;
    // The window (the host's, another program's) may go or hide at any moment.
    XErrorTrap trap(display);
    if (!isViewable(display, window)) return false;
    XSetInputFocus(display, window, RevertToParent, CurrentTime);
    return true;
}

FocusReturn::FocusReturn(Display* display, Window fallback, Window taker) : mDisplay(display), mFallback(fallback)
{
    if (!display) return;
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(display, &focus, &revert);
    if (focus != None && focus != PointerRoot && focus != DefaultRootWindow(display) && focus != taker)
        mPrevious = focus;
}

FocusReturn::~FocusReturn()
{
    if (!mDisplay) return;
    if (!TakeFocus(mDisplay, mPrevious)) TakeFocus(mDisplay, mFallback);
}
