/*
 * Embeds a pugl view in a parent window, feeds its events to an IGraphics object and serves that
 * object's requests for menus, dialogs, cursor, clipboard and size. The timer drives it: OnTimer
 * calls ProcessEvents, which lets pugl dispatch into handle and then collects the answer of a
 * finished menu or save dialog. Blocking dialogs run their own loop around pump instead. mModal
 * counts the dialogs that are up, and while it is above zero handle drops new input. mViewable
 * gates drawing, so a hidden editor asks for no frames.
 */
#include "EditorWindow.h"

#include <X11/Xlib.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include "Browser.h"
#include "FileDialog.h"
#include "FocusReturn.h"
#include "GlContextGuard.h"
#include "IGraphics.h"
#include "MessageBoxPanel.h"
#include "PanelWindow.h"
#include "PopupMenuPanel.h"
#include "PopupMenuWindows.h"
#include "PuglGl.h"
#include "PuglInput.h"
#include "SaveDialog.h"
#include "ScreenGeometry.h"
#include "ViewableWatch.h"

// A save dialog that outlives the call that opened it: PromptForFileThen fills it and pollSave
// takes it apart. Members are destroyed in reverse order of declaration, so focus has to stay
// first.
struct EditorWindow::PendingSave {
    // Destroyed last: the focus goes back once the dialog's windows are gone.
    std::unique_ptr<FocusReturn> focus;
    std::unique_ptr<SaveDialog> dialog;
    // The folder the caller gave, handed back to done when no file was chosen.
    std::string folder;
    FileChosen done;
};

namespace {
// Two presses of the same button closer than this in time and space make a double click.
constexpr double kDoubleClickSeconds = 0.4;
// Straight-line distance, compared with "less than": a second press 3 right and 3 down of the
// first is about 4.24 away and counts as a new single press.
constexpr double kDoubleClickDistance = 4.0;
}  // namespace

EditorWindow::EditorWindow(IGraphics& graphics, HostResize hostResize)
    : mGraphics(graphics)
    , mHostResize(std::move(hostResize))
{
}

// Returns null when any step fails. The destructor then frees what was made so far, which is why
// it tests the view and the world before freeing them.
std::unique_ptr<EditorWindow> EditorWindow::Create(IGraphics& graphics, uintptr_t parent, const char* className,
                                                   HostResize hostResize)
{
    std::unique_ptr<EditorWindow> w(new EditorWindow(graphics, std::move(hostResize)));
    GlContextGuard keepHostContext;
    w->mWorld = puglNewWorld(PUGL_MODULE, 0);
    if (!w->mWorld) return nullptr;
    w->mClassName = className && *className ? className : "Editor";
    puglSetClassName(w->mWorld, w->mClassName.c_str());
    PuglView* view = puglNewView(w->mWorld);
    if (!view) return nullptr;
    w->mView = view;
    UseEditorGl(view);
    // The handle must be in place before the view is realized, because onEvent casts it back to
    // the window without a check.
    puglSetHandle(view, w.get());
    puglSetEventFunc(view, onEvent);
    w->mWidth = std::max(1, graphics.WindowWidth());
    w->mHeight = std::max(1, graphics.WindowHeight());
    puglSetSizeHint(view, PUGL_DEFAULT_SIZE, static_cast<PuglSpan>(w->mWidth), static_cast<PuglSpan>(w->mHeight));
    puglSetFrame(view, PuglRect{0, 0, static_cast<PuglSpan>(w->mWidth), static_cast<PuglSpan>(w->mHeight)});
    puglSetParentWindow(view, parent);
    // Realizing delivers PUGL_CREATE, where handle sets mDrawContext. A view that was realized but
    // got no draw context is therefore a failure too.
    if (puglRealize(view) != PUGL_SUCCESS || !w->mDrawContext) return nullptr;
    puglShow(view);
    // Needs the native window, which exists only once the view is realized.
    w->mWatch =
        std::make_unique<ViewableWatch>(static_cast<Display*>(puglGetNativeWorld(w->mWorld)), w->NativeWindow());
    // Done last, so that no failure above leaves the graphics pointing to a window that is about
    // to be deleted.
    graphics.SetPlatform(w.get());
    graphics.SetAllControlsDirty();
    return w;
}

// Callbacks of a menu or save dialog still open are dropped without being called. The graphics
// object must still be alive here, since freeing the view brings PUGL_DESTROY, which releases the
// draw context through it.
EditorWindow::~EditorWindow()
{
    GlContextGuard keepHostContext;
    // Another window may have registered itself meanwhile; its registration is left alone.
    if (mGraphics.GetPlatform() == this) mGraphics.SetPlatform(nullptr);
    // The menu windows hold a reference to the panel, so they go before it. Everything built on
    // the world or its display connection goes before the view and the world.
    mPopup.reset();
    mPopupPanel.reset();
    mPopupFocus.reset();
    mEntryFocus.reset();
    mSave.reset();
    mWatch.reset();
    if (mView) puglFreeView(mView);
    if (mWorld) puglFreeWorld(mWorld);
}

// The descriptor belongs to pugl's display connection: it is valid while this window lives, and
// the caller must not close it.
int EditorWindow::ConnectionFd() const
{
    return ConnectionNumber(static_cast<Display*>(puglGetNativeWorld(mWorld)));
}

uintptr_t EditorWindow::NativeWindow() const
{
    return puglGetNativeView(mView);
}

void* EditorWindow::display() const
{
    return puglGetNativeWorld(mWorld);
}

// Visibility is refreshed first, since Invalidate relies on it. Menu and save answers are
// collected after puglUpdate has returned, so their callbacks do not run inside pugl's event
// dispatch.
void EditorWindow::ProcessEvents()
{
    updateViewable();
    {
        GlContextGuard keepHostContext;
        puglUpdate(mWorld, 0.0);
    }
    if (mPopup) mPopup->Update();
    finishPopup();
    pollSave();
}

void EditorWindow::updateViewable()
{
    if (mWatch) mWatch->Update();
    // pugl's own flag follows the window's map state and whether it is wholly covered; the
    // watch adds the ancestors, which pugl hears nothing of.
    mViewable = puglGetVisible(mView) && (!mWatch || mWatch->Viewable());
}

void EditorWindow::OnTimer()
{
    ProcessEvents();
    // Hidden, nothing is compared or drawn; the window's expose when it shows again brings
    // the one frame it needs.
    if (mViewable) mGraphics.OnTimer();
}

// Asking for the present size does nothing, so a host that already resized the window while
// answering RequestResize causes no second round of redrawing.
void EditorWindow::SetSize(int w, int h)
{
    w = std::max(1, w);
    h = std::max(1, h);
    if (w == mWidth && h == mHeight) return;
    mWidth = w;
    mHeight = h;
    puglSetSize(mView, static_cast<unsigned>(w), static_cast<unsigned>(h));
    mGraphics.SetAllControlsDirty();
    Invalidate();
}

PuglStatus EditorWindow::onEvent(PuglView* view, const PuglEvent* event)
{
    return static_cast<EditorWindow*>(puglGetHandle(view))->handle(*event);
}

PuglStatus EditorWindow::handle(const PuglEvent& event)
{
    // Button releases are left out so that a drag begun before the dialog still ends. Configure
    // and expose events pass as well, which keeps the editor redrawing behind the dialog.
    const bool input = event.type == PUGL_BUTTON_PRESS || event.type == PUGL_MOTION || event.type == PUGL_SCROLL ||
                       event.type == PUGL_KEY_PRESS || event.type == PUGL_KEY_RELEASE || event.type == PUGL_TEXT;
    // A modal dialog is up: the editor only finishes a press that began before it.
    if (mModal > 0 && input) return PUGL_SUCCESS;

    switch (event.type) {
    case PUGL_CREATE: mDrawContext = mGraphics.CreateDrawContext(); break;
    case PUGL_DESTROY:
        if (mDrawContext) mGraphics.ReleaseDrawContext();
        mDrawContext = false;
        break;
    case PUGL_CONFIGURE:
        mWidth = static_cast<int>(event.configure.width);
        mHeight = static_cast<int>(event.configure.height);
        break;
    case PUGL_EXPOSE:
        // The frame asked for has come, so Invalidate may ask for the next one at once.
        mFrameAskedAt = -1.0;
        mGraphics.Draw();
        break;
    case PUGL_MAP:
    case PUGL_UNMAP: updateViewable(); break;
    case PUGL_BUTTON_PRESS: {
        const PuglButtonEvent& b = event.button;
        // The press is swallowed: its bit is not set in mButtonsDown, so the matching release is
        // ignored below as well. The menu itself is taken down later by finishPopup.
        if (mPopup) {
            // A click beside the open menu dismisses it.
            mPopupPanel->Cancel();
            break;
        }
        // One bit per button: button 0 is value 1 and button 1 is value 2, the masks the drag code
        // tests.
        mButtonsDown |= 1u << b.button;
        // Makes the first drag step measure from the point of the press.
        mLastX = b.x;
        mLastY = b.y;
        const IMouseMod mod = MouseModFor(b.state, b.button, true);
        const bool dbl = b.button == mLastPressButton && mLastPressTime >= 0.0 &&
                         b.time - mLastPressTime < kDoubleClickSeconds &&
                         std::hypot(b.x - mLastPressX, b.y - mLastPressY) < kDoubleClickDistance;
        // A double click clears the time, so a third quick press starts afresh: presses at 1.0,
        // 1.2 and 1.4 seconds in one spot give single, double, single.
        mLastPressTime = dbl ? -1.0 : b.time;
        mLastPressX = b.x;
        mLastPressY = b.y;
        mLastPressButton = b.button;
        if (dbl)
            mGraphics.OnMouseDblClick(static_cast<float>(b.x), static_cast<float>(b.y), mod);
        else
            mGraphics.OnMouseDown(static_cast<float>(b.x), static_cast<float>(b.y), mod);
        break;
    }
    case PUGL_BUTTON_RELEASE: {
        const PuglButtonEvent& b = event.button;
        const uint32_t bit = 1u << b.button;
        // A release whose press was not passed on, such as one that dismissed a menu, is not
        // reported.
        if (!(mButtonsDown & bit)) break;
        mButtonsDown &= ~bit;
        mGraphics.OnMouseUp(static_cast<float>(b.x), static_cast<float>(b.y), MouseModFor(b.state, b.button, true));
        break;
    }
    case PUGL_MOTION: {
        const PuglMotionEvent& m = event.motion;
        const float dx = static_cast<float>(m.x - mLastX);
        const float dy = static_cast<float>(m.y - mLastY);
        mLastX = m.x;
        mLastY = m.y;
        if (mButtonsDown) {
            // During a drag the buttons come from mButtonsDown, not from the event. With mask 3
            // both L and R are set; a drag with only some other button has neither.
            IMouseMod mod = MouseModFor(m.state, 0, false);
            mod.L = (mButtonsDown & 1u) != 0;
            mod.R = (mButtonsDown & 2u) != 0;
            mGraphics.OnMouseDrag(static_cast<float>(m.x), static_cast<float>(m.y), dx, dy, mod);
        } else
            mGraphics.OnMouseOver(static_cast<float>(m.x), static_cast<float>(m.y), MouseModFor(m.state, 0, false));
        break;
    }
    case PUGL_POINTER_OUT:
        // While a button is held the drag goes on outside the window, so leaving it is not
        // reported.
        if (!mButtonsDown) mGraphics.OnMouseOut();
        break;
    case PUGL_SCROLL: {
        const PuglScrollEvent& s = event.scroll;
        // Purely horizontal scrolling is ignored.
        if (s.dy != 0.0)
            mGraphics.OnMouseWheel(static_cast<float>(s.x), static_cast<float>(s.y), MouseModFor(s.state, 0, false),
                                   static_cast<float>(s.dy));
        break;
    }
    case PUGL_KEY_PRESS: {
        IKeyPress key;
        // Key events are reported at the last known pointer position, not at one of their own.
        // Typed characters arrive separately as PUGL_TEXT and end in the same OnKeyDown.
        if (KeyPressFor(event.key, key))
            mGraphics.OnKeyDown(static_cast<float>(mLastX), static_cast<float>(mLastY), key);
        break;
    }
    case PUGL_KEY_RELEASE: {
        IKeyPress key;
        if (KeyPressFor(event.key, key)) mGraphics.OnKeyUp(static_cast<float>(mLastX), static_cast<float>(mLastY), key);
        break;
    }
    case PUGL_TEXT: {
        IKeyPress key;
        if (TextKeyFor(event.text, key))
            mGraphics.OnKeyDown(static_cast<float>(mLastX), static_cast<float>(mLastY), key);
        break;
    }
    case PUGL_DATA_OFFER:
    case PUGL_DATA: {
        std::string pasted;
        // The answer to RequestClipboardText: pugl first offers the data, then delivers it, and
        // both events go through here. Nothing is passed on until PastedTextFor reports text.
        if (PastedTextFor(mView, event, pasted)) mGraphics.OnClipboardText(pasted);
        break;
    }
    default: break;
    }
    // What the input changed shows with the next timer round: at most one frame a round.
    return PUGL_SUCCESS;
}

// The window takes the size either way; the result only tells whether the host agreed. Sizes of
// zero or less are refused and change nothing.
bool EditorWindow::RequestResize(int w, int h)
{
    if (w <= 0 || h <= 0) return false;
    // The host answers with onSize, which sizes the window; without a host that listens the
    // window takes the size itself.
    if (mHostResize && mHostResize(w, h)) {
        SetSize(w, h);
        return true;
    }
    SetSize(w, h);
    return false;
}

void EditorWindow::ShowPopupMenu(IPopupMenu& menu, float x, float y, std::function<void(IPopupMenu* chosen)> done)
{
    // The earlier menu is cancelled and its callback answered before the members are reused;
    // otherwise the new callback would overwrite one that was never called.
    if (mPopup) {
        mPopupPanel->Cancel();
        finishPopup();
    }
    Display* dpy = static_cast<Display*>(display());
    Window child = 0;
    int rx = static_cast<int>(x), ry = static_cast<int>(y);
    // The menu is placed in screen coordinates: with the editor's corner at 300,200 on the screen,
    // a point at 10,20 becomes 310,220.
    XTranslateCoordinates(dpy, static_cast<Window>(NativeWindow()), DefaultRootWindow(dpy), static_cast<int>(x),
                          static_cast<int>(y), &rx, &ry, &child);
    mPopupPanel = std::make_unique<PopupMenuPanel>(menu, Panel::ScaleForEditor(mGraphics.GetDrawScale()));
    mPopupPanel->PlaceOnScreen(float(rx), float(ry), MonitorAt(dpy, rx, ry));
    mPopupDone = std::move(done);
    const Window top = static_cast<Window>(topLevelWindow());
    mPopupFocus = std::make_unique<FocusReturn>(dpy, top);
    mPopup = std::make_unique<PopupMenuWindows>(mWorld, *mPopupPanel, top, mClassName + " menu");
    // A menu that could not be shown counts as dismissed; the answer still comes later.
    if (!mPopup->IsOpen()) mPopupPanel->Cancel();
}

// Does nothing until the menu is done or its window was closed. The choice and the callback are
// taken out and all popup members emptied before done runs, so the callback may open another menu.
void EditorWindow::finishPopup()
{
    if (!mPopup || !(mPopupPanel->IsDone() || mPopup->WasClosed())) return;
    IPopupMenu* chosen = mPopupPanel->GetChosenMenu();
    std::function<void(IPopupMenu*)> done = std::move(mPopupDone);
    mPopupDone = nullptr;
    {
        GlContextGuard keepHostContext;
        mPopup.reset();
        mPopupPanel.reset();
    }
    mPopupFocus.reset();
    if (done) done(chosen);
}

void EditorWindow::SetKeyboardFocus(bool focus)
{
    Display* dpy = static_cast<Display*>(display());
    const Window child = static_cast<Window>(NativeWindow());
    if (!focus) {
        mEntryFocus.reset();
        return;
    }
    // Made only on the first request and before focus is taken, so repeated calls keep the same
    // object until focus is given up.
    if (!mEntryFocus) mEntryFocus = std::make_unique<FocusReturn>(dpy, static_cast<Window>(topLevelWindow()), child);
    TakeFocus(dpy, child);
}

void EditorWindow::SetMouseCursor(ECursor cursor)
{
    puglSetCursor(mView, PuglCursorFor(cursor));
}

void EditorWindow::HideMouseCursor(bool hide)
{
    // pugl has no blank cursor; the arrow stays while dragging.
    (void)hide;
}

void EditorWindow::SetClipboardText(const std::string& text)
{
    puglSetClipboard(mView, kClipboardTextType, text.data(), text.size());
}

// Returns before any text is there; it arrives later through the data events in handle.
void EditorWindow::RequestClipboardText()
{
    puglPaste(mView);
}

void EditorWindow::Invalidate()
{
    if (!mViewable) return;
    // A frame asked for comes within a round trip to the server; one lost (the window hidden
    // meanwhile) is asked for again after a while.
    constexpr double kFrameLostSeconds = 0.25;
    const double now = puglGetTime(mWorld);
    // With a frame asked for at 10.00, a call at 10.10 is skipped and one at 10.30 asks again. An
    // expose in between sets the time to -1, which lifts the wait.
    if (mFrameAskedAt >= 0.0 && now - mFrameAskedAt < kFrameLostSeconds) return;
    mFrameAskedAt = now;
    puglPostRedisplay(mView);
}

// Climbs from the editor's window to the ancestor directly below the root. Gives 0 when a query
// fails or after 64 levels, so callers can get no window.
uintptr_t EditorWindow::topLevelWindow() const
{
    Display* display = static_cast<Display*>(puglGetNativeWorld(mWorld));
    Window w = static_cast<Window>(puglGetNativeView(mView));
    for (int depth = 0; depth < 64 && w; ++depth) {
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned n = 0;
        if (!XQueryTree(display, w, &root, &parent, &children, &n)) return 0;
        if (children) XFree(children);
        if (parent == root || parent == 0) return w;
        w = parent;
    }
    return 0;
}

// Blocks until answered, while pump keeps the editor's events served. Gives kMsgBoxNoResult when
// the box could not be made; mModal is raised only after that check, so it stays balanced.
EMsgBoxResult EditorWindow::DoShowMessageBox(const char* text, const char* caption, EMsgBoxType type)
{
    MessageBoxPanel panel(text ? text : "", caption ? caption : "", type, dialogScale(560.f, 300.f));
    const Window top = static_cast<Window>(topLevelWindow());
    FocusReturn focus(static_cast<Display*>(display()), top);
    auto box = PanelWindow::Dialog(mWorld, panel, top, caption ? caption : "");
    if (!box) return kMsgBoxNoResult;
    ++mModal;
    while (!panel.IsDone() && !box->WasClosed()) {
        pump(0.02);
        box->Update();
    }
    --mModal;
    // The box's window was closed without an answer; cancelling settles the panel before its
    // result is read.
    if (!panel.IsDone()) panel.Cancel();
    return panel.GetResult();
}

namespace {
// The chosen file in the graphics layer's terms; false when none was chosen.
bool setChosen(const std::string& chosen, WDL_String& fileName, WDL_String& path)
{
    // The name receives the full path, or becomes empty when nothing was chosen; path is then left
    // as it was.
    fileName.Set(chosen.c_str());
    if (chosen.empty()) return false;
    const size_t slash = chosen.find_last_of('/');
    // "/a/b.txt" gives "/a", "/b.txt" gives "/", and a name without a slash gives an empty path.
    path.Set(slash == std::string::npos ? "" : slash == 0 ? "/" : chosen.substr(0, slash).c_str());
    return true;
}

constexpr const char* kNoDialog = "No file dialog could be shown.";
}  // namespace

// One round of the event loop for code that waits on a dialog, blocking for at most timeout
// seconds. Unlike ProcessEvents it does not collect menu or save answers, so those callbacks are
// not started from here.
void EditorWindow::pump(double timeout)
{
    {
        GlContextGuard keepHostContext;
        puglUpdate(mWorld, timeout);
    }
    // As the timer does: hidden, nothing is compared or drawn.
    updateViewable();
    if (mViewable && mGraphics.IsDirty()) Invalidate();
}

FileDialogRequest EditorWindow::requestFor(const WDL_String& fileName, const WDL_String& path, EFileAction action,
                                           const char* extensions) const
{
    FileDialogRequest request;
    request.save = action == EFileAction::Save;
    request.extensions = extensions ? extensions : "";
    request.folder = path.Get();
    request.name = fileName.Get();
    request.parent = topLevelWindow();
    return request;
}

// True means the portal answered, not that a file was chosen: chosen may be empty. Callers fall
// back to SaveDialog only on false.
bool EditorWindow::savedThroughPortal(const FileDialogRequest& request, std::string& chosen)
{
    if (!PortalAvailable()) return false;
    bool answered = false;
    chosen = RunPortalFileDialog(
        request, [this] { pump(0.0); }, answered);
    return answered;
}

float EditorWindow::dialogScale(float width, float height) const
{
    // As large as the editor's panels are, as long as it fits on the host's monitor.
    Display* dpy = static_cast<Display*>(display());
    Window child = 0;
    int x = 0, y = 0;
    XTranslateCoordinates(dpy, static_cast<Window>(NativeWindow()), DefaultRootWindow(dpy), mWidth / 2, mHeight / 2, &x,
                          &y, &child);
    const IRECT screen = MonitorAt(dpy, x, y);
    // For a 520 by 420 dialog on a 1920 by 1080 monitor the height decides: 0.95 * 1080 / 420 is
    // about 2.44, so a panel scale of 3 is cut to that. The result never falls below 0.5.
    const float fits = 0.95f * std::min(screen.W() / width, screen.H() / height);
    return std::max(0.5f, std::min(Panel::ScaleForEditor(mGraphics.GetDrawScale()), fits));
}

std::unique_ptr<SaveDialog> EditorWindow::newSaveDialog(const FileDialogRequest& request)
{
    return std::make_unique<SaveDialog>(mWorld, request, dialogScale(520.f, 420.f),
                                        [this](const char* text, const char* caption) {
                                            // Only a clear yes confirms; a box that was closed or
                                            // could not be shown counts as no. The question raises
                                            // mModal a second time while it is up.
                                            return DoShowMessageBox(text, caption, kMsgBoxYesNo) == kMsgBoxResultYes;
                                        });
}

bool EditorWindow::PromptForFile(WDL_String& fileName, WDL_String& path, EFileAction action, const char* extensions)
{
    const FileDialogRequest request = requestFor(fileName, path, action, extensions);
    ++mModal;
    std::string chosen;
    bool failed = false;
    {
        // Ends with this block, so the focus object is gone before an error box opens with one of
        // its own.
        FocusReturn focus(static_cast<Display*>(display()), static_cast<Window>(request.parent));
        if (!request.save) {
            chosen = RunFileDialog(request, [this] { pump(0.0); });
        } else if (!savedThroughPortal(request, chosen)) {
            std::unique_ptr<SaveDialog> dialog = newSaveDialog(request);
            while (!dialog->Poll()) pump(0.02);
            chosen = dialog->GetPath();
            failed = dialog->Failed();
        }
    }
    --mModal;
    if (failed) DoShowMessageBox(kNoDialog, "Error", kMsgBoxOK);
    return setChosen(chosen, fileName, path);
}

void EditorWindow::PromptForFileThen(const WDL_String& fileName, const WDL_String& path, EFileAction action,
                                     const char* extensions, FileChosen done)
{
    const FileDialogRequest request = requestFor(fileName, path, action, extensions);
    // There is room for one pending save. Open dialogs, and a save asked for while another is
    // pending, take the base class's way.
    if (!request.save || mSave) {
        IGraphicsPlatform::PromptForFileThen(fileName, path, action, extensions, std::move(done));
        return;
    }
    auto pending = std::make_unique<PendingSave>();
    pending->focus =
        std::make_unique<FocusReturn>(static_cast<Display*>(display()), static_cast<Window>(request.parent));
    // The editor takes no input from here on, as with every dialog: the portal's runs a loop
    // of its own, and the others' windows serve events while they are made.
    ++mModal;
    std::string chosen;
    if (savedThroughPortal(request, chosen)) {
        // Input is allowed again and the focus object released before done runs. A cancelled
        // dialog reports an empty file and the folder that was passed in.
        --mModal;
        pending.reset();
        WDL_String file, folder(path.Get());
        setChosen(chosen, file, folder);
        done(file, folder);
        return;
    }
    pending->dialog = newSaveDialog(request);
    pending->folder = path.Get();
    pending->done = std::move(done);
    // mModal stays raised from here until pollSave sees the dialog finished.
    mSave = std::move(pending);
    // Polled once right away, so a dialog that is already finished calls done before this function
    // returns.
    pollSave();
}

void EditorWindow::pollSave()
{
    if (!mSave || !mSave->dialog->Poll()) return;
    // Emptying mSave first keeps a nested call from finishing the same dialog twice and lets done
    // start another save.
    std::unique_ptr<PendingSave> finished = std::move(mSave);
    --mModal;
    const std::string chosen = finished->dialog->GetPath();
    const bool failed = finished->dialog->Failed();
    WDL_String file, folder(finished->folder.c_str());
    FileChosen done = std::move(finished->done);
    // Closes the dialog and then releases the focus, before an error box or the callback can open
    // something new. What they need was copied out above.
    finished.reset();
    if (failed) DoShowMessageBox(kNoDialog, "Error", kMsgBoxOK);
    setChosen(chosen, file, folder);
    done(file, folder);
}

bool EditorWindow::OpenURL(const char* url)
{
    return OpenWebAddress(url);
}
