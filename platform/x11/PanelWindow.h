#pragma once
// A top-level window of its own for a panel that the graphics layer draws (a popup menu, a
// message box): a pugl view in the editor's world with its own GL context, the pointer and
// keys handed to the panel. A popup is placed at a screen point without decorations; a
// dialog stays above the host's window.

#include <cstdint>

#include "Pugl.h"

class Panel;

class PanelWindow {
public:
    enum class EKind { Popup, Dialog };

    // Shown at once; x, y: the window's top-left corner on the screen (a dialog is centred
    // on transientFor when it is given). Check IsOpen: false when no window could be made.
    PanelWindow(PuglWorld* world, Panel& panel, EKind kind, int x, int y, uintptr_t transientFor, const char* title);
    ~PanelWindow();
    PanelWindow(const PanelWindow&) = delete;
    PanelWindow& operator=(const PanelWindow&) = delete;

    bool IsOpen() const { return mView != nullptr; }
    // The window's close button was used (the panel has no answer then).
    bool WasClosed() const { return mClosed; }
    uintptr_t NativeWindow() const;
    // Redraws when the panel wants it.
    void Update();

private:
    static PuglStatus onEvent(PuglView* view, const PuglEvent* event);
    PuglStatus handle(const PuglEvent& event);

    Panel& mPanel;
    EKind mKind;
    PuglView* mView = nullptr;
    bool mDrawContext = false;
    bool mClosed = false;
};
