#include "FocusReturn.h"

namespace {
// X refuses the focus for a window that is not shown, and an X error can end the host.
bool isViewable(Display* display, Window window)
{
    XWindowAttributes a{};
    return window && XGetWindowAttributes(display, window, &a) && a.map_state == IsViewable;
}
}  // namespace

bool TakeFocus(Display* display, Window window)
{
    if (!display || !isViewable(display, window)) return false;
    XSetInputFocus(display, window, RevertToParent, CurrentTime);
    XFlush(display);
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
