#pragma once
// A top-level window of its own for a panel that the graphics layer draws (a menu column, a
// message box, the save panel): a pugl view in the editor's world with its own GL context, the
// pointer, wheel, keys and clipboard handed to the panel. A dialog stays above the host's
// window and follows the panel's size; a popup has no decorations and shows one part of its
// panel, whose coordinates are the screen's, in a window of exactly that part's size and place.

#include <cstdint>
#include <functional>
#include <memory>

#include "IGraphicsStructs.h"
#include "Pugl.h"

class Panel;
struct NVGcontext;

class PanelWindow {
public:
    // Centred on transientFor and kept on its monitor, with the keyboard focus. Null when no
    // window could be made.
    static std::unique_ptr<PanelWindow> Dialog(PuglWorld* world, Panel& panel, uintptr_t transientFor,
                                               const char* title);
    // The part area of the panel at that place of the screen; null when no window could be made.
    static std::unique_ptr<PanelWindow> Popup(PuglWorld* world, Panel& panel, const IRECT& area, uintptr_t transientFor,
                                              const char* title, bool takeFocus);
    ~PanelWindow();
    PanelWindow(const PanelWindow&) = delete;
    PanelWindow& operator=(const PanelWindow&) = delete;

    // The window's close button was used (the panel has no answer then).
    bool WasClosed() const { return mClosed; }
    uintptr_t NativeWindow() const;
    const IRECT& GetArea() const { return mArea; }
    // A popup shows another part of its panel: moved and resized to it.
    void SetArea(const IRECT& area);
    void Redraw();
    // A dialog takes the panel's size; either redraws when the panel changed.
    void Update();

    // Runs after each event that changed the panel, in place of this window's own redraw (a
    // menu redraws all its columns' windows).
    std::function<void()> onPanelChanged;

private:
    PanelWindow(Panel& panel, bool popup);
    bool realize(PuglWorld* world, uintptr_t transientFor, const char* title, bool takeFocus);
    static PuglStatus onEvent(PuglView* view, const PuglEvent* event);
    PuglStatus handle(const PuglEvent& event);

    Panel& mPanel;
    bool mPopup;
    IRECT mArea;
    PuglView* mView = nullptr;
    NVGcontext* mVG = nullptr;
    bool mClosed = false;
    // Takes the keys once shown (a loaded X server may show it only after realize gave up waiting).
    bool mWantsFocus = false;
};
