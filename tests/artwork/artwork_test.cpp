// The artwork in the built bundle: every image the editor loads, in the sizes the layout
// takes its controls' extents from, with frames that show what the controls need.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>

#include "kestrel.layout.h"
#include "pixels.h"
#include "scratch.h"

namespace {

namespace fs = std::filesystem;
using Layout::Image;

// KESTREL_BUNDLE comes from the build and must be a string naming the bundle's root directory.
const fs::path kResources = fs::path(KESTREL_BUNDLE) / "Contents" / "Resources";

Pixels load(const Image& image)
{
    return readPixels((kResources / image.file).string());
}

using kestreltest::fileContents;

struct FrameStats {
    double luma = 0;  // mean over the frame, weighted by opacity
    int bright = 0;   // opaque pixels brighter than 160
};

// Frames are stacked from top to bottom, so frame 1 of a 40-pixel-high strip covers rows 40 to 79.
// The mean is taken over the frame's whole area, not over its opaque part: transparent pixels
// count as black, and a shape that merely grows also raises the luma.
FrameStats statsOf(const Pixels& p, int frameHeight, int frame)
{
    FrameStats s;
    for (int y = frame * frameHeight; y < (frame + 1) * frameHeight; ++y)
        for (int x = 0; x < p.width; ++x) {
            const uint8_t* c = p.at(x, y);
            const double l = 0.299 * c[0] + 0.587 * c[1] + 0.114 * c[2];
            s.luma += l * c[3] / 255.0;
            if (c[3] > 200 && l > 160) ++s.bright;
        }
    s.luma /= static_cast<double>(p.width) * frameHeight;
    return s;
}

TEST(Artwork, EveryImageIsInTheBundleWithItsFrameSize)
{
    for (const Image* image : Layout::kImages) {
        SCOPED_TRACE(image->file);
        const Pixels p = load(*image);
        // Stops at the first unreadable image; the trace above names its file.
        ASSERT_FALSE(p.empty()) << "missing or unreadable";
        EXPECT_EQ(p.width, image->width);
        EXPECT_EQ(p.height, image->height());
        // The strip has to divide evenly, or the later frames would be cut at the wrong rows.
        EXPECT_EQ(p.height % image->frames, 0);
    }
    const Pixels back = load(Layout::kBackImage);
    // Written out as numbers rather than taken from the layout, so changing the image and the
    // layout together still fails here.
    EXPECT_EQ(back.width, 2108);
    EXPECT_EQ(back.height, 1200);
}

// Checks the layout's own table and loads no image; the test above ties that table to the files.
TEST(Artwork, FrameCountsAreTheEditors)
{
    struct Row {
        const Image& image;
        int frames;
    };
    const Row rows[] = {
        {Layout::kVolumeImage, 65},      {Layout::kButtonImage, 2},      {Layout::kButtonBlueImage, 2},
        {Layout::kButtonHBlueImage, 2},  {Layout::kButtonRedImage, 2},   {Layout::kButtonSImage, 2},
        {Layout::kButtonSBlueImage, 2},  {Layout::kHandleVImage, 1},     {Layout::kHandleHImage, 1},
        {Layout::kMenuImage, 2},         {Layout::kModeImage, 2},        {Layout::kSwitchImage, 2},
        {Layout::kRecordImage, 2},       {Layout::kHandleLeverImage, 1}, {Layout::kLeverImage, 1},
        {Layout::kLedImage, 1},          {Layout::kLearnImage, 2},       {Layout::kDigitsImage, 15},
        {Layout::kDigitsGreenImage, 15}, {Layout::kDotImage, 2},         {Layout::kDotGreenImage, 2},
    };
    for (const Row& row : rows) EXPECT_EQ(row.image.frames, row.frames) << row.image.file;
    // The green digits and dots must match the others in size, so that either colour fits the same
    // place.
    EXPECT_EQ(Layout::kDigitsGreenImage.width, Layout::kDigitsImage.width);
    EXPECT_EQ(Layout::kDigitsGreenImage.frameHeight, Layout::kDigitsImage.frameHeight);
    EXPECT_EQ(Layout::kDotGreenImage.width, Layout::kDotImage.width);
    EXPECT_EQ(Layout::kDotGreenImage.frameHeight, Layout::kDotImage.frameHeight);
}

TEST(Artwork, TheFontIsDebiansRoboto)
{
    const fs::path font = kResources / Layout::kFontFile;
    ASSERT_TRUE(fs::exists(font));
    // Compares the bundled font byte for byte with the file that KESTREL_ROBOTO_FONT names, so a
    // different release of the same typeface fails too.
    EXPECT_EQ(fileContents(font), fileContents(KESTREL_ROBOTO_FONT));
}

// The second frame of a two-frame image shows the other state: pressed keys darker, lit
// ones brighter, switches changed.
TEST(Artwork, SecondFramesShowTheOtherState)
{
    // Different sets no direction for the brightness; such images only have to pass the byte
    // comparison at the end of the loop.
    enum class Change { Darker, Brighter, Different };
    struct Row {
        const Image& image;
        Change change;
    };
    const Row rows[] = {
        {Layout::kButtonImage, Change::Darker},      {Layout::kButtonBlueImage, Change::Darker},
        {Layout::kButtonHBlueImage, Change::Darker}, {Layout::kButtonSImage, Change::Darker},
        {Layout::kButtonSBlueImage, Change::Darker}, {Layout::kMenuImage, Change::Darker},
        {Layout::kButtonRedImage, Change::Brighter}, {Layout::kDotImage, Change::Brighter},
        {Layout::kDotGreenImage, Change::Brighter},  {Layout::kRecordImage, Change::Different},
        {Layout::kModeImage, Change::Different},     {Layout::kSwitchImage, Change::Different},
        {Layout::kLearnImage, Change::Different},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.image.file);
        const Pixels p = load(row.image);
        ASSERT_FALSE(p.empty());
        // Frame 0 is the state at rest. The other frame must differ by more than 15 percent: from
        // a mean of 100, a darker one must fall below 85 and a brighter one rise above 115.
        const double rest = statsOf(p, row.image.frameHeight, 0).luma;
        const double other = statsOf(p, row.image.frameHeight, 1).luma;
        if (row.change == Change::Darker) {
            EXPECT_LT(other, rest * 0.85);
        } else if (row.change == Change::Brighter) {
            EXPECT_GT(other, rest * 1.15);
        }
        size_t differing = 0;
        const size_t frameBytes = static_cast<size_t>(p.width) * row.image.frameHeight * 4;
        // Compares the first two frames byte by byte, at four bytes a pixel with the second
        // directly after the first. More than a fiftieth must differ: in a frame of 100 by 50
        // pixels, over 400 of 20000 bytes.
        for (size_t i = 0; i < frameBytes; ++i) differing += p.rgba[i] != p.rgba[frameBytes + i];
        EXPECT_GT(differing, frameBytes / 50);
    }
}

// The knob's pointer, the light pixels between the cap's centre and its rim, turns evenly
// through 300 degrees, from 150 degrees left of the top to 150 right.
TEST(Artwork, KnobPointerTurnsEvenlyThroughThreeHundredDegrees)
{
    const Image& knob = Layout::kVolumeImage;
    const Pixels p = load(knob);
    ASSERT_FALSE(p.empty());
    const double c = knob.width / 2.0;
    // The first and last frames both lie on the ends of the arc, hence one step fewer than frames:
    // 65 frames give 300 / 64 = 4.6875 degrees.
    const double step = 300.0 / (knob.frames - 1);
    for (int f = 0; f < knob.frames; ++f) {
        double sx = 0, sy = 0;
        for (int y = 0; y < knob.frameHeight; ++y)
            for (int x = 0; x < knob.width; ++x) {
                // Distances run from pixel centres, hence the half. The same centre serves both
                // axes, which presumes a cap centred at half the width in height as well.
                const double dx = x + 0.5 - c, dy = y + 0.5 - c, r = std::hypot(dx, dy);
                const uint8_t* px = p.at(x, f * knob.frameHeight + y);
                // Keeps nearly opaque pixels with a high red value in the ring from 16 to 36
                // pixels. The sums of their offsets then point along the pointer, and light pixels
                // spread evenly around the ring would cancel out.
                if (r < 16 || r > 36 || px[3] < 200 || px[0] < 170) continue;
                sx += dx, sy += dy;
            }
        ASSERT_TRUE(sx != 0 || sy != 0) << "no pointer in frame " << f + 1;
        // Rows grow downward, so negating sy makes up the zero direction and angles grow
        // clockwise: a pointer to the right gives 90. Frame 32 of 65 is expected at -150 + 150 =
        // 0.
        const double angle = std::atan2(sx, -sy) * 180 / 3.14159265358979323846;
        // The tolerance stays under half a step of 4.6875 degrees, so a frame that shows its
        // neighbour's position fails.
        EXPECT_NEAR(angle, -150 + step * f, 2.0) << "frame " << f + 1;
    }
}

// Digit frames in code order: 0 to 9, the placeholder and the Poly, Chord and Hold glyphs
// each distinct and lit, the last frame dark; both colours alike.
TEST(Artwork, DigitFramesHoldTheDisplayCodes)
{
    for (const Image* image : {&Layout::kDigitsImage, &Layout::kDigitsGreenImage}) {
        SCOPED_TRACE(image->file);
        const Pixels p = load(*image);
        ASSERT_FALSE(p.empty());
        const size_t frameBytes = static_cast<size_t>(p.width) * image->frameHeight * 4;
        // Lit is judged by opacity alone, whatever the colour, so the same test serves both digit
        // images.
        auto lit = [&](int frame, int x, int y) {
            const uint8_t* px = p.at(x, frame * image->frameHeight + y);
            return px[3] > 160;
        };
        auto litCount = [&](int frame) {
            int n = 0;
            for (int y = 0; y < image->frameHeight; ++y)
                for (int x = 0; x < p.width; ++x) n += lit(frame, x, y);
            return n;
        };
        EXPECT_EQ(litCount(Layout::digitFrame(PanelGlyph::Blank)), 0);
        // An 8 lights every segment, which makes its count the upper bound for all the other
        // codes.
        const int eight = litCount(8);
        for (int code = 0; code <= PanelGlyph::Hold; ++code) {
            const int frame = Layout::digitFrame(code);
            EXPECT_GT(litCount(frame), 0) << "code " << code;
            if (code != 8) {
                EXPECT_LT(litCount(frame), eight) << "code " << code;
            }
            // Each pair is compared once. The earlier code is used directly as a frame number,
            // which relies on frames lying in code order.
            for (int other = 0; other < code; ++other)
                EXPECT_NE(0, std::memcmp(&p.rgba[frameBytes * frame], &p.rgba[frameBytes * other], frameBytes))
                    << "codes " << other << " and " << code;
        }
        // "1" lights only the right-hand segments, the placeholder only the middle one.
        int leftOfOne = 0;
        // The left half of the frame must stay empty for a 1.
        for (int y = 0; y < image->frameHeight; ++y)
            for (int x = 0; x < p.width / 2; ++x) leftOfOne += lit(1, x, y);
        EXPECT_EQ(leftOfOne, 0);
        // Counts lit pixels more than 8 rows from the middle: in a frame 60 high, only rows 22 to
        // 38 may be lit.
        int offMiddle = 0;
        for (int y = 0; y < image->frameHeight; ++y)
            for (int x = 0; x < p.width; ++x)
                offMiddle += lit(PanelGlyph::Placeholder, x, y) && std::abs(y - image->frameHeight / 2) > 8;
        EXPECT_EQ(offMiddle, 0);
    }
}

}  // namespace
