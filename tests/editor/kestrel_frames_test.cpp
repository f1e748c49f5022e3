// The instrument's editor in the test host draws a frame only when something on the panel
// looks different, and nothing while the host's window is hidden; frames are counted from
// the graphics layer's frame log. The editor as it opens equals its offscreen render.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "OffscreenTarget.h"
#include "editor_host_fixture.h"
#include "kestrel.layout.h"
#include "param.h"
#include "program.h"

namespace {
const vst3host::Module& kestrelModule()
{
    static const auto module = kestreltest::loadOrAbort(KESTREL_BUNDLE);
    return *module;
}

class KestrelFrames : public kestreltest::EditorFramesTest {
protected:
    KestrelFrames() : EditorFramesTest(kestrelModule) {}
};

TEST_F(KestrelFrames, AtRestNothingIsDrawnAndAChangeFromTheHostDrawsOneFrame)
{
    attach();
    settle();
    EXPECT_EQ(framesWithin(2.0), 0) << "frames while nothing changed";
    const double volume = mPlugin->parameterNormalized(Param::Volume);
    ASSERT_EQ(mPlugin->setParameterNormalized(Param::Volume, volume > 0.5 ? 0.1 : 0.9), V3_OK);
    EXPECT_EQ(framesAfterChange(), 1);
}

TEST_F(KestrelFrames, HiddenNothingIsDrawnAndShownAgainOneFrame)
{
    ASSERT_NO_FATAL_FAILURE(hideAtRest());
    // What changes meanwhile waits for the window to show again.
    ASSERT_EQ(mPlugin->setParameterNormalized(Param::Volume, 0.0), V3_OK);
    EXPECT_EQ(framesWithin(2.0), 0) << "frames while the host's window was hidden";
    mHost->showParent();
    EXPECT_EQ(framesAfterChange(), 1);
    EXPECT_EQ(framesWithin(1.0), 0);
}

TEST_F(KestrelFrames, ADragDrawsAtMostOneFrameATimerRound)
{
    attach();
    settle();
    const Layout::Rect knob = Layout::kVolumeKnob.bounds();
    const int x = (knob.left + knob.right) / 4, y = (knob.top + knob.bottom) / 4;
    std::vector<std::string> args = {"mousemove", std::to_string(x), std::to_string(y), "mousedown", "1"};
    for (int i = 1; i <= 20; ++i)
        args.insert(args.end(), {"mousemove", std::to_string(x), std::to_string(y - i * 2), "sleep", "0.02"});
    args.insert(args.end(), {"mouseup", "1"});
    const long before = frames();
    const auto start = std::chrono::steady_clock::now();
    {
        kestreltest::AsyncXdotool drag(args);
        mHost->runFor(1.5);
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const long drawn = frames() - before;
    EXPECT_GE(drawn, 2) << "the drag drew nothing";
    EXPECT_LE(drawn, seconds * 1000.0 / 16.0 + 2) << "more frames than timer rounds";
}

TEST_F(KestrelFrames, TheOpeningEditorLooksAsItsOffscreenRender)
{
    attach();
    settle();
    std::vector<uint8_t> shown;
    int w = 0, h = 0;
    ASSERT_TRUE(mHost->screenshot(mHost->childWindow(), shown, w, h));
    // Both pictures are kept beside the test program for a look.
    std::filesystem::create_directories(KESTREL_EDITOR_SHOTS_DIR);
    const std::string shot = KESTREL_EDITOR_SHOTS_DIR "/opening-shown.png";
    const std::string rendered = KESTREL_EDITOR_SHOTS_DIR "/opening-rendered.png";
    ASSERT_TRUE(WritePNG(shot.c_str(), shown, w, h));
    ASSERT_EQ(kestreltest::runProgram({KESTREL_EDITOR_RENDER_TOOL, "--bundle", KESTREL_BUNDLE, rendered}), 0);
    std::vector<uint8_t> offscreen;
    int rw = 0, rh = 0;
    ASSERT_TRUE(ReadPNG(rendered.c_str(), offscreen, rw, rh));
    ASSERT_EQ(rw, w);
    ASSERT_EQ(rh, h);
    int worst = 0;
    size_t worstAt = 0;
    for (size_t i = 0; i < shown.size(); ++i) {
        if (i % 4 == 3) continue;  // the window has no alpha
        const int d = std::abs(int(shown[i]) - int(offscreen[i]));
        if (d > worst) worst = d, worstAt = i / 4;
    }
    EXPECT_LE(worst, 2) << "at " << worstAt % w << ", " << worstAt / w << ": see " << shot << " and " << rendered;
}
}  // namespace
