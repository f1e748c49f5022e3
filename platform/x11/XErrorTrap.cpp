/*
 * Links live traps into a stack, innermost first, which one shared handler searches by connection.
 */
#include "XErrorTrap.h"

namespace {
// The innermost trap set.
XErrorTrap* gInnermost = nullptr;
}  // namespace

XErrorTrap::XErrorTrap(Display* display) : mDisplay(display), mOuter(gInnermost)
{
    gInnermost = this;
    mPrevious = XSetErrorHandler(handle);
}

XErrorTrap::~XErrorTrap()
{
    // Errors arrive late: without this round trip they would reach the restored handler.
    if (mDisplay) XSync(mDisplay, False);
    XSetErrorHandler(mPrevious);
    gInnermost = mOuter;
}

int XErrorTrap::handle(Display* display, XErrorEvent* error)
{
    const XErrorTrap* outermost = gInnermost;
    for (const XErrorTrap* t = gInnermost; t; t = t->mOuter) {
        if (t->mDisplay == display) return 0;
        outermost = t;
    }
    // An inner trap's mPrevious is handle itself, so calling it would recurse endlessly.
    return outermost && outermost->mPrevious ? outermost->mPrevious(display, error) : 0;
}
