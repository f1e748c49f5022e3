#pragma once
// Whether an X window can be seen: the window and every ancestor up to the root mapped. It
// follows the map, unmap and reparent events of the window and its ancestors on an X
// connection of its own, beside the window library's (which drops events of windows that are
// not its own), and never waits for the server: Update reads what has come. Main thread only.

#include <X11/Xlib.h>

class ViewableWatch {
public:
    // Watches window on the server of display. Without a connection of its own it reports the
    // window viewable throughout.
    ViewableWatch(Display* display, Window window);
    ~ViewableWatch();
    ViewableWatch(const ViewableWatch&) = delete;
    ViewableWatch& operator=(const ViewableWatch&) = delete;

    // Reads the events that came; true when Viewable() changed.
    bool Update();
    bool Viewable() const { return mViewable; }

private:
    // Selects the structure events of the window and its ancestors as they are now.
    void watchAncestors();
    bool queryViewable() const;

    Display* mDisplay = nullptr;
    Window mWindow = 0;
    bool mViewable = true;
};
