// The front panel as laid out: which controls, where, bound to what; opening, closing and
// reopening; the window size by menu, configuration and corner.

#include <cxxabi.h>

#include <cmath>
#include <cstdlib>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <typeinfo>

#include "panel_fixture.h"
#include "panel_numbers.h"
#include "profile.h"

using namespace editortest;

namespace {

// The panel's numbers are whole pixels, and integers of this size are exact in a float, so the
// tests can compare rectangles for equality instead of within a tolerance.
IRECT toIRECT(const panelnumbers::Rect& r)
{
    return IRECT(float(r.left), float(r.top), float(r.right), float(r.bottom));
}

// One frame of the bitmap with its top-left corner at (x, y).
IRECT frameAt(int x, int y, const IBitmap& b)
{
    // FW and FH are the size of a single frame, so a strip of several frames gives the extent of
    // what is drawn at one time and not that of the whole strip.
    return IRECT::MakeXYWH(float(x), float(y), float(b.FW()), float(b.FH()));
}

// Gives the readable name of the object's dynamic type, for comparison with the names in the
// panel's table. If demangling fails, the mangled name comes back, so the comparison fails with
// something to look at instead of crashing.
std::string classNameOf(const IControl& c)
{
    int status = 0;
    // __cxa_demangle allocates its result with malloc, so the pointer has to release it with
    // std::free and not with delete. The returned std::string is a copy and outlives the buffer.
    std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(typeid(c).name(), nullptr, nullptr, &status),
                                                std::free);
    return status == 0 ? name.get() : typeid(c).name();
}

// The image a control draws: its own bitmap, the option menu's strip or the LED.
const IBitmap* imageOf(const IControl& c)
{
    // The first cast that succeeds decides. The pointer refers to a bitmap inside the control, so
    // it is good only while that editor is open; a control of another kind gives null.
    if (auto* b = dynamic_cast<const IBitmapBase*>(&c)) return &b->GetBitmap();
    if (auto* m = dynamic_cast<const IQFOptionMenu*>(&c)) return &m->bitmap;
    if (auto* s = dynamic_cast<const IQFLEDSwitch*>(&c)) return &s->ledBitmap;
    return nullptr;
}

// Checks which file an image came from, how many frames it is cut into and that the frames are
// stacked vertically. A wrong frame count would also change FH, and with it each rectangle
// computed by frameAt.
void expectImage(const IBitmap& b, const char* file, int frames)
{
    EXPECT_STREQ(b.GetResourceName(), file);
    EXPECT_EQ(b.N(), frames) << file;
    EXPECT_FALSE(b.GetFramesAreHorizontal()) << file;
    EXPECT_TRUE(b.IsValid()) << file << " is not in the bundle";
}

// Every control in attach order, against the panel's own numbers: its class, its binding,
// where it sits, and the image and frame count it takes its extent from.
TEST_F(EditorTest, LayoutPlacesEveryControlWhereThePanelFixesIt)
{
    namespace pn = panelnumbers;
    IGraphics& g = openEditor();
    // A wrong count has to end the test here, because the rows and fixed indices below would
    // otherwise name other controls than the ones meant, or none.
    ASSERT_EQ(g.NControls(), pn::kControlCount);
    ASSERT_EQ(g.GetControl(0), g.GetBackgroundControl());
    expectImage(*imageOf(*g.GetControl(0)), pn::kBackground, 1);
    EXPECT_EQ(g.GetControl(0)->GetRECT(), IRECT(0, 0, pn::kWidth, pn::kHeight));

    for (const pn::Control& row : pn::kControls) {
        SCOPED_TRACE(testing::Message() << row.index << " " << row.className);
        const IControl* c = g.GetControl(row.index);
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(classNameOf(*c), row.className);
        EXPECT_EQ(c->GetParamIdx(), row.param);
        if (row.paramName) {
            EXPECT_STREQ(k->GetParam(row.param)->GetName(), row.paramName);
        }
        // The placements after the Rectangle case use this pointer without another check, so a row
        // placed by its corner needs a control whose image imageOf can find.
        const IBitmap* image = imageOf(*c);
        if (row.image) {
            ASSERT_NE(image, nullptr);
            expectImage(*image, row.image, row.frames);
        }
        // A row of this kind fixes all four edges. For the others the table holds just the
        // top-left corner, and the extent has to follow from the image or the track length.
        if (row.placement == pn::Placement::Rectangle) {
            EXPECT_EQ(c->GetRECT(), toIRECT(row.at));
            continue;
        }
        const int x = row.at.left, y = row.at.top;
        if (auto* slider = dynamic_cast<const IQFSliderControl*>(c)) {
            // Tune is the one slider expected to lie on its side. The track length then counts
            // along x and the handle's frame height gives the thickness; for the rest, the track
            // runs along y and the frame width is used.
            const bool horizontal = row.param == Param::Tune;
            EXPECT_EQ(slider->GetDirection(), horizontal ? EDirection::Horizontal : EDirection::Vertical);
            EXPECT_EQ(slider->GetGearing(), pn::kSliderGearing);
            EXPECT_FALSE(slider->GetTrackBitmap().IsValid()) << "sliders draw no track";
            const IRECT expected = horizontal ? IRECT::MakeXYWH(x, y, pn::kSliderTrack, image->FH())
                                              : IRECT::MakeXYWH(x, y, image->FW(), pn::kSliderTrack);
            EXPECT_EQ(c->GetRECT(), expected);
        } else if (auto* learn = dynamic_cast<const IQFSwitchMidiLearn*>(c)) {
            expectImage(learn->learnBitmap, pn::kLearnImage, pn::kLearnFrames);
            const IRECT button = frameAt(x, y, *image);
            EXPECT_EQ(learn->buttonRect, button);
            EXPECT_EQ(c->GetTargetRECT(), button) << "only the button takes clicks";
            // The indicator starts kLearnWiden to the left of the button and kLearnIndicatorTop
            // below the button's top edge, with the size of one frame of its own image.
            EXPECT_EQ(learn->indicatorRect,
                      frameAt(x - pn::kLearnWiden, y + pn::kLearnIndicatorTop, learn->learnBitmap));
            // The control's bounds have to take in both parts: they reach kLearnWiden beyond the
            // button on either side and down to the indicator's lower edge. The indicator is then
            // painted although clicks on it are not taken.
            EXPECT_EQ(c->GetRECT(), IRECT(x - pn::kLearnWiden, y, button.R + pn::kLearnWiden,
                                          y + pn::kLearnIndicatorTop + learn->learnBitmap.FH()));
        } else {
            EXPECT_EQ(c->GetRECT(), frameAt(x, y, *image));
        }
    }
    // Positions 6, 7 and 37 are attach positions like row.index above, so attaching a control
    // earlier in the order shifts them and these lines have to follow.
    EXPECT_EQ(dynamic_cast<const IQFSliderControl*>(g.GetControl(6))->paramIndex, Param::Tune);
    const auto* knob = dynamic_cast<const IQFKnobControl*>(g.GetControl(7));
    ASSERT_NE(knob, nullptr);
    EXPECT_EQ(knob->GetDirection(), EDirection::Vertical);
    EXPECT_EQ(knob->GetGearing(), pn::kKnobGearing);
    EXPECT_STREQ(dynamic_cast<ITextControl*>(g.GetControl(37))->GetStr(), pn::kVersionText);

    for (size_t i = 0; i < std::size(pn::kPanelKeys); ++i) {
        const pn::PanelKey& row = pn::kPanelKeys[i];
        SCOPED_TRACE(row.identifier);
        auto* key = dynamic_cast<IQFUtilityKick*>(g.GetControl(pn::kFirstPanelKeyIndex + int(i)));
        ASSERT_NE(key, nullptr);
        // A panel key carries its identifier both as its tag and in the place of a parameter
        // index, so GetParamIdx on a key does not by itself mean a parameter of the plug-in.
        EXPECT_EQ(key->GetParamIdx(), row.identifier);
        EXPECT_EQ(key->tag, row.identifier);
        expectImage(key->GetBitmap(), row.image, pn::kPanelKeyFrames);
        const IRECT bounds = frameAt(row.x, row.y, key->GetBitmap());
        EXPECT_EQ(key->GetRECT(), bounds);
        // The key answers clicks in a margin around its picture, while its painted bounds stay the
        // size of one frame.
        EXPECT_EQ(key->GetTargetRECT(), bounds.GetPadded(float(pn::kPanelKeyHitMargin)));
    }
    for (size_t i = 0; i < std::size(pn::kLevers); ++i) {
        const pn::Lever& row = pn::kLevers[i];
        SCOPED_TRACE(row.name);
        auto* lever = dynamic_cast<IQFParamPanelControl*>(g.GetControl(pn::kFirstLeverIndex + int(i)));
        ASSERT_NE(lever, nullptr);
        EXPECT_EQ(lever->GetParamIdx(), row.param);
        EXPECT_STREQ(k->GetParam(row.param)->GetName(), row.name);
        expectImage(lever->GetBitmap(), pn::kLeverHandle, 1);
        expectImage(lever->GetTrackBitmap(), pn::kLeverTrack, 1);
        EXPECT_EQ(lever->GetDirection(), EDirection::Vertical);
        EXPECT_EQ(lever->GetGearing(), pn::kSliderGearing);
        // The lever is as wide as its handle and as tall as the track. Its height therefore comes
        // from the panel's number and not from an image.
        EXPECT_EQ(lever->GetRECT(), IRECT::MakeXYWH(row.x, row.y, lever->GetBitmap().FW(), pn::kLeverTrackLength));
    }

    const IControl* resizer = g.GetCornerResizer();
    ASSERT_NE(dynamic_cast<const IQFCornerResizer*>(resizer), nullptr);
    // The size is divided by the scale because rectangles are in layout units. At scale 0.5 the
    // side is 26 / 0.5 = 52 units, which the window shows as 26 pixels again.
    const float side = pn::kCornerResizerSize / g.GetDrawScale();  // 26 pixels on screen at any scale
    EXPECT_EQ(resizer->GetRECT(), IRECT(pn::kWidth - side, pn::kHeight - side, pn::kWidth, pn::kHeight));
}

// The parts inside the controls that the panel places: the LEDs, the information line's
// sequencer state, and the number display's digit places and dots with their images.
TEST_F(EditorTest, LayoutPlacesThePartsWithinTheControls)
{
    namespace pn = panelnumbers;
    openEditor();
    // The two switches mirror each other: GainBoost has its LED kLedInset from the left edge,
    // Brightness the same distance from the right edge, so there the LED's own width is subtracted
    // too.
    for (const bool right : {false, true}) {
        const auto* s = dynamic_cast<IQFLEDSwitch*>(controlBoundTo(right ? Param::Brightness : Param::GainBoost));
        ASSERT_NE(s, nullptr);
        const IRECT b = s->GetRECT();
        const int w = s->ledBitmap.FW();
        const int left = right ? int(b.R) - pn::kLedInset - w : int(b.L) + pn::kLedInset;
        EXPECT_EQ(s->ledRect, frameAt(left, int(b.T) + pn::kLedTop, s->ledBitmap)) << right;
    }

    // at(0) throws when no such control exists, which fails the test cleanly where an index with
    // brackets would read past the end.
    const auto* info = controlsOf<IQFInfoDisplay>().at(0);
    const IRECT line = info->GetRECT();
    EXPECT_EQ(info->seqStateRect, IRECT(line.L + pn::kSeqStateLeft, line.T, line.L + pn::kSeqStateRight, line.B));

    const auto* display = controlsOf<IQFNumberDisplay>().at(0);
    expectImage(display->digits, pn::kDigitImages[0], pn::kDigitFrames);
    expectImage(display->digitsGreen, pn::kDigitImages[1], pn::kDigitFrames);
    expectImage(display->dot, pn::kDotImages[0], pn::kDotFrames);
    expectImage(display->dotGreen, pn::kDotImages[1], pn::kDotFrames);
    // Digit and dot places are offsets from the display's own corner, so moving the display moves
    // them along without a change to their numbers.
    const int x = int(display->GetRECT().L), y = int(display->GetRECT().T);
    for (int place = 0; place < 6; ++place)
        EXPECT_EQ(display->digitRect[place],
                  frameAt(x + pn::kDigitPlaces[place].x, y + pn::kDigitPlaces[place].y, display->digits))
            << place;
    for (int dot = 0; dot < 3; ++dot)
        EXPECT_EQ(display->dotRect[dot], frameAt(x + pn::kDotPlaces[dot].x, y + pn::kDotPlaces[dot].y, display->dot))
            << dot;
}

TEST_F(EditorTest, EveryParameterButModeChorusRateAndTheReservedHasOneControl)
{
    IGraphics& g = openEditor();
    // Reading a missing key through operator[] inserts a zero, so a parameter that no control is
    // bound to compares as 0 below without a separate lookup.
    std::map<int, int> bound;
    for (int i = 0; i < g.NControls(); ++i)
        if (int p = g.GetControl(i)->GetParamIdx(); p >= 0) ++bound[p];
    // The loop covers parameter indices 0 to 79. Those above Brightness are the reserved ones and
    // have to stay unbound; a second control on a parameter would show as 2.
    for (int p = 0; p < 80; ++p) {
        const bool none = p == Param::Mode || p == Param::ChorusRate || p > Param::Brightness;
        EXPECT_EQ(bound[p], none ? 0 : 1) << p;
    }
}

TEST_F(EditorTest, EachOpeningBuildsAFreshPanelWithLearnDisarmedAndTheDialogHidden)
{
    // Going round three times shows that closing leaves nothing behind that the next opening trips
    // over. Learn is armed before each opening, so finding it off afterwards is the work of the
    // opening.
    for (int opening = 0; opening < 3; ++opening) {
        k->doMidiLearn(true);
        IGraphics& g = openEditor();
        EXPECT_FALSE(k->midiLearnActive) << opening;
        // The plug-in keeps plain pointers to these four controls. They have to point into the
        // panel just built and go back to null on closing, since the controls they pointed to
        // belong to the closed panel.
        EXPECT_EQ(k->infoDisplay, g.GetControl(2));
        EXPECT_EQ(k->numberDisplay, g.GetControl(4));
        EXPECT_EQ(k->midiLearnSwitch, g.GetControl(38));
        EXPECT_EQ(k->tapeLoadDialog, g.GetControl(89));
        EXPECT_TRUE(k->tapeLoadDialog->IsHidden());
        k->showTapeLoadDialog(File::LoadTapeBank);
        EXPECT_FALSE(k->tapeLoadDialog->IsHidden());
        closeEditor();
        EXPECT_EQ(k->infoDisplay, nullptr);
        EXPECT_EQ(k->numberDisplay, nullptr);
        EXPECT_EQ(k->midiLearnSwitch, nullptr);
        EXPECT_EQ(k->tapeLoadDialog, nullptr);
        k->showTapeLoadDialog(File::LoadTapeBank);  // window closed: nothing to show
        k->OnIdle();
    }
}

TEST_F(EditorTest, IdleMarksBothDisplaysOnlyWhileTheWindowIsOpen)
{
    IGraphics& g = openEditor();
    // Opening leaves controls marked, so the marks are cleared first; what is dirty after OnIdle
    // was then marked by OnIdle. Positions 2 and 4 are the information line and the number
    // display.
    g.SetAllControlsClean();
    k->OnIdle();
    for (int i = 0; i < g.NControls(); ++i) EXPECT_EQ(g.GetControl(i)->IsDirty(), i == 2 || i == 4) << i;
    // Without a platform the window counts as closed although the graphics object and its controls
    // still exist, so the control can still be asked whether it was marked.
    g.SetPlatform(nullptr);
    g.SetAllControlsClean();
    k->OnIdle();
    EXPECT_FALSE(g.GetControl(2)->IsDirty());
}

TEST(GuiScale, SizesAndTheirScales)
{
    // The steps are not linear: size 3, offered in the menu as 200%, has twice the area of size 2,
    // since 0.7071 / 0.5 = 1.414 and 1.414 squared is 2. Values outside 0 to 5 give 0, which
    // stands for no scale.
    const struct {
        int size;
        float scale;
    } cases[] = {{0, 0.25f}, {1, 0.375f}, {2, 0.5f}, {3, 0.70710677f}, {4, 1.0f}, {5, 2.0f}, {6, 0.f}, {-1, 0.f}};
    for (const auto& c : cases) EXPECT_EQ(guiScale(static_cast<GUI::GUISize>(c.size)), c.scale) << c.size;
}

TEST_F(EditorTest, ConfiguredScaleIsClampedAtOpening)
{
    // The limits are 0.25 and 2: 0 and -2 open at 2108 * 0.25 = 527 pixels, 3 opens at 2108 * 2 =
    // 4216. The layout width stays 2108 throughout, as the scale changes the window and not the
    // layout.
    const struct {
        float configured;
        int w, h;
    } cases[] = {{0.5f, 1054, 600}, {0.f, 527, 300}, {3.f, 4216, 2400}, {1.f, 2108, 1200}, {-2.f, 527, 300}};
    for (const auto& c : cases) {
        k->editorScale = c.configured;
        IGraphics& g = openEditor();
        EXPECT_EQ(g.WindowWidth(), c.w) << c.configured;
        EXPECT_EQ(g.WindowHeight(), c.h) << c.configured;
        EXPECT_EQ(g.Width(), 2108);
    }
}

TEST_F(EditorTest, SizeMenuOnAFreeSpotResizesAndRemembersTheScale)
{
    IGraphics& g = openEditor();
    click(700, 600, IMouseMod(false, true));  // a right click where no control takes it
    ASSERT_NE(platform.shownMenu, nullptr);
    ASSERT_EQ(platform.shownMenu->NItems(), 8);
    EXPECT_STREQ(platform.shownMenu->GetItemText(3), "Set Windows Size to 200%");
    EXPECT_STREQ(platform.shownMenu->GetItemText(7), "Save Window Size");
    platform.shownMenu->SetChosenItemIdx(3);
    platform.AnswerMenu(platform.shownMenu);
    EXPECT_FLOAT_EQ(g.GetDrawScale(), 0.70710677f);
    EXPECT_FLOAT_EQ(k->editorScale, 0.70710677f);

    // Cleared so that the pointer left from the first click cannot pass for a newly opened menu.
    platform.shownMenu = nullptr;
    click(700, 600, IMouseMod(true));  // a left click there opens nothing
    EXPECT_EQ(platform.shownMenu, nullptr);

    click(700, 600, IMouseMod(false, true));
    platform.AnswerMenu(nullptr);  // dismissed
    EXPECT_FLOAT_EQ(k->editorScale, 0.70710677f);

    closeEditor();
    EXPECT_EQ(openEditor().WindowWidth(), 1491);  // 1490.58 pixels, rounded
}

TEST_F(EditorTest, SaveWindowSizeWritesTheDraggedScaleAndSaysWhere)
{
    IGraphics& g = openEditor();
    // The draw scale is now 0.75 while editorScale is still 0.5. The two values differ on purpose,
    // to show which of them is written: the file gets the former, and the latter is left as it
    // was.
    g.Resize(2108, 1200, 0.75f, true);  // as a corner drag leaves it
    click(700, 600, IMouseMod(false, true));
    platform.shownMenu->SetChosenItemIdx(7);
    platform.AnswerMenu(platform.shownMenu);
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].caption, "Save Window Size");
    EXPECT_EQ(dialogs.shown[0].text,
              std::string("The current window size was saved to the INI configuration file:\n") + k->iniPath.Get());
    EXPECT_FLOAT_EQ(k->editorScale, 0.5f);
    char scale[32] = {};
    // The default is empty, so a key that was not written reads as an empty string and fails the
    // comparison.
    GetPrivateProfileString("Editor", "Scale", "", scale, sizeof scale, k->iniPath.Get());
    EXPECT_STREQ(scale, "0.750000");

    // A save that fails says so, not where it saved.
    const std::string ini = k->iniPath.Get();
    k->iniPath.Set(getenv("HOME"));  // a folder
    dialogs.shown.clear();
    click(700, 600, IMouseMod(false, true));
    platform.shownMenu->SetChosenItemIdx(7);
    platform.AnswerMenu(platform.shownMenu);
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].text, "Cannot save file!");
    EXPECT_EQ(dialogs.shown[0].caption, "Error");
    k->iniPath.Set(ini.c_str());
}

TEST_F(EditorTest, CornerResizerDragsTheScaleAloneAndDoubleClickGivesFullSize)
{
    IGraphics& g = openEditor();
    const IRECT corner = g.GetCornerResizer()->GetRECT();
    EXPECT_FLOAT_EQ(corner.W() * g.GetDrawScale(), 26.f);
    // Mouse positions are window pixels, hence the factor 0.5. The square starts at 2108 - 52 =
    // 2056, so px is 2061 * 0.5 = 1030.5; dragging it to 1.5 times that distance from the origin
    // takes the scale from 0.5 to about 0.75.
    const float px = (corner.L + 5) * 0.5f, py = (corner.T + 20) * 0.5f;
    g.OnMouseDown(px, py, IMouseMod(true));
    g.OnMouseDrag(px * 1.5f, py * 1.5f, px * 0.5f, py * 0.5f, IMouseMod(true));
    g.OnMouseUp(px * 1.5f, py * 1.5f, IMouseMod(true));
    EXPECT_NEAR(g.GetDrawScale(), 0.75f, 0.01f);
    EXPECT_FLOAT_EQ(k->editorScale, 0.5f);
    // The rectangle has to be read again: at scale 0.75 the resizer is 26 / 0.75 = 34.7 units
    // wide, so the old corner no longer fits the place for the double click.
    const IRECT after = g.GetCornerResizer()->GetRECT();
    EXPECT_NEAR(after.W() * g.GetDrawScale(), 26.f, 0.01f);
    g.OnMouseDblClick((after.L + 20) * g.GetDrawScale(), (after.B - 2) * g.GetDrawScale(), IMouseMod(true));
    EXPECT_FLOAT_EQ(g.GetDrawScale(), 1.f);
    closeEditor();
    EXPECT_EQ(openEditor().WindowWidth(), 1054) << "a reopened window takes the configured scale";
}

}  // namespace

namespace {

TEST_F(EditorTest, ReloadedConfigurationResizesTheOpenWindow)
{
    IGraphics& g = openEditor();
    // The file is changed behind the open editor's back. loadConfig, which returns 0 on success,
    // has to bring both the stored scale and the window to the new value, from 1054 to 2108 pixels
    // wide.
    WritePrivateProfileString("Editor", "Scale", "1.000000", k->iniPath.Get());
    EXPECT_EQ(k->loadConfig(), 0);
    EXPECT_FLOAT_EQ(k->editorScale, 1.f);
    EXPECT_EQ(g.WindowWidth(), 2108);
    ASSERT_FALSE(platform.resizes.empty());
    EXPECT_EQ(platform.resizes.back(), std::make_pair(2108, 1200));
}

}  // namespace
