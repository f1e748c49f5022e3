// A host that draws with GL itself keeps its current context across the editor's drawing.
#include "Vst3Editor.h"
#include "kept_module.h"
#include "probe_editor.h"
#include "xserver.h"

// After the test framework: X11's macros (None, Bool) would clash with it.
#include <GL/glx.h>
#include <X11/Xlib.h>

namespace {
// The host's own GL window and context, current on this thread.
class HostGl {
public:
    // Each early return leaves mContext null, which is what ok() reports, and leaves untouched
    // members at zero so that the destructor knows what there is to free.
    HostGl()
    {
        mDisplay = XOpenDisplay(nullptr);
        if (!mDisplay) return;
        int attrs[] = {GLX_RGBA, GLX_DOUBLEBUFFER, None};
        XVisualInfo* vi = glXChooseVisual(mDisplay, DefaultScreen(mDisplay), attrs);
        if (!vi) return;
        XSetWindowAttributes swa{};
        // A window whose visual differs from its parent's needs a colormap made for that visual,
        // otherwise XCreateWindow fails with BadMatch.
        swa.colormap = XCreateColormap(mDisplay, DefaultRootWindow(mDisplay), vi->visual, AllocNone);
        mWindow = XCreateWindow(mDisplay, DefaultRootWindow(mDisplay), 600, 0, 64, 64, 0, vi->depth, InputOutput,
                                vi->visual, CWColormap, &swa);
        mContext = glXCreateContext(mDisplay, vi, nullptr, True);
        XFree(vi);
        if (mContext) glXMakeCurrent(mDisplay, mWindow, mContext);
    }
    ~HostGl()
    {
        if (!mDisplay) return;
        // The context is released first, because glXDestroyContext puts off destroying one that is
        // still current on a thread.
        glXMakeCurrent(mDisplay, None, nullptr);
        if (mContext) glXDestroyContext(mDisplay, mContext);
        if (mWindow) XDestroyWindow(mDisplay, mWindow);
        XCloseDisplay(mDisplay);
    }
    bool ok() const { return mContext != nullptr; }
    // All three are compared: putting back the context with another drawable or display would
    // still redirect the host's drawing.
    bool stillCurrent() const
    {
        return glXGetCurrentContext() == mContext && glXGetCurrentDrawable() == mWindow &&
               glXGetCurrentDisplay() == mDisplay;
    }

private:
    Display* mDisplay = nullptr;
    Window mWindow = 0;
    GLXContext mContext = nullptr;
};

TEST(EditorGlContext, TheHostsCurrentContextSurvivesOpeningDrawingAndClosing)
{
    if (!kestreltest::haveProgram("Xvfb") || !kestreltest::haveProgram("xdotool"))
        GTEST_SKIP() << "Xvfb and xdotool are needed";
    kestreltest::ScratchHome home;
    kestreltest::XServer x;
    ASSERT_TRUE(x.ok());
    static const auto module = kestreltest::loadOrAbort(KESTREL_PROBE_BUNDLE);
    auto plugin = module->createPlugin();
    ASSERT_TRUE(plugin);
    auto host = vst3host::EditorHost::open(*plugin, 100, 100);
    ASSERT_TRUE(host);
    // Made current before attach(), so the editor opens, draws and closes with a foreign context
    // in place. Declared after the X server, it is destroyed while its display connection still
    // has a server.
    HostGl gl;
    ASSERT_TRUE(gl.ok());

    ASSERT_TRUE(host->attach());
    EXPECT_TRUE(gl.stillCurrent()) << "after attached";
    ASSERT_TRUE(host->runUntil([&] { return host->viewable(host->childWindow()); }, 5.0));
    const int kx = probe::kKnobX + 50, ky = probe::kKnobY + 50;
    ASSERT_TRUE(kestreltest::xdotool({"mousemove", std::to_string(kx), std::to_string(ky), "mousedown", "1",
                                      "mousemove", std::to_string(kx), std::to_string(ky - 30), "mouseup", "1"}));
    // Handles the pointer events and redraws caused by the drag before the context is checked
    // again.
    host->runFor(0.2);
    EXPECT_TRUE(gl.stillCurrent()) << "after events and redraws";
    host->remove();
    EXPECT_TRUE(gl.stillCurrent()) << "after removed";
}
}  // namespace
