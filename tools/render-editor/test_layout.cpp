/*
 * Builds a small panel whose images are painted pixel by pixel in memory, so the stock controls
 * can be drawn with no image files. The delegate registers parameters 0, 1 and 2, and the knob,
 * slider and switch are tied to them by the same index, so both sides must change together.
 * BuildTestLayout loads the font before making texts that name it, and attaches the full-size
 * background first so that it lies behind the rest.
 */
#include "test_layout.h"

#include <cmath>

#include "GraphicsResources.h"
#include "IPlugParameter.h"

namespace {
// w x h frames stacked vertically, painted by the function (frame, x, y) -> colour.
template <class Paint>
IBitmap makeBitmap(const char* name, int w, int h, int frames, Paint paint)
{
    auto pixels = std::make_shared<BitmapPixels>();
    pixels->name = name;
    pixels->width = w;
    pixels->height = h * frames;
    // Four bytes per pixel. The cast comes first so that the whole product is worked out in
    // size_t.
    pixels->rgba.resize(size_t(w) * h * frames * 4);
    for (int f = 0; f < frames; ++f)
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const IColor c = paint(f, x, y);
                // Rows run on from one frame to the next. With 64 x 64 frames, frame 2, y 3, x 5
                // starts at byte ((2 * 64 + 3) * 64 + 5) * 4 = 33556.
                unsigned char* p = pixels->rgba.data() + ((size_t(f) * h + y) * w + x) * 4;
                p[0] = (unsigned char)c.R, p[1] = (unsigned char)c.G, p[2] = (unsigned char)c.B,
                p[3] = (unsigned char)c.A;
            }
    return IBitmap(pixels, frames, false);
}

// A knob of 33 frames: a disc with a pointer at the frame's angle.
IBitmap knobBitmap()
{
    constexpr int size = 64, frames = 33;
    return makeBitmap("knob", size, size, frames, [](int f, int x, int y) {
        // The half moves the test to the pixel's centre, so pixels 31 and 32 lie equally far from
        // the middle and the disc comes out symmetric.
        const float dx = x + 0.5f - size / 2.f, dy = y + 0.5f - size / 2.f;
        const float r = std::sqrt(dx * dx + dy * dy);
        if (r > size / 2.f - 1.f) return COLOR_TRANSPARENT;
        // Dividing by frames - 1 makes both ends land exactly: frame 0 is -135 degrees, frame 16
        // is 0 and frame 32 is +135.
        const float angle = (-135.f + 270.f * f / (frames - 1)) * 3.14159265f / 180.f;
        // y grows downwards, so the minus makes angle 0 point up.
        const float px = std::sin(angle), py = -std::cos(angle);
        // The distance along the pointer is signed, so the test below also drops the half opposite
        // the pointer.
        const float along = dx * px + dy * py, across = std::abs(dx * py - dy * px);
        if (along > 4.f && along < size / 2.f - 4.f && across < 2.5f) return COLOR_WHITE;
        return IColor(255, 70, 74, 82);
    });
}
}  // namespace

TestLayoutDelegate::TestLayoutDelegate() : IEditorDelegate(3)
{
    GetParam(0)->InitDouble("Level", 0.7, 0.0, 1.0, 0.001);
    GetParam(1)->InitInt("Choice", 2, 0, 4);
    GetParam(2)->InitBool("Switch", true);
}

void BuildTestLayout(IGraphics& g)
{
    g.LoadFont("Roboto-Regular.ttf", InterfaceFontPath());
    g.EnableMouseOver(true);
    g.EnableTooltips(true);
    const IText title(22.f, COLOR_WHITE, "Roboto-Regular.ttf", EAlign::Near, EVAlign::Middle);
    const IText label(14.f, IColor(255, 200, 200, 200), "Roboto-Regular.ttf", EAlign::Center, EVAlign::Middle);

    g.AttachControl(new ITextControl(g.GetBounds(), "", IText(), IColor(255, 34, 36, 42)));
    g.AttachControl(new ITextControl(IRECT(16, 8, 464, 40), "Graphics layer test panel", title));

    g.AttachControl(new IBKnobControl(40.f, 70.f, knobBitmap(), 0));
    g.AttachControl(new ITextControl(IRECT(24, 140, 120, 160), "Level", label));

    const IBitmap handle = makeBitmap("handle", 28, 16, 1, [](int, int, int y) {
        return y == 7 || y == 8 ? COLOR_BLACK : IColor(255, 210, 210, 215);
    });
    const IBitmap track = makeBitmap("track", 6, 150, 1, [](int, int, int) { return IColor(255, 15, 15, 18); });
    auto* slider = new IBSliderControl(160.f, 60.f, 150.f, handle, track, 1);
    slider->SetTooltip("A stepped slider");
    g.AttachControl(slider);
    g.AttachControl(new ITextControl(IRECT(124, 214, 224, 234), "Choice", label));

    const IBitmap led = makeBitmap("switch", 40, 24, 2, [](int f, int x, int y) {
        const bool border = x == 0 || y == 0 || x == 39 || y == 23;
        if (border) return IColor(255, 120, 120, 120);
        return f ? IColor(255, 250, 90, 60) : IColor(255, 70, 40, 36);
    });
    g.AttachControl(new IBSwitchControl(260.f, 90.f, led, 2));
    g.AttachControl(new ITextControl(IRECT(230, 120, 330, 140), "Switch", label));

    // i serves as both alignments and as the row: the boxes start at y 60, 104 and 148, each 36
    // high with a gap of 8.
    for (int i = 0; i < 3; ++i) {
        const IText aligned(14.f, COLOR_WHITE, "Roboto-Regular.ttf", EAlign(i), EVAlign(i));
        const IRECT box(340.f, 60.f + 44.f * i, 464.f, 96.f + 44.f * i);
        g.AttachControl(new ITextControl(box,
                                         i == 0   ? "near/top"
                                         : i == 1 ? "centre"
                                                  : "far/bottom",
                                         aligned, IColor(255, 52, 56, 66)));
    }

    g.SetScaleConstraints(0.25f, 2.f);
    g.AttachCornerResizer(new ICornerResizerControl(g.GetBounds(), 26.f, IColor(32, 255, 255, 0),
                                                    IColor(128, 255, 255, 0), IColor(128, 255, 255, 0)));
}
