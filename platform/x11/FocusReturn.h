#pragma once
// The X input focus around our own windows: a menu, message box, text entry or file dialog
// takes it and gives it back, when it closes, to the window that had it before (the host's),
// never to None.

#include <X11/Xlib.h>

// Gives a shown window the focus; should the window go, the focus reverts to its parent, not
// to None. False when the window is not shown (X refuses the focus then).
bool TakeFocus(Display* display, Window window);

class FocusReturn {
public:
    // Remembers who has the focus now. fallback (the host's top-level window) gets it back
    // when that was nobody, the taker itself, or a window that is no longer shown.
    FocusReturn(Display* display, Window fallback, Window taker = 0);
    // Gives it back.
    ~FocusReturn();
    FocusReturn(const FocusReturn&) = delete;
    FocusReturn& operator=(const FocusReturn&) = delete;

    Window Previous() const { return mPrevious; }

private:
    Display* mDisplay;
    Window mPrevious = 0;
    Window mFallback;
};
