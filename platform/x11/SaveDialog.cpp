#include "SaveDialog.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstdio>

#include "FileDialogProgram.h"
#include "FocusReturn.h"
#include "GlContextGuard.h"
#include "PanelWindow.h"
#include "SavePanel.h"
#include "XErrorTrap.h"

namespace {
// The programs, in the order they are tried.
constexpr const char* kPrograms[] = {"zenity", "kdialog"};

// A window's property of one 32-bit value of the type; 0 when it has none.
unsigned long propertyOf(Display* display, Window window, const char* name, Atom type)
{
    const Atom property = XInternAtom(display, name, True);
    if (property == None) return 0;
    Atom actual = None;
    int format = 0;
    unsigned long n = 0, after = 0;
    unsigned char* data = nullptr;
    unsigned long value = 0;
    if (XGetWindowProperty(display, window, property, 0, 1, False, type, &actual, &format, &n, &after, &data) ==
            Success &&
        data) {
        if (actual == type && format == 32 && n == 1) value = *reinterpret_cast<unsigned long*>(data);
        XFree(data);
    }
    return value;
}

// The _NET_WM_PID of a window; 0 when it has none.
unsigned long processOf(Display* display, Window window)
{
    return propertyOf(display, window, "_NET_WM_PID", XA_CARDINAL);
}

// Whether a window manager tells of itself as the desktop's standard asks (a window named on
// the root that names itself); a stale name left by one that ended does not count.
bool windowManagerRuns(Display* display)
{
    XErrorTrap trap(display);
    const Window wm = propertyOf(display, DefaultRootWindow(display), "_NET_SUPPORTING_WM_CHECK", XA_WINDOW);
    return wm && propertyOf(display, wm, "_NET_SUPPORTING_WM_CHECK", XA_WINDOW) == wm;
}
}  // namespace

SaveDialog::SaveDialog(PuglWorld* world, const FileDialogRequest& request, float scale, Ask ask)
    : mWorld(world)
    , mRequest(request)
    , mScale(scale)
    , mAsk(std::move(ask))
{
    if (mRequest.title.empty()) mRequest.title = "Save File";
    mWindowManager = windowManagerRuns(static_cast<Display*>(puglGetNativeWorld(mWorld)));
    for (const char* program : kPrograms)
        if (startProgram(program)) return;
    if (!startPanel()) {
        mDone = mFailed = true;
        std::fprintf(stderr, "No save dialog could be shown (neither zenity, kdialog nor a window of its own).\n");
    }
}

SaveDialog::~SaveDialog()
{
    GlContextGuard keepHostContext;
    mWindow.reset();
    mPanel.reset();
    mChild.reset();
}

bool SaveDialog::startProgram(const char* name)
{
    mChild.reset();
    mChildFocused = false;
    if (FindOnPath(name).empty()) return false;
    const EDialogProgram program = std::string(name) == "zenity" ? EDialogProgram::Zenity : EDialogProgram::Kdialog;
    mChild = ChildDialog::Start(SaveDialogArguments(program, mRequest));
    mChildName = name;
    return mChild != nullptr;
}

bool SaveDialog::startPanel()
{
    const std::string proposed = ProposedSavePath(mRequest);
    const size_t slash = proposed.find_last_of('/');
    mPanel = std::make_unique<SavePanel>(proposed.substr(0, slash + 1), proposed.substr(slash + 1), mRequest.extensions,
                                         mScale);
    mWindow = PanelWindow::Dialog(mWorld, *mPanel, mRequest.parent, mRequest.title.c_str());
    if (!mWindow) mPanel.reset();
    return mWindow != nullptr;
}

void SaveDialog::focusProgramWindow()
{
    // Without a window manager nobody else would give the dialog the keys.
    Display* display = static_cast<Display*>(puglGetNativeWorld(mWorld));
    // Other programs' windows may go while they are asked about.
    XErrorTrap trap(display);
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned n = 0;
    if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &n)) return;
    for (unsigned i = n; i-- > 0 && !mChildFocused;)
        if (processOf(display, children[i]) == static_cast<unsigned long>(mChild->Pid()))
            mChildFocused = TakeFocus(display, children[i]);
    if (children) XFree(children);
}

bool SaveDialog::Poll()
{
    if (mDone) return true;
    if (mChild) {
        switch (mChild->Poll()) {
        case ChildDialog::EState::Running:
            // A window manager gives the dialog the keys (and its frame hides the window from
            // the search).
            if (!mChildFocused && !mWindowManager) focusProgramWindow();
            return false;
        case ChildDialog::EState::Chosen: mPath = mChild->GetPath(); break;
        case ChildDialog::EState::Cancelled: break;
        case ChildDialog::EState::Failed: {
            // The next program, else our own panel.
            std::fprintf(stderr, "The save dialog of %s could not be shown.\n", mChildName.c_str());
            const std::string failed = mChildName;
            bool after = false;
            for (const char* program : kPrograms) {
                if (after && startProgram(program)) return false;
                after = after || failed == program;
            }
            mChild.reset();
            if (startPanel()) return false;
            mFailed = true;
            break;
        }
        }
        mChild.reset();
        mDone = true;
        return true;
    }
    if (!mPanel) return mDone = true;
    if (mPanel->GetState() == SavePanel::EState::Confirming) {
        const std::string name = mPanel->GetPath().substr(mPanel->GetPath().find_last_of('/') + 1);
        const std::string question = "A file named \"" + name + "\" already exists.\n\nDo you want to replace it?";
        mPanel->Confirm(mAsk && mAsk(question.c_str(), "Replace File"));
    }
    mWindow->Update();
    if (!mPanel->IsDone() && !mWindow->WasClosed()) return false;
    if (mPanel->GetState() == SavePanel::EState::Chosen) mPath = mPanel->GetPath();
    GlContextGuard keepHostContext;
    mWindow.reset();
    mPanel.reset();
    mDone = true;
    return true;
}
