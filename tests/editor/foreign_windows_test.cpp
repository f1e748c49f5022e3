// The editor's requests about windows of other programs (the host's, a dialog program's), which
// may go at any moment: the X errors they then draw never reach the process's error handler,
// which in a host ends it (GTK's does), and other connections' errors still do. Under a window
// manager the save dialog asks nothing of them.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "xserver.h"
// After the test framework, whose names Xlib's macros would replace.
#include <X11/Xatom.h>

#include "FocusReturn.h"
#include "SaveDialog.h"
#include "ViewableWatch.h"
#include "XErrorTrap.h"

namespace {
int gHostErrors = 0;

int countHostError(Display*, XErrorEvent*)
{
    ++gHostErrors;
    return 0;
}

class ForeignWindows : public testing::Test {
protected:
    void SetUp() override
    {
        if (!kestreltest::haveProgram("Xvfb")) GTEST_SKIP() << "Xvfb is needed";
        ASSERT_TRUE(mX.ok()) << "Xvfb did not start";
        mOurs = XOpenDisplay(nullptr);
        mTheirs = XOpenDisplay(nullptr);
        ASSERT_TRUE(mOurs && mTheirs);
        mPreviousHandler = XSetErrorHandler(countHostError);
        gHostErrors = 0;
    }
    void TearDown() override
    {
        if (mPreviousHandler) XSetErrorHandler(mPreviousHandler);
        if (mOurs) XCloseDisplay(mOurs);
        if (mTheirs) XCloseDisplay(mTheirs);
    }

    // A shown window of the other program's, at the top or inside parent.
    Window shownWindow(Window parent = 0)
    {
        const Window w =
            XCreateSimpleWindow(mTheirs, parent ? parent : DefaultRootWindow(mTheirs), 0, 0, 50, 50, 0, 0, 0);
        XMapWindow(mTheirs, w);
        XSync(mTheirs, False);
        return w;
    }

    Window focus() const
    {
        Window w = 0;
        int revert = 0;
        XGetInputFocus(mOurs, &w, &revert);
        return w;
    }

    // Errors come back with the server's answers.
    int hostErrors()
    {
        XSync(mOurs, False);
        XSync(mTheirs, False);
        return gHostErrors;
    }

    kestreltest::XServer mX;
    Display* mOurs = nullptr;
    Display* mTheirs = nullptr;
    XErrorHandler mPreviousHandler = nullptr;
};

TEST_F(ForeignWindows, FocusGoesToTheFallbackWhenItsHolderWentAway)
{
    const Window fallback = shownWindow(), holder = shownWindow();
    XSetInputFocus(mTheirs, holder, RevertToParent, CurrentTime);
    XSync(mTheirs, False);
    {
        FocusReturn giveBack(mOurs, fallback);
        EXPECT_EQ(giveBack.Previous(), holder);
        XDestroyWindow(mTheirs, holder);
        XSync(mTheirs, False);
    }
    EXPECT_EQ(focus(), fallback);
    EXPECT_EQ(hostErrors(), 0);
}

TEST_F(ForeignWindows, AWindowWhoseParentWentAwayIsWatchedAsUnseen)
{
    const Window parent = shownWindow();
    const Window child = shownWindow(parent);
    XDestroyWindow(mTheirs, parent);
    XSync(mTheirs, False);
    ViewableWatch watch(mOurs, child);
    EXPECT_FALSE(watch.Viewable());
    watch.Update();
    EXPECT_FALSE(watch.Viewable());
    EXPECT_EQ(hostErrors(), 0);
}

TEST_F(ForeignWindows, AWindowManagersFrameThatGoesLeavesTheWindowWatched)
{
    // A window manager frames the host's window; when the host hides it, the manager gives it
    // back to the root and destroys the frame, and puts it into a new frame when it shows again.
    const Window frame = shownWindow();
    const Window top = shownWindow(frame);
    const Window ours = shownWindow(top);
    ViewableWatch watch(mOurs, ours);
    ASSERT_TRUE(watch.Viewable());
    const auto watchSees = [&](bool viewable) {
        for (int i = 0; i < 1000 && watch.Viewable() != viewable; ++i) {
            usleep(5000);
            watch.Update();
        }
        return watch.Viewable() == viewable;
    };
    XUnmapWindow(mTheirs, top);
    XReparentWindow(mTheirs, top, DefaultRootWindow(mTheirs), 0, 0);
    XDestroyWindow(mTheirs, frame);
    XSync(mTheirs, False);
    EXPECT_TRUE(watchSees(false));
    const Window newFrame = shownWindow();
    XReparentWindow(mTheirs, top, newFrame, 0, 0);
    XMapWindow(mTheirs, top);
    XSync(mTheirs, False);
    EXPECT_TRUE(watchSees(true));
    XUnmapWindow(mTheirs, newFrame);
    XSync(mTheirs, False);
    EXPECT_TRUE(watchSees(false));
    EXPECT_EQ(hostErrors(), 0);
}

TEST_F(ForeignWindows, OtherConnectionsErrorsStillReachTheHostsHandler)
{
    const Window gone = shownWindow();
    XDestroyWindow(mTheirs, gone);
    XSync(mTheirs, False);
    {
        XErrorTrap trap(mOurs);
        XWindowAttributes a{};
        EXPECT_FALSE(XGetWindowAttributes(mOurs, gone, &a));
        EXPECT_FALSE(XGetWindowAttributes(mTheirs, gone, &a));
    }
    EXPECT_EQ(hostErrors(), 1);
}

TEST_F(ForeignWindows, UnderAWindowManagerTheSaveDialogLeavesOtherProgramsWindowsAlone)
{
    // A window manager as window managers tell of themselves, other programs' windows, and a
    // zenity that shows none of its own.
    const Window wm = shownWindow();
    const Atom check = XInternAtom(mTheirs, "_NET_SUPPORTING_WM_CHECK", False);
    for (const Window w : {DefaultRootWindow(mTheirs), wm})
        XChangeProperty(mTheirs, w, check, XA_WINDOW, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(&wm),
                        1);
    for (int i = 0; i < 40; ++i) shownWindow();
    XSync(mTheirs, False);
    kestreltest::ScratchDir bin("kestrel-fake-zenity");
    std::ofstream(bin.file("zenity")) << "#!/bin/sh\nexec sleep 30\n";
    chmod(bin.file("zenity").c_str(), 0755);
    kestreltest::EnvGuard env;
    env.set("PATH", bin.path().string() + ":" + std::getenv("PATH"));

    PuglWorld* world = puglNewWorld(PUGL_MODULE, 0);
    ASSERT_TRUE(world);
    Display* display = static_cast<Display*>(puglGetNativeWorld(world));
    {
        FileDialogRequest request;
        request.save = true;
        request.extensions = "fxp";
        request.name = "Solid Bass";
        SaveDialog dialog(world, request, 1.f, nullptr);
        // The window manager gives the dialog the keys: nothing is asked of anyone's windows.
        for (int round = 0; round < 3; ++round) {
            const unsigned long before = NextRequest(display);
            EXPECT_FALSE(dialog.Poll());
            EXPECT_LT(NextRequest(display) - before, 5u) << "round " << round;
        }
    }
    puglFreeWorld(world);
    EXPECT_EQ(hostErrors(), 0);
}
}  // namespace
