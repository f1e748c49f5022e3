/*
 * Puts one panel into a top-level pugl view of its own. Dialog and Popup work out the area, then
 * both go through realize, which creates the view, sets its window type and shows it. From then on
 * pugl calls onEvent, which finds the object by the view's handle and runs handle: input goes to
 * the panel first, then copied text, paste requests and redraws are collected from it. Update
 * picks up changes that came without an event.
 */
#include "PanelWindow.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "FocusReturn.h"
#include "GlContextGuard.h"
#include "Panel.h"
#include "PuglGl.h"
#include "PuglInput.h"
#include "ScreenGeometry.h"

namespace {
Display* displayOf(PuglWorld* world)
{
    return static_cast<Display*>(puglGetNativeWorld(world));
}

// Rounds to whole pixels, with a size of at least 1 so that no empty window is asked for: a width
// of 0.4 rounds to 0 and becomes 1.
PuglRect frameOf(const IRECT& r)
{
    return PuglRect{static_cast<PuglCoord>(std::lround(r.L)), static_cast<PuglCoord>(std::lround(r.T)),
                    static_cast<PuglSpan>(std::max(1L, std::lround(r.W()))),
                    static_cast<PuglSpan>(std::max(1L, std::lround(r.H())))};
}

void setAtomProperty(Display* display, Window win, const char* property, const char* value)
{
    const Atom name = XInternAtom(display, property, False);
    const Atom atom = XInternAtom(display, value, False);
    // Xlib takes format 32 data as an array of long, whatever the size of a long, so the Atom can
    // be given by its address.
    XChangeProperty(display, win, name, XA_ATOM, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(&atom), 1);
}
}  // namespace

PanelWindow::PanelWindow(Panel& panel, bool popup) : mPanel(panel), mPopup(popup) {}

std::unique_ptr<PanelWindow> PanelWindow::Dialog(PuglWorld* world, Panel& panel, uintptr_t transientFor,
                                                 const char* title)
{
    std::unique_ptr<PanelWindow> w(new PanelWindow(panel, false));
    Display* display = displayOf(world);
    const float width = float(std::max(1, panel.PreferredWidth())),
                height = float(std::max(1, panel.PreferredHeight()));
    // Centred on the host's window, on the monitor that shows its middle.
    int cx = DisplayWidth(display, DefaultScreen(display)) / 2, cy = DisplayHeight(display, DefaultScreen(display)) / 2;
    Window root = 0, child = 0;
    int rx = 0, ry = 0;
    unsigned pw = 0, ph = 0, border = 0, depth = 0;
    if (transientFor && XGetGeometry(display, transientFor, &root, &rx, &ry, &pw, &ph, &border, &depth) &&
        XTranslateCoordinates(display, transientFor, root, 0, 0, &rx, &ry, &child)) {
        // XGetGeometry gave rx and ry relative to the window's parent; XTranslateCoordinates has
        // replaced them with the place on the root. If either call fails, the middle of the screen
        // stands.
        cx = rx + static_cast<int>(pw) / 2;
        cy = ry + static_cast<int>(ph) / 2;
    }
    const IRECT screen = MonitorAt(display, cx, cy);
    // The upper bound is raised to the lower one where needed, because std::clamp requires them in
    // order. On a monitor from 0 to 1920, a panel 2000 wide gets the bounds 0 and 0 and starts at
    // the left edge; one 400 wide around 1850 would start at 1650 and is moved to 1520.
    const float x = std::clamp(std::round(cx - 0.5f * width), screen.L, std::max(screen.L, screen.R - width));
    const float y = std::clamp(std::round(cy - 0.5f * height), screen.T, std::max(screen.T, screen.B - height));
    w->mArea = IRECT::MakeXYWH(x, y, width, height);
    if (!w->realize(world, transientFor, title, true)) return nullptr;
    return w;
}

std::unique_ptr<PanelWindow> PanelWindow::Popup(PuglWorld* world, Panel& panel, const IRECT& area,
                                                uintptr_t transientFor, const char* title, bool takeFocus)
{
    std::unique_ptr<PanelWindow> w(new PanelWindow(panel, true));
    w->mArea = area;
    if (!w->realize(world, transientFor, title, takeFocus)) return nullptr;
    return w;
}

bool PanelWindow::realize(PuglWorld* world, uintptr_t transientFor, const char* title, bool takeFocus)
{
    GlContextGuard keepHostContext;
    Display* display = displayOf(world);
    PuglView* view = puglNewView(world);
    if (!view) return false;
    UseEditorGl(view);
    puglSetHandle(view, this);
    puglSetEventFunc(view, onEvent);
    const PuglRect frame = frameOf(mArea);
    puglSetSizeHint(view, PUGL_DEFAULT_SIZE, frame.width, frame.height);
    puglSetFrame(view, frame);
    if (title) puglSetWindowTitle(view, title);
    if (transientFor) puglSetTransientParent(view, transientFor);
    // handle sets mVG during puglRealize, on PUGL_CREATE, so it can be tested here. On failure
    // mView stays null and the destructor has nothing to free.
    if (puglRealize(view) != PUGL_SUCCESS || !mVG) {
        puglFreeView(view);
        return false;
    }
    // pugl centres a top-level window asked for at 0, 0.
    if (frame.x == 0 && frame.y == 0) puglSetFrame(view, frame);
    const Window win = static_cast<Window>(puglGetNativeView(view));
    if (mPopup) {
        // A menu: no decorations, not managed, above everything.
        XSetWindowAttributes attrs{};
        // Has to be set before the window is mapped, since that is when the flag decides whether a
        // window manager steps in.
        attrs.override_redirect = True;
        XChangeWindowAttributes(display, win, CWOverrideRedirect, &attrs);
        setAtomProperty(display, win, "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_POPUP_MENU");
    } else {
        setAtomProperty(display, win, "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_DIALOG");
        setAtomProperty(display, win, "_NET_WM_STATE", "_NET_WM_STATE_MODAL");
    }
    // Set before the window is shown: showing it and the wait below can deliver events, and handle
    // uses mView for drawing, focus and the clipboard.
    mView = view;
    puglShow(view);
    XSync(display, False);
    if (!takeFocus) return true;
    // Keys go to the panel at once (a window manager may move the focus again later).
    mWantsFocus = true;
    // Up to 100 rounds of 5 ms, about half a second, for the server to show the window. puglUpdate
    // serves events meanwhile, so PUGL_MAP may take the focus and clear mWantsFocus, which ends
    // the wait early.
    XWindowAttributes a{};
    for (int i = 0; i < 100 && mWantsFocus && XGetWindowAttributes(display, win, &a) && a.map_state != IsViewable;
         ++i) {
        XSync(display, False);
        puglUpdate(world, 0.005);
    }
    if (mWantsFocus && TakeFocus(display, win)) mWantsFocus = false;
    return true;
}

PanelWindow::~PanelWindow()
{
    if (!mView) return;
    GlContextGuard keepHostContext;
    // Sends PUGL_DESTROY to handle, which deletes mVG, so this object's members must still be
    // alive here.
    puglFreeView(mView);
}

uintptr_t PanelWindow::NativeWindow() const
{
    return mView ? puglGetNativeView(mView) : 0;
}

void PanelWindow::SetArea(const IRECT& area)
{
    if (area == mArea) return;
    // Stored before the frame changes, because handle adds this corner to a popup's pointer
    // positions and draws from it.
    mArea = area;
    if (mView) puglSetFrame(mView, frameOf(area));
    Redraw();
}

void PanelWindow::Redraw()
{
    if (mView) puglPostRedisplay(mView);
}

void PanelWindow::Update()
{
    if (!mView) return;
    if (!mPopup) {
        const PuglRect frame = puglGetFrame(mView);
        const int w = std::max(1, mPanel.PreferredWidth()), h = std::max(1, mPanel.PreferredHeight());
        if (w != frame.width || h != frame.height) {
            mArea = IRECT::MakeXYWH(mArea.L, mArea.T, float(w), float(h));
            puglSetSize(mView, static_cast<unsigned>(w), static_cast<unsigned>(h));
        }
    }
    if (mPanel.IsDirty()) Redraw();
}

PuglStatus PanelWindow::onEvent(PuglView* view, const PuglEvent* event)
{
    return static_cast<PanelWindow*>(puglGetHandle(view))->handle(*event);
}

// Cases that break go on to the clipboard and redraw steps at the end; those that return skip
// them. For a popup whose area starts at x 300, a pointer at 12 in the window is at 312 in the
// panel.
PuglStatus PanelWindow::handle(const PuglEvent& event)
{
    // Pointer positions in the panel's coordinates.
    const float ox = mPopup ? mArea.L : 0.f, oy = mPopup ? mArea.T : 0.f;
    switch (event.type) {
    case PUGL_CREATE: mVG = Panel::NewDrawContext(); return PUGL_SUCCESS;
    case PUGL_DESTROY:
        Panel::DeleteDrawContext(mVG);
        mVG = nullptr;
        return PUGL_SUCCESS;
    case PUGL_EXPOSE: {
        const PuglRect frame = puglGetFrame(mView);
        if (mVG) mPanel.DrawInto(mVG, std::max(1, int(frame.width)), std::max(1, int(frame.height)), ox, oy);
        return PUGL_SUCCESS;
    }
    case PUGL_MAP:
        if (mWantsFocus && TakeFocus(displayOf(puglGetWorld(mView)), static_cast<Window>(puglGetNativeView(mView))))
            mWantsFocus = false;
        return PUGL_SUCCESS;
    case PUGL_CLOSE: mClosed = true; break;
    case PUGL_MOTION: mPanel.OnMouseMove(float(event.motion.x) + ox, float(event.motion.y) + oy); break;
    case PUGL_BUTTON_PRESS:
        mPanel.OnMouseDown(float(event.button.x) + ox, float(event.button.y) + oy,
                           MouseModFor(event.button.state, event.button.button, true));
        break;
    case PUGL_BUTTON_RELEASE:
        mPanel.OnMouseUp(float(event.button.x) + ox, float(event.button.y) + oy,
                         MouseModFor(event.button.state, event.button.button, true));
        break;
    case PUGL_SCROLL:
        if (event.scroll.dy != 0.0)
            mPanel.OnMouseWheel(float(event.scroll.x) + ox, float(event.scroll.y) + oy, float(event.scroll.dy));
        break;
    // KeyPressFor refuses plain typed characters, which arrive through PUGL_TEXT, so that a letter
    // is entered once.
    case PUGL_KEY_PRESS: {
        IKeyPress key;
        if (KeyPressFor(event.key, key)) mPanel.OnKeyDown(key);
        break;
    }
    case PUGL_TEXT: {
        IKeyPress key;
        if (TextKeyFor(event.text, key)) mPanel.OnKeyDown(key);
        break;
    }
    case PUGL_DATA_OFFER:
    case PUGL_DATA: {
        // A paste spans several events: puglPaste below leads to an offer, accepting it leads to
        // the data, and only then is there text for OnPaste.
        std::string pasted;
        if (PastedTextFor(mView, event, pasted)) mPanel.OnPaste(pasted);
        break;
    }
    default: return PUGL_SUCCESS;
    }
    std::string copied;
    if (mPanel.TakeCopiedText(copied)) puglSetClipboard(mView, kClipboardTextType, copied.data(), copied.size());
    if (mPanel.TakePasteRequest()) puglPaste(mView);
    if (mPanel.IsDirty()) {
        if (onPanelChanged)
            onPanelChanged();
        else
            Redraw();
    }
    return PUGL_SUCCESS;
}
