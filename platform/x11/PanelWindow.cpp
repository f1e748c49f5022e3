/*
 * Shows a panel in a pugl window of its own and feeds it that window's events. The constructor
 * realizes the view, during which handle gets PUGL_CREATE and records in mDrawContext whether the
 * panel's resources were made. mView is set only after that succeeded, so a null mView marks a
 * failed window and turns Update and the destructor into no-ops. Later input goes to the panel
 * first and then through Update, which fits the window to the panel and asks for a redraw. The
 * panel is held by reference and must outlive the window, because freeing the view releases its
 * drawing resources.
 */
#include "PanelWindow.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>

#include "GlContextGuard.h"
#include "Panel.h"
#include "PuglGl.h"
#include "PuglInput.h"

PanelWindow::PanelWindow(PuglWorld* world, Panel& panel, EKind kind, int x, int y, uintptr_t transientFor,
                         const char* title)
    : mPanel(panel)
    , mKind(kind)
{
    // Declared first so that it is destroyed last, on the early returns too, after pugl has
    // finished switching contexts.
    GlContextGuard keepHostContext;
    Display* display = static_cast<Display*>(puglGetNativeWorld(world));
    const int w = std::max(1, panel.PreferredWidth());
    const int h = std::max(1, panel.PreferredHeight());
    if (kind == EKind::Dialog && transientFor) {
        // Centred on the host's window.
        Window root = 0, child = 0;
        int rx = 0, ry = 0;
        unsigned pw = 0, ph = 0, border = 0, depth = 0;
        // XGetGeometry gives a position relative to the window's own parent, so
        // XTranslateCoordinates replaces it with the screen position. If either fails, the
        // caller's x and y stand.
        if (XGetGeometry(display, transientFor, &root, &rx, &ry, &pw, &ph, &border, &depth) &&
            XTranslateCoordinates(display, transientFor, root, 0, 0, &rx, &ry, &child)) {
            // A host window at 200 and 800 wide with a panel 300 wide gives 200 + 250 = 450.
            x = rx + (static_cast<int>(pw) - w) / 2;
            y = ry + (static_cast<int>(ph) - h) / 2;
        }
    }
    // Keep it on the screen.
    const int sw = DisplayWidth(display, DefaultScreen(display));
    const int sh = DisplayHeight(display, DefaultScreen(display));
    // The lower bound is applied last, so a panel larger than the screen starts at 0. On a 1920
    // wide screen, x 1800 with width 400 becomes 1520.
    x = std::max(0, std::min(x, sw - w));
    y = std::max(0, std::min(y, sh - h));

    PuglView* view = puglNewView(world);
    if (!view) return;
    UseEditorGl(view);
    // Must come before puglRealize, whose events already look up this object through the handle.
    puglSetHandle(view, this);
    puglSetEventFunc(view, onEvent);
    puglSetSizeHint(view, PUGL_DEFAULT_SIZE, static_cast<PuglSpan>(w), static_cast<PuglSpan>(h));
    // pugl centres a top-level window placed at 0, 0; one pixel off keeps the corner.
    puglSetFrame(view, PuglRect{static_cast<PuglCoord>(x ? x : 1), static_cast<PuglCoord>(y ? y : 1),
                                static_cast<PuglSpan>(w), static_cast<PuglSpan>(h)});
    if (title) puglSetWindowTitle(view, title);
    if (transientFor) puglSetTransientParent(view, transientFor);
    // When the panel could not make its resources, mDrawContext is false, so freeing the view does
    // not ask the panel to release them.
    if (puglRealize(view) != PUGL_SUCCESS || !mDrawContext) {
        puglFreeView(view);
        return;
    }
    const Window win = static_cast<Window>(puglGetNativeView(view));
    if (kind == EKind::Popup) {
        // A menu: no decorations, not managed, above everything.
        XSetWindowAttributes attrs{};
        attrs.override_redirect = True;
        // A window manager looks at this flag when the window is mapped, so it has to be set
        // before puglShow.
        XChangeWindowAttributes(display, win, CWOverrideRedirect, &attrs);
        const Atom type = XInternAtom(display, "_NET_WM_WINDOW_TYPE", False);
        const Atom menuType = XInternAtom(display, "_NET_WM_WINDOW_TYPE_POPUP_MENU", False);
        // Xlib reads format 32 data as an array of longs, which is why the address of an Atom can
        // be passed directly.
        XChangeProperty(display, win, type, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&menuType), 1);
    } else {
        const Atom type = XInternAtom(display, "_NET_WM_WINDOW_TYPE", False);
        const Atom dialogType = XInternAtom(display, "_NET_WM_WINDOW_TYPE_DIALOG", False);
        XChangeProperty(display, win, type, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&dialogType), 1);
        const Atom state = XInternAtom(display, "_NET_WM_STATE", False);
        const Atom modal = XInternAtom(display, "_NET_WM_STATE_MODAL", False);
        // Written directly because the window is not mapped yet; once it is, state changes have to
        // be requested from the window manager.
        XChangeProperty(display, win, state, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&modal), 1);
    }
    // Set before showing, since events from here on run Update, which ignores a null view.
    mView = view;
    puglShow(view);
    XSync(display, False);
    // Keys go to the panel at once (a window manager may move the focus again later).
    XWindowAttributes a{};
    // X refuses the focus to a window that is not viewable, so this waits for the mapping, about
    // half a second at most (100 rounds of 5 ms). puglUpdate also dispatches events for other
    // views of the same world meanwhile.
    for (int i = 0; i < 100 && XGetWindowAttributes(display, win, &a) && a.map_state != IsViewable; ++i) {
        XSync(display, False);
        puglUpdate(world, 0.005);
    }
    if (a.map_state == IsViewable) puglGrabFocus(view);
}

PanelWindow::~PanelWindow()
{
    if (!mView) return;
    GlContextGuard keepHostContext;
    // Sends PUGL_DESTROY, in which the panel releases its drawing resources.
    puglFreeView(mView);
}

uintptr_t PanelWindow::NativeWindow() const
{
    return mView ? puglGetNativeView(mView) : 0;
}

void PanelWindow::Update()
{
    if (!mView) return;
    // A menu grows a column for each submenu it opens.
    const PuglRect frame = puglGetFrame(mView);
    const int w = std::max(1, mPanel.PreferredWidth()), h = std::max(1, mPanel.PreferredHeight());
    // Only a real difference resizes. The resize brings events that call Update again, and the
    // comparison lets that settle.
    if (w != frame.width || h != frame.height) puglSetSize(mView, static_cast<unsigned>(w), static_cast<unsigned>(h));
    if (mPanel.IsDirty()) puglPostRedisplay(mView);
}

PuglStatus PanelWindow::onEvent(PuglView* view, const PuglEvent* event)
{
    return static_cast<PanelWindow*>(puglGetHandle(view))->handle(*event);
}

PuglStatus PanelWindow::handle(const PuglEvent& event)
{
    switch (event.type) {
    case PUGL_CREATE: mDrawContext = mPanel.CreateDrawContext(); break;
    case PUGL_DESTROY:
        if (mDrawContext) mPanel.ReleaseDrawContext();
        mDrawContext = false;
        break;
    case PUGL_EXPOSE: mPanel.Draw(std::max(1, mPanel.PreferredWidth()), std::max(1, mPanel.PreferredHeight())); break;
    // Only recorded: the view cannot be freed inside its own callback, so the owner polls
    // WasClosed.
    case PUGL_CLOSE: mClosed = true; break;
    case PUGL_MOTION: mPanel.OnMouseMove(static_cast<float>(event.motion.x), static_cast<float>(event.motion.y)); break;
    case PUGL_BUTTON_PRESS:
        mPanel.OnMouseDown(static_cast<float>(event.button.x), static_cast<float>(event.button.y),
                           MouseModFor(event.button.state, event.button.button, true));
        break;
    case PUGL_BUTTON_RELEASE:
        mPanel.OnMouseUp(static_cast<float>(event.button.x), static_cast<float>(event.button.y),
                         MouseModFor(event.button.state, event.button.button, true));
        break;
    case PUGL_KEY_PRESS: {
        IKeyPress key;
        // Key presses and text arrive as separate events. Each reaches the panel only when its
        // translation succeeds.
        if (KeyPressFor(event.key, key)) mPanel.OnKeyDown(key);
        break;
    }
    case PUGL_TEXT: {
        IKeyPress key;
        if (TextKeyFor(event.text, key)) mPanel.OnKeyDown(key);
        break;
    }
    default: break;
    }
    // Input may have changed the panel's size or look. Drawing is left out so that it does not
    // request the next redraw itself, and destruction because the view is going away.
    if (event.type != PUGL_EXPOSE && event.type != PUGL_CREATE && event.type != PUGL_DESTROY) Update();
    return PUGL_SUCCESS;
}
