// The panel's geometry: the extents the controls take from the artwork and their places
// leave no spot where a click or a drawing could belong to two controls.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "kestrel.layout.h"
#include "panel_numbers.h"

namespace {

using namespace Layout;

// A control as the panel shows it: the rectangles it draws in, and the rectangle that takes
// its clicks (empty when it takes none).
struct Placed {
    std::string name;
    std::vector<Rect> drawn;
    Rect hit;
};

std::vector<Placed> panelControls()
{
    std::vector<Placed> all;
    all.push_back({"info line", {kInfoDisplay}, {}});
    all.push_back({"program name", {kPresetName}, kPresetName});
    all.push_back({"number display", {kNumberDisplay}, {}});
    all.push_back({"version label", {kVersionLabel}, {}});
    all.push_back({"option menu", {kOptionMenu.bounds()}, kOptionMenu.bounds()});
    for (const Slider* s : kSliders) all.push_back({"slider " + std::to_string(s->param), {s->bounds()}, s->bounds()});
    all.push_back({"volume", {kVolumeKnob.bounds()}, kVolumeKnob.bounds()});
    for (const LedSwitch* s : kLedSwitches)
        all.push_back({"LED switch " + std::to_string(s->param), {s->bounds}, s->bounds});
    all.push_back({"record switch", {kSeqRecordSwitch.bounds()}, kSeqRecordSwitch.bounds()});
    for (const PanelKey& k : kPanelKeys)
        all.push_back({"panel button " + std::to_string(k.button), {k.bounds()}, k.hitRect()});
    for (const ImageControl* s : kSwitches)
        all.push_back({"switch " + std::to_string(s->tag), {s->bounds()}, s->bounds()});
    all.push_back({"MIDI learn",
                   {kMidiLearnSwitch.buttonRect(), kMidiLearnSwitch.indicatorRect()},
                   kMidiLearnSwitch.buttonRect()});
    for (const Lever& l : kLevers) all.push_back({"lever " + std::to_string(l.param), {l.bounds()}, l.bounds()});
    return all;
}

// The text lines have fixed rectangles wider than their texts: the program name lies over the
// end of the information line, which takes no clicks and is drawn beneath it; the version
// label, which takes no clicks either, reaches under the "Legacy Mode" switch but draws its
// short text at its right end only.
bool fixedOverlap(const Placed& a, const Placed& b)
{
    auto pair = [&](const char* x, const char* y) {
        return (a.name == x && b.name == y) || (a.name == y && b.name == x);
    };
    return pair("info line", "program name") || pair("version label", "switch 62");
}

TEST(PanelLayout, VersionTextKeepsClearOfTheLegacySwitch)
{
    constexpr int kVersionTextRoom = 200;  // "v.2.4.3" at size 24 is about 75 wide
    EXPECT_LE(kLegacyModeSwitch.bounds().right, kVersionLabel.right - kVersionTextRoom);
}

TEST(PanelLayout, EveryControlLiesOnThePanel)
{
    for (const Placed& c : panelControls())
        for (const Rect& r : c.drawn) {
            EXPECT_FALSE(r.empty()) << c.name;
            EXPECT_TRUE(kBounds.contains(r)) << c.name;
        }
}

TEST(PanelLayout, NoTwoControlsShareASpot)
{
    const std::vector<Placed> all = panelControls();
    for (size_t i = 0; i < all.size(); ++i)
        for (size_t j = 0; j < all.size(); ++j) {
            if (i == j || fixedOverlap(all[i], all[j])) continue;
            for (const Rect& drawn : all[j].drawn) {
                // A click on what one control draws never reaches another.
                EXPECT_FALSE(all[i].hit.intersects(drawn)) << all[i].name << " takes clicks on " << all[j].name;
                if (i >= j) continue;
                for (const Rect& other : all[i].drawn)
                    EXPECT_FALSE(other.intersects(drawn)) << all[i].name << " draws over " << all[j].name;
            }
        }
}

// Panel buttons take clicks a margin beyond their images, so two neighbouring buttons may
// meet in the gap between them; every other pair of click areas stays apart.
TEST(PanelLayout, ClickAreasAreApart)
{
    const std::vector<Placed> all = panelControls();
    auto isButton = [](const Placed& c) { return c.name.rfind("panel button", 0) == 0; };
    for (size_t i = 0; i < all.size(); ++i)
        for (size_t j = i + 1; j < all.size(); ++j) {
            if (isButton(all[i]) && isButton(all[j])) continue;
            EXPECT_FALSE(all[i].hit.intersects(all[j].hit)) << all[i].name << " and " << all[j].name;
        }
}

TEST(PanelLayout, ControlsAreBoundOnceEach)
{
    std::set<int> params, buttons;
    for (const Lever& l : kLevers) EXPECT_TRUE(params.insert(l.param).second) << l.param;
    for (const Slider* s : kSliders) EXPECT_TRUE(params.insert(s->param).second) << s->param;
    for (const ImageControl* s : kSwitches) EXPECT_TRUE(params.insert(s->tag).second) << s->tag;
    for (const LedSwitch* s : kLedSwitches) EXPECT_TRUE(params.insert(s->param).second) << s->param;
    EXPECT_TRUE(params.insert(kVolumeKnob.tag).second);
    // Every parameter but "Mode", "Chorus Rate" and the reserved ones has its control.
    for (int p = 0; p < Param::Reserved; ++p)
        EXPECT_EQ(params.count(p), p == Param::Mode || p == Param::ChorusRate ? 0u : 1u) << p;
    for (const PanelKey& k : kPanelKeys) EXPECT_TRUE(buttons.insert(k.button).second) << k.button;
    EXPECT_EQ(buttons.size(), 17u);
    EXPECT_EQ(*buttons.begin(), kButtonTieRest);
    EXPECT_EQ(*buttons.rbegin(), kButtonUp);
}

TEST(PanelLayout, LeversSitOnTheirTracks)
{
    for (const Lever& l : kLevers) {
        const Rect b = l.bounds();
        EXPECT_LE(kLeverImage.width, b.width()) << l.param;
        EXPECT_LE(kLeverImage.frameHeight, b.height()) << l.param;
        EXPECT_LT(kHandleLeverImage.frameHeight, b.height()) << l.param;
        EXPECT_EQ(kHandleLeverImage.width, b.width()) << l.param;
    }
    for (const Slider* s : kSliders) {
        const int along = s->horizontal ? s->handle->width : s->handle->frameHeight;
        EXPECT_LT(along * 4, Slider::kTrackLength) << s->param;
    }
}

TEST(PanelLayout, DigitsAndDotsFillTheNumberDisplay)
{
    Rect used{kNumberDisplay.right, kNumberDisplay.bottom, kNumberDisplay.left, kNumberDisplay.top};
    std::vector<Rect> parts;
    for (int place = 0; place < 6; ++place) parts.push_back(digitRect(place));
    for (int dot = 0; dot < 3; ++dot) parts.push_back(dotRect(dot));
    for (size_t i = 0; i < parts.size(); ++i) {
        EXPECT_TRUE(kNumberDisplay.contains(parts[i])) << i;
        for (size_t j = i + 1; j < parts.size(); ++j) EXPECT_FALSE(parts[i].intersects(parts[j])) << i << ", " << j;
        used = {std::min(used.left, parts[i].left), std::min(used.top, parts[i].top),
                std::max(used.right, parts[i].right), std::max(used.bottom, parts[i].bottom)};
    }
    // The same margin all round, within a few units.
    const int left = used.left - kNumberDisplay.left, right = kNumberDisplay.right - used.right;
    const int top = used.top - kNumberDisplay.top, bottom = kNumberDisplay.bottom - used.bottom;
    EXPECT_NEAR(left, right, 8);
    EXPECT_NEAR(top, bottom, 8);
    EXPECT_LE(left, 16);
    EXPECT_LE(top, 16);
    // Each dot sits at the foot of the digit on its left.
    for (int dot = 0; dot < 3; ++dot) {
        const Rect d = dotRect(dot);
        const Rect digit = digitRect(dot == 0 ? 0 : dot == 1 ? 2 : 5);
        EXPECT_EQ(d.left, digit.right) << dot;
        EXPECT_EQ(d.bottom, digit.bottom) << dot;
    }
}

TEST(PanelLayout, LedsSitInsideTheirSwitches)
{
    for (const LedSwitch* s : kLedSwitches) EXPECT_TRUE(s->bounds.contains(s->led())) << s->param;
}

}  // namespace

namespace {

namespace pn = panelnumbers;

bool operator==(const Rect& a, const pn::Rect& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

testing::Message text(const Rect& r)
{
    return testing::Message() << "(" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << ")";
}

void expectImage(const Image& image, const char* file, int frames)
{
    EXPECT_STREQ(image.file, file);
    EXPECT_EQ(image.frames, frames) << file;
}

// A control of the table that sits at a position and takes its extent from an image.
struct Positioned {
    int tag;
    Point position;
    const Image* image;
};

// The table that places the editor's controls and paints the artwork beneath them holds the
// panel's own numbers: a wrong one would move a control and its painting together.
TEST(PanelLayout, TheTableHoldsThePanelsNumbers)
{
    EXPECT_EQ(kWidth, pn::kWidth);
    EXPECT_EQ(kHeight, pn::kHeight);
    expectImage(kBackImage, pn::kBackground, 1);

    std::vector<Positioned> positioned = {
        {kOptionMenu.tag, kOptionMenu.position, kOptionMenu.image},
        {kVolumeKnob.tag, kVolumeKnob.position, kVolumeKnob.image},
        {kSeqRecordSwitch.tag, kSeqRecordSwitch.position, kSeqRecordSwitch.image},
        {kMidiLearnTag, kMidiLearnSwitch.position, kMidiLearnSwitch.button},
    };
    for (const ImageControl* s : kSwitches) positioned.push_back({s->tag, s->position, s->image});
    for (const Slider* s : kSliders) positioned.push_back({s->param, s->position, s->handle});
    const struct {
        int index;
        Rect rect;
    } rectangles[] = {
        {1, kBounds},
        {2, kInfoDisplay},
        {3, kPresetName},
        {4, kNumberDisplay},
        {8, kGainBoostSwitch.bounds},
        {9, kBrightnessSwitch.bounds},
        {37, kVersionLabel},
        {89, kTapeLoadDialog},
    };
    for (const pn::Control& row : pn::kControls) {
        SCOPED_TRACE(testing::Message() << row.index << " " << row.className);
        if (row.placement == pn::Placement::Rectangle) {
            const auto* r = std::find_if(std::begin(rectangles), std::end(rectangles),
                                         [&](const auto& e) { return e.index == row.index; });
            ASSERT_NE(r, std::end(rectangles));
            EXPECT_TRUE(r->rect == row.at) << text(r->rect);
            continue;
        }
        const auto p =
            std::find_if(positioned.begin(), positioned.end(), [&](const Positioned& e) { return e.tag == row.param; });
        ASSERT_NE(p, positioned.end());
        EXPECT_EQ(p->position.x, row.at.left);
        EXPECT_EQ(p->position.y, row.at.top);
        expectImage(*p->image, row.image, row.frames);
    }
    for (const LedSwitch* s : kLedSwitches) {
        expectImage(kLedImage, "led.png", 1);
        EXPECT_EQ(s->ledRight, s->param == Param::Brightness);
    }
    EXPECT_EQ(LedSwitch::kLedTop, pn::kLedTop);
    EXPECT_EQ(LedSwitch::kLedInset, pn::kLedInset);
    expectImage(*kMidiLearnSwitch.indicator, pn::kLearnImage, pn::kLearnFrames);
    EXPECT_EQ(LearnSwitch::kWiden, pn::kLearnWiden);
    EXPECT_EQ(LearnSwitch::kIndicatorTop, pn::kLearnIndicatorTop);
    EXPECT_EQ(kInfoSeqStateOffset, pn::kSeqStateLeft);
    EXPECT_EQ(kInfoSeqStateOffset + kInfoSeqStateWidth, pn::kSeqStateRight);
    EXPECT_EQ(kCornerResizerSize, pn::kCornerResizerSize);
    EXPECT_EQ(Slider::kTrackLength, pn::kSliderTrack);
    for (const Slider* s : kSliders) EXPECT_EQ(s->horizontal, s->param == Param::Tune) << s->param;
}

TEST(PanelLayout, TheButtonsLeversAndDigitsAreThePanels)
{
    ASSERT_EQ(std::size(kPanelKeys), std::size(pn::kPanelKeys));
    for (size_t i = 0; i < std::size(kPanelKeys); ++i) {
        const PanelKey& key = kPanelKeys[i];
        const pn::PanelKey& row = pn::kPanelKeys[i];
        SCOPED_TRACE(row.identifier);
        EXPECT_EQ(-key.button, row.identifier);
        EXPECT_EQ(key.position.x, row.x);
        EXPECT_EQ(key.position.y, row.y);
        expectImage(*key.image, row.image, pn::kPanelKeyFrames);
    }
    EXPECT_EQ(PanelKey::kHitMargin, pn::kPanelKeyHitMargin);

    ASSERT_EQ(std::size(kLevers), std::size(pn::kLevers));
    for (size_t i = 0; i < std::size(kLevers); ++i) {
        SCOPED_TRACE(pn::kLevers[i].name);
        EXPECT_EQ(kLevers[i].param, pn::kLevers[i].param);
        EXPECT_EQ(kLevers[i].position.x, pn::kLevers[i].x);
        EXPECT_EQ(kLevers[i].position.y, pn::kLevers[i].y);
    }
    EXPECT_EQ(Lever::kTrackLength, pn::kLeverTrackLength);
    expectImage(kHandleLeverImage, pn::kLeverHandle, 1);
    expectImage(kLeverImage, pn::kLeverTrack, 1);

    for (int place = 0; place < 6; ++place) {
        EXPECT_EQ(kDigitPlaces[place].x, pn::kDigitPlaces[place].x) << place;
        EXPECT_EQ(kDigitPlaces[place].y, pn::kDigitPlaces[place].y) << place;
    }
    for (int dot = 0; dot < 3; ++dot) {
        EXPECT_EQ(kDotPlaces[dot].x, pn::kDotPlaces[dot].x) << dot;
        EXPECT_EQ(kDotPlaces[dot].y, pn::kDotPlaces[dot].y) << dot;
    }
    expectImage(kDigitsImage, pn::kDigitImages[0], pn::kDigitFrames);
    expectImage(kDigitsGreenImage, pn::kDigitImages[1], pn::kDigitFrames);
    expectImage(kDotImage, pn::kDotImages[0], pn::kDotFrames);
    expectImage(kDotGreenImage, pn::kDotImages[1], pn::kDotFrames);
}

}  // namespace
