#pragma once
// An editor in the test host's window under an X server of the test's own: a plug-in of the
// module given, its view attached through the host's run loop, clicks from xdotool, and the
// edits the host saw.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <string>

#include "Vst3Editor.h"
#include "kept_module.h"
#include "xserver.h"

namespace kestreltest {

class EditorHostTest : public ::testing::Test {
protected:
    using Module = const vst3host::Module& (*)();
    explicit EditorHostTest(Module module) : mModule(module) {}

    void SetUp() override
    {
        if (!haveProgram("Xvfb") || !haveProgram("xdotool")) GTEST_SKIP() << "Xvfb and xdotool are needed";
        ASSERT_TRUE(mX.ok()) << "Xvfb did not start";
        std::string error;
        mPlugin = mModule().createPlugin({}, &error);
        ASSERT_TRUE(mPlugin) << error;
        mHost = vst3host::EditorHost::open(*mPlugin, 100, 100, &error);
        ASSERT_TRUE(mHost) << error;
    }

    void attach()
    {
        std::string error;
        ASSERT_TRUE(mHost->attach(&error)) << error;
        ASSERT_TRUE(mHost->runUntil([&] { return mHost->viewable(mHost->childWindow()); }, 5.0))
            << "the editor window was not shown";
        // One timer round so that the first frame is drawn.
        mHost->runFor(0.05);
    }

    void click(int x, int y)
    {
        ASSERT_TRUE(xdotool({"mousemove", std::to_string(x), std::to_string(y), "click", "1"}));
    }

    bool editsOf(uint32_t id, vst3host::HandlerEdit::Kind kind) const
    {
        const auto& e = mPlugin->handlerEdits();
        return std::any_of(e.begin(), e.end(),
                           [&](const vst3host::HandlerEdit& h) { return h.id == id && h.kind == kind; });
    }

    double plain(uint32_t id) const { return mPlugin->normalizedToPlain(id, mPlugin->parameterNormalized(id)); }

    Module mModule;
    ScratchHome mHome;
    XServer mX;
    std::unique_ptr<vst3host::Plugin> mPlugin;
    std::unique_ptr<vst3host::EditorHost> mHost;
};

// The same with the frames the editor draws counted from the graphics layer's frame log.
class EditorFramesTest : public EditorHostTest {
protected:
    using EditorHostTest::EditorHostTest;

    void SetUp() override
    {
        mEnv.set("KESTREL_FRAME_LOG", mLog);
        EditorHostTest::SetUp();
    }

    long frames() const
    {
        std::ifstream in(mLog);
        long lines = 0;
        for (std::string line; std::getline(in, line);) ++lines;
        return lines;
    }

    // Runs the host until no frame came for a second (the opening's frames, a change's).
    void settle()
    {
        long last = frames();
        int quiet = 0;
        for (int i = 0; i < 200 && quiet < 10; ++i) {
            mHost->runFor(0.1);
            const long now = frames();
            quiet = now == last ? quiet + 1 : 0;
            last = now;
        }
        ASSERT_EQ(quiet, 10) << "the editor never came to rest";
    }

    // The host's window hidden and the editor's seen to be unviewable, after the opening's frames.
    void hideAtRest()
    {
        attach();
        settle();
        mHost->hideParent();
        ASSERT_TRUE(mHost->runUntil([&] { return !mHost->viewable(mHost->childWindow()); }, 5.0))
            << "the editor window stayed viewable";
    }

    // Frames drawn while the host runs for the time given.
    long framesWithin(double seconds)
    {
        const long before = frames();
        mHost->runFor(seconds);
        return frames() - before;
    }

    // Waits (generously) for the next frame, then gives the editor time for more.
    long framesAfterChange()
    {
        const long before = frames();
        EXPECT_TRUE(mHost->runUntil([&] { return frames() > before; }, 10.0)) << "no frame came";
        mHost->runFor(1.0);
        return frames() - before;
    }

    ScratchDir mDir{"kestrel-frames"};
    const std::string mLog = mDir.file("frames.log");
    EnvGuard mEnv;
};

}  // namespace kestreltest
