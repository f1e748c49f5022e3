#pragma once
// A popup menu on the screen: a window for each open column of a placed menu panel, each of
// exactly its column's size and place, so that nothing but menus is drawn. The first column's
// window has the keyboard; the pointer goes to whichever column it is over.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Pugl.h"

class PanelWindow;
class PopupMenuPanel;

class PopupMenuWindows {
public:
    PopupMenuWindows(PuglWorld* world, PopupMenuPanel& panel, uintptr_t transientFor, std::string title);
    ~PopupMenuWindows();
    PopupMenuWindows(const PopupMenuWindows&) = delete;
    PopupMenuWindows& operator=(const PopupMenuWindows&) = delete;

    // The first column's window could be made.
    bool IsOpen() const { return !mWindows.empty(); }
    bool WasClosed() const;
    // Follows the panel's columns: a window for each new one, moved to a changed one, closed
    // with a closed one; all redrawn when the panel changed.
    void Update();

private:
    void redrawAll();

    PuglWorld* mWorld;
    PopupMenuPanel& mPanel;
    uintptr_t mTransientFor;
    std::string mTitle;
    std::vector<std::unique_ptr<PanelWindow>> mWindows;
};
