// Offscreen renders of a small layout against golden images, and the drawing rules that a
// golden image alone would not make plain.
#include <cstdlib>
#include <filesystem>

#include "graphics_fixture.h"
#include "GraphicsResources.h"
#include "scratch.h"

using namespace gfxtest;

namespace {
// IColor takes alpha first, so these are opaque red, green and blue. They differ enough that a
// wrong frame cannot pass for the right one.
const IColor kFrameColours[] = {IColor(255, 220, 40, 40), IColor(255, 40, 200, 60), IColor(255, 50, 80, 230)};

// Fills its bounds: a plain surface under the layout.
class Fill : public IControl {
public:
    Fill(const IRECT& r, IColor c) : IControl(r), mColor(c) {}
    void Draw(IGraphics& g) override { g.FillRect(mColor, mRECT); }

private:
    IColor mColor;
};

// Shapes: outline, circle, triangle, half-transparent fill.
class Shapes : public IControl {
public:
    explicit Shapes(const IRECT& r) : IControl(r) {}
    void Draw(IGraphics& g) override
    {
        g.DrawRect(COLOR_WHITE, mRECT, nullptr, 2.f);
        g.FillCircle(COLOR_GREEN, mRECT.L + 20.f, mRECT.MH(), 12.f);
        g.FillTriangle(COLOR_YELLOW, mRECT.L + 40.f, mRECT.B - 6.f, mRECT.L + 70.f, mRECT.T + 6.f, mRECT.L + 70.f,
                       mRECT.B - 6.f);
        // Half weight lets the ground show through the red, so the golden image covers blending
        // too.
        const IBlend half(EBlend::Default, 0.5f);
        g.FillRect(COLOR_RED, IRECT(mRECT.L + 76.f, mRECT.T + 6.f, mRECT.R - 6.f, mRECT.B - 6.f), &half);
    }
};

// The delegate is declared first because graphics is built on a reference to it; members are
// destroyed in reverse, so the editor goes before its delegate.
struct Layout {
    RecordingDelegate delegate;
    IGraphics graphics{delegate, 240, 160, 60, 1.f};
    IBitmapControl* strip = nullptr;
};

void buildLayout(Layout& l, const std::string& resources)
{
    IGraphics& g = l.graphics;
    g.SetResourcePath(resources.c_str());
    // The name given here is the one the IText styles below refer to, so the two must stay the
    // same.
    g.LoadFont("Roboto-Regular.ttf", InterfaceFontPath());
    // Controls draw in the order they are attached, so the ground has to come first.
    g.AttachControl(new Fill(g.GetBounds(), IColor(255, 30, 30, 40)));
    IBitmap frames = g.LoadBitmap("frames.png", 3);
    for (int i = 0; i < 3; ++i) {
        auto* c = new IBitmapControl(10.f + 40.f * i, 10.f, frames);
        // Values 0, 0.5 and 1, spread over three frames, select the first, middle and last.
        c->SetValue(i / 2.0);
        g.AttachControl(c);
    }
    const IText near(16.f, COLOR_WHITE, "Roboto-Regular.ttf", EAlign::Near, EVAlign::Top);
    const IText centre(16.f, COLOR_WHITE, "Roboto-Regular.ttf", EAlign::Center, EVAlign::Middle);
    const IText far(16.f, COLOR_WHITE, "Roboto-Regular.ttf", EAlign::Far, EVAlign::Bottom);
    // All three texts share this box, so each alignment shows against the same edges.
    const IRECT box(10.f, 60.f, 230.f, 100.f);
    g.AttachControl(new Fill(box, IColor(255, 60, 60, 80)));
    g.AttachControl(new ITextControl(box, "Near", near));
    g.AttachControl(new ITextControl(box, "Centre", centre));
    g.AttachControl(new ITextControl(box, "Far", far));
    g.AttachControl(new Shapes(IRECT(10.f, 108.f, 200.f, 150.f)));
    // The limits cover the scales the tests resize to, from 0.25 up to 2.
    g.SetScaleConstraints(0.25f, 2.f);
    g.AttachCornerResizer(new ICornerResizerControl(g.GetBounds(), 26.f, COLOR_YELLOW, COLOR_YELLOW, COLOR_YELLOW));
}

std::string goldenPath(const char* name)
{
    return std::string(KESTREL_GRAPHICS_GOLDEN_DIR) + "/" + name;
}

// Compares with the golden image; KESTREL_WRITE_GOLDEN=dir writes the render there instead
// (for a look before it replaces a golden image).
void expectGolden(const Render& render, const char* name)
{
    // In this mode nothing is compared, so a pass says only that the file was written.
    if (const char* dir = std::getenv("KESTREL_WRITE_GOLDEN")) {
        EXPECT_TRUE(WritePNG((std::string(dir) + "/" + name).c_str(), render.rgba, render.w, render.h));
        return;
    }
    std::vector<std::uint8_t> golden;
    int w = 0, h = 0;
    ASSERT_TRUE(ReadPNG(goldenPath(name).c_str(), golden, w, h)) << goldenPath(name);
    // Allows two levels per channel for small rendering differences. An image of another size
    // counts as 255 and fails.
    EXPECT_LE(MaxChannelDifference(render, golden, w, h), 2) << name;
}

class RenderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Skipping in SetUp returns before the image is written and keeps the test body from
        // running.
        GFX_REQUIRE_GL();
        // Three frames of 20 rows make a 30 x 60 image, which buildLayout loads as "frames.png".
        WriteFrames(dir.path().string() + "/frames.png", 30, 20,
                    {kFrameColours[0], kFrameColours[1], kFrameColours[2]});
    }
    kestreltest::ScratchDir dir;
};
}  // namespace

TEST_F(RenderTest, LayoutMatchesGoldenImagesAtHalfAndFullScale)
{
    for (float scale : {0.5f, 1.f}) {
        // A fresh layout for each scale, so nothing carries over from the previous size.
        Layout l;
        buildLayout(l, dir.path().string());
        l.graphics.Resize(240, 160, scale, false);
        Render r;
        ASSERT_TRUE(RenderGraphics(l.graphics, r));
        EXPECT_EQ(r.w, int(240 * scale));
        EXPECT_EQ(r.h, int(160 * scale));
        expectGolden(r, scale == 1.f ? "layout_1.0.png" : "layout_0.5.png");
    }
}

TEST_F(RenderTest, BitmapsShowTheFrameOfTheirValueAndClampTheFrameNumber)
{
    Layout l;
    buildLayout(l, dir.path().string());
    Render r;
    ASSERT_TRUE(RenderGraphics(l.graphics, r));
    // Values 0, 0.5, 1 show frames 1, 2, 3 (centre pixel of each control; top row first).
    for (int i = 0; i < 3; ++i) EXPECT_EQ(r.At(25 + 40 * i, 20), kFrameColours[i]) << i;

    // Frame numbers outside 1..N draw the nearest frame.
    class Clamped : public IControl {
    public:
        Clamped(const IRECT& r, IBitmap b, int f) : IControl(r), mBitmap(b), mFrame(f) {}
        void Draw(IGraphics& g) override { g.DrawBitmap(mBitmap, mRECT, mFrame); }
        IBitmap mBitmap;
        int mFrame;
    };
    IBitmap frames = l.graphics.LoadBitmap("frames.png", 3);
    // Frame 0 lies below the range and 9 above it, so they must show the first and the third
    // colour.
    l.graphics.AttachControl(new Clamped(IRECT(130, 10, 160, 30), frames, 0));
    l.graphics.AttachControl(new Clamped(IRECT(170, 10, 200, 30), frames, 9));
    ASSERT_TRUE(RenderGraphics(l.graphics, r));
    EXPECT_EQ(r.At(145, 20), kFrameColours[0]);
    EXPECT_EQ(r.At(185, 20), kFrameColours[2]);
}

TEST_F(RenderTest, CornerTriangleIs26PixelsAtEveryScale)
{
    // The size is in window pixels: at scale 0.25 the window is only 60 x 40, yet the triangle
    // still measures 26.
    for (float scale : {0.25f, 0.5f, 1.f, 2.f}) {
        Layout l;
        buildLayout(l, dir.path().string());
        l.graphics.Resize(240, 160, scale, false);
        Render r;
        ASSERT_TRUE(RenderGraphics(l.graphics, r));
        const int w = r.w, h = r.h;
        EXPECT_EQ(r.At(w - 2, h - 2), COLOR_YELLOW) << scale;    // inside the corner
        // The slanted edge lies where the distances to the right and bottom edges add up to 26.
        // This pixel's centre gives 1.5 + 23.5 = 25, just inside; the one at h - 28 gives 29, and
        // the last one below 39.
        EXPECT_EQ(r.At(w - 2, h - 24), COLOR_YELLOW) << scale;   // right edge, near the top
        EXPECT_NE(r.At(w - 2, h - 28), COLOR_YELLOW) << scale;   // above it
        EXPECT_NE(r.At(w - 28, h - 2), COLOR_YELLOW) << scale;   // left of it
        EXPECT_NE(r.At(w - 20, h - 20), COLOR_YELLOW) << scale;  // upper-left half stays clear
    }
}

TEST_F(RenderTest, MissingOrDamagedImagesGiveEmptyBitmapsThatDrawNothing)
{
    std::FILE* f = std::fopen((dir.path().string() + "/broken.png").c_str(), "wb");
    ASSERT_TRUE(f);
    // Starts like a PNG signature and then breaks off into text, so the file opens but cannot be
    // decoded. The hex escape ends before the P, which is not a hex digit.
    std::fputs("\x89PNG not really", f);
    std::fclose(f);
    Layout l;
    buildLayout(l, dir.path().string());
    for (const char* name : {"absent.png", "broken.png"}) {
        IBitmap b = l.graphics.LoadBitmap(name, 2);
        EXPECT_FALSE(b.IsValid()) << name;
        EXPECT_EQ(b.W(), 0);
        EXPECT_EQ(b.FH(), 0);
        // The control takes its size from the bitmap, so an empty bitmap gives it an empty
        // rectangle.
        auto* c = l.graphics.AttachControl(new IBitmapControl(150.f, 10.f, b));
        EXPECT_TRUE(c->GetRECT().Empty());
    }
    Render r;
    ASSERT_TRUE(RenderGraphics(l.graphics, r));
    // The corner where both controls were placed still shows the ground colour.
    EXPECT_EQ(r.At(150, 10), IColor(255, 30, 30, 40));
}

TEST_F(RenderTest, BackgroundKeepsItsOwnSizeFromTheOriginWhenAttachedBeforeTheDesignSizeIsSet)
{
    WriteFrames(dir.path().string() + "/back.png", 60, 20, {kFrameColours[0], kFrameColours[1]});  // 60 x 40
    RecordingDelegate delegate;
    // Smaller than the image on purpose: the background must keep 60 x 40 rather than shrink to 30
    // x 20.
    IGraphics g(delegate, 30, 20);
    g.SetResourcePath(dir.path().string().c_str());
    IControl* back = g.AttachBackground("back.png");
    EXPECT_EQ(back->GetRECT(), IRECT(0, 0, 60, 40));
    // The background does not take the mouse, even at a point it covers.
    EXPECT_EQ(g.GetMouseControl(5, 5), nullptr);
    g.Resize(60, 40, 1.f, false);
    Render r;
    ASSERT_TRUE(RenderGraphics(g, r));
    EXPECT_EQ(r.At(1, 1), kFrameColours[0]);
    // Only a background drawn whole and unscaled puts the second colour here, in rows 20 to 39.
    EXPECT_EQ(r.At(58, 38), kFrameColours[1]);
}

TEST_F(RenderTest, HiddenControlsAreNotDrawnAndShowingOneAsksForARedraw)
{
    Layout l;
    buildLayout(l, dir.path().string());
    // Attached last, so once shown it covers everything, including the pixel tested below.
    auto* cover = new Fill(l.graphics.GetBounds(), COLOR_WHITE);
    l.graphics.AttachControl(cover);
    cover->Hide(true);
    Render r;
    ASSERT_TRUE(RenderGraphics(l.graphics, r));
    EXPECT_EQ(r.At(5, 5), IColor(255, 30, 30, 40));
    // Rendering has cleared the dirty state, so the later check can only be met by Hide(false).
    EXPECT_FALSE(l.graphics.IsDirty());
    cover->Hide(false);
    EXPECT_TRUE(l.graphics.IsDirty());
    ASSERT_TRUE(RenderGraphics(l.graphics, r));
    EXPECT_EQ(r.At(5, 5), COLOR_WHITE);
}
