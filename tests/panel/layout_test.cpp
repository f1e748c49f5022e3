// The front panel as laid out: which controls, where, bound to what; opening, closing and
// reopening; the window size by menu, configuration and corner.

#include <cmath>
#include <map>
#include <typeinfo>

#include "panel_fixture.h"
#include "kestrel.layout.h"
#include "profile.h"

using namespace editortest;

namespace {

IRECT toIRECT(const Layout::Rect& r)
{
    return IRECT(float(r.left), float(r.top), float(r.right), float(r.bottom));
}

TEST_F(EditorTest, LayoutAttachesEveryControlInOrder)
{
    IGraphics& g = openEditor();
    ASSERT_EQ(g.NControls(), 90);
    EXPECT_EQ(g.GetControl(0), g.GetBackgroundControl());

    // Rows whose class, binding and rectangle the panel fixes, by attach position.
    const struct {
        int index;
        const std::type_info& type;
        int param;
        IRECT rect;
    } rows[] = {
        {1, typeid(IQFSizeContextControl), EditorTag::SizeContext, IRECT(0, 0, 2108, 1200)},
        {2, typeid(IQFInfoDisplay), -1, IRECT(12, 10, 1036, 38)},
        {3, typeid(IQFPresetName), -1, IRECT(800, 10, 1288, 34)},
        {4, typeid(IQFNumberDisplay), EditorTag::NumberDisplay, IRECT(1056, 64, 1572, 168)},
        {5, typeid(IQFOptionMenu), EditorTag::OptionMenu, toIRECT(Layout::kOptionMenu.bounds())},
        {6, typeid(IQFSliderControl), Param::Tune, toIRECT(Layout::kTuneSlider.bounds())},
        {7, typeid(IQFKnobControl), Param::Volume, toIRECT(Layout::kVolumeKnob.bounds())},
        {8, typeid(IQFLEDSwitch), Param::GainBoost, IRECT(32, 488, 124, 528)},
        {9, typeid(IQFLEDSwitch), Param::Brightness, IRECT(184, 488, 296, 528)},
        {10, typeid(IQFSliderControl), Param::Bend, toIRECT(Layout::kBendSlider.bounds())},
        {11, typeid(IQFSliderControl), Param::SeqFrequency, toIRECT(Layout::kSeqFrequencySlider.bounds())},
        {12, typeid(IQFSeqRecordSwitch), EditorTag::SeqRecordSwitch, toIRECT(Layout::kSeqRecordSwitch.bounds())},
        {30, typeid(IBSwitchControl), Param::LegacyMode, toIRECT(Layout::kLegacyModeSwitch.bounds())},
        {31, typeid(IBSwitchControl), Param::Voices, toIRECT(Layout::kVoicesSwitch.bounds())},
        {32, typeid(IBSwitchControl), Param::GodMode, toIRECT(Layout::kGodModeSwitch.bounds())},
        {33, typeid(IBSwitchControl), Param::StereoChorus, toIRECT(Layout::kStereoChorusSwitch.bounds())},
        {34, typeid(IQFSliderControl), Param::ModWheelToDCO, toIRECT(Layout::kModWheelToDCOSlider.bounds())},
        {35, typeid(IQFSliderControl), Param::ModWheelToVCF, toIRECT(Layout::kModWheelToVCFSlider.bounds())},
        {36, typeid(IQFSliderControl), Param::Velocity, toIRECT(Layout::kVelocitySlider.bounds())},
        {37, typeid(ITextControl), -1, IRECT(1572, 37, 2084, 61)},
        {38, typeid(IQFSwitchMidiLearn), EditorTag::MidiLearnSwitch, toIRECT(Layout::kMidiLearnSwitch.bounds())},
        {89, typeid(IQFTapeLoadDialog), -1, IRECT(798, 400, 1310, 800)},
    };
    for (const auto& row : rows) {
        IControl* c = g.GetControl(row.index);
        ASSERT_NE(c, nullptr) << row.index;
        EXPECT_EQ(typeid(*c), row.type) << row.index;
        EXPECT_EQ(c->GetParamIdx(), row.param) << row.index;
        EXPECT_EQ(c->GetRECT(), row.rect) << row.index;
    }
    // The seventeen panel buttons and the fifty levers, in the panel's order.
    for (int i = 0; i < 17; ++i) {
        auto* key = dynamic_cast<IQFUtilityKick*>(g.GetControl(13 + i));
        ASSERT_NE(key, nullptr) << i;
        EXPECT_EQ(key->GetParamIdx(), -Layout::kPanelKeys[i].button);
        EXPECT_EQ(key->GetRECT(), toIRECT(Layout::kPanelKeys[i].bounds()));
    }
    for (int i = 0; i < 50; ++i) {
        auto* lever = dynamic_cast<IQFParamPanelControl*>(g.GetControl(39 + i));
        ASSERT_NE(lever, nullptr) << i;
        EXPECT_EQ(lever->GetParamIdx(), Param::DCO1Octave + i);
        EXPECT_EQ(lever->GetRECT(), toIRECT(Layout::kLevers[i].bounds()));
    }
    EXPECT_NE(dynamic_cast<IQFCornerResizer*>(g.GetCornerResizer()), nullptr);
    ITextControl* version = dynamic_cast<ITextControl*>(g.GetControl(37));
    EXPECT_STREQ(version->GetStr(), "v.2.4.3");
}

TEST_F(EditorTest, EveryParameterButModeChorusRateAndTheReservedHasOneControl)
{
    IGraphics& g = openEditor();
    std::map<int, int> bound;
    for (int i = 0; i < g.NControls(); ++i)
        if (int p = g.GetControl(i)->GetParamIdx(); p >= 0) ++bound[p];
    for (int p = 0; p < 80; ++p) {
        const bool none = p == Param::Mode || p == Param::ChorusRate || p > Param::Brightness;
        EXPECT_EQ(bound[p], none ? 0 : 1) << p;
    }
}

TEST_F(EditorTest, EachOpeningBuildsAFreshPanelWithLearnDisarmedAndTheDialogHidden)
{
    for (int opening = 0; opening < 3; ++opening) {
        k->doMidiLearn(true);
        IGraphics& g = openEditor();
        EXPECT_FALSE(k->midiLearnActive) << opening;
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
    g.SetAllControlsClean();
    k->OnIdle();
    for (int i = 0; i < g.NControls(); ++i) EXPECT_EQ(g.GetControl(i)->IsDirty(), i == 2 || i == 4) << i;
    g.SetPlatform(nullptr);
    g.SetAllControlsClean();
    k->OnIdle();
    EXPECT_FALSE(g.GetControl(2)->IsDirty());
}

TEST(GuiScale, SizesAndTheirScales)
{
    const struct {
        int size;
        float scale;
    } cases[] = {{0, 0.25f}, {1, 0.375f}, {2, 0.5f}, {3, 0.70710677f}, {4, 1.0f}, {5, 2.0f}, {6, 0.f}, {-1, 0.f}};
    for (const auto& c : cases) EXPECT_EQ(guiScale(static_cast<GUI::GUISize>(c.size)), c.scale) << c.size;
}

TEST_F(EditorTest, ConfiguredScaleIsClampedAtOpening)
{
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
    const float px = (corner.L + 5) * 0.5f, py = (corner.T + 20) * 0.5f;
    g.OnMouseDown(px, py, IMouseMod(true));
    g.OnMouseDrag(px * 1.5f, py * 1.5f, px * 0.5f, py * 0.5f, IMouseMod(true));
    g.OnMouseUp(px * 1.5f, py * 1.5f, IMouseMod(true));
    EXPECT_NEAR(g.GetDrawScale(), 0.75f, 0.01f);
    EXPECT_FLOAT_EQ(k->editorScale, 0.5f);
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
    WritePrivateProfileString("Editor", "Scale", "1.000000", k->iniPath.Get());
    EXPECT_EQ(k->loadConfig(), 0);
    EXPECT_FLOAT_EQ(k->editorScale, 1.f);
    EXPECT_EQ(g.WindowWidth(), 2108);
    ASSERT_FALSE(platform.resizes.empty());
    EXPECT_EQ(platform.resizes.back(), std::make_pair(2108, 1200));
}

}  // namespace
