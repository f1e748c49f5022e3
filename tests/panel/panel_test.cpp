// Panel buttons, switches, levers and displays.

#include <filesystem>
#include <string>

#include "fake_master.h"
#include "panel_fixture.h"
#include "kestrel.layout.h"

using namespace editortest;

namespace {

// Each key is probed at its centre and at two points ten units outside its bounds, one to the left
// and one below, so a hit area that shrinks to the drawn key fails here. Whichever control answers
// must carry the negated button number as its tag.
TEST_F(EditorTest, PanelButtonsAnswerToTheirNumbersAlsoInsideTheMargin)
{
    IGraphics& g = openEditor();
    for (const Layout::PanelKey& key : Layout::kPanelKeys) {
        const Layout::Rect r = key.bounds();
        const std::pair<float, float> points[] = {{(r.left + r.right) / 2.f, (r.top + r.bottom) / 2.f},
                                                  {r.left - 10.f, r.top + 2.f},
                                                  {(r.left + r.right) / 2.f, r.bottom + 10.f}};
        for (auto [x, y] : points) {
            auto* hit = dynamic_cast<IQFUtilityKick*>(g.GetMouseControl(x, y));
            // A fatal check, because the next line dereferences hit; it is null both when no
            // control is there and when the control is of another type.
            ASSERT_NE(hit, nullptr) << key.button << " at " << x << "," << y;
            EXPECT_EQ(hit->tag, -key.button);
        }
    }
}

TEST_F(EditorTest, PolyAndChordButtonsSetTheMode)
{
    openEditor();
    auto keys = controlsOf<IQFUtilityKick>();
    auto press = [&](int button) {
        // Tags hold the negated button number, so the search negates the button before comparing.
        for (IQFUtilityKick* key : keys)
            if (key->tag == -button) clickCentre(*key);
    };
    press(kButtonChord);
    EXPECT_EQ(k->GetParam(Param::Mode)->Value(), 1.0);
    press(kButtonPoly);
    EXPECT_EQ(k->GetParam(Param::Mode)->Value(), 0.0);
    for (IQFUtilityKick* key : keys) EXPECT_EQ(key->GetValue(), 0.0) << "released after the click";
}

TEST_F(EditorTest, SequencerButtonAsksBeforeErasingARecordedSequence)
{
    openEditor();
    IQFUtilityKick* seq = nullptr;
    for (IQFUtilityKick* key : controlsOf<IQFUtilityKick>())
        if (key->tag == -kButtonSeq) seq = key;
    ASSERT_NE(seq, nullptr);
    k->enableSeqRec(true);
    k->sequence.assign(3, SeqStep{});
    k->sequencePresent = true;
    // Kept so that each refused erase can be compared with the mode before the press.
    const int mode = k->playMode;

    // A dialog that closes without an answer must count as a refusal, just like No: the three
    // steps and the play mode stay.
    for (EMsgBoxResult answer : {kMsgBoxResultNo, kMsgBoxNoResult}) {
        dialogs.answer = answer;
        dialogs.shown.clear();
        ui->OnMouseDown(seq->GetRECT().MW() * 0.5f, seq->GetRECT().MH() * 0.5f, IMouseMod(true));
        ASSERT_EQ(dialogs.shown.size(), 1u);
        EXPECT_EQ(dialogs.shown[0].text, "Do you want to erase the current sequence?");
        EXPECT_EQ(dialogs.shown[0].caption, "Erase Sequence");
        EXPECT_EQ(dialogs.shown[0].type, kMsgBoxYesNo);
        EXPECT_EQ(k->sequence.size(), 3u);
        EXPECT_EQ(k->playMode, mode);
        // Read before the mouse-up below, so the button has to be back at zero by the end of the
        // press itself and cannot rely on the release.
        EXPECT_EQ(seq->GetValue(), 0.0) << "shown released";
        ui->OnMouseUp(0, 0, IMouseMod(true));
    }
    dialogs.answer = kMsgBoxResultYes;
    clickCentre(*seq);
    EXPECT_EQ(k->playMode, 2) << "recording";
    // The bound allows an empty sequence or a single first step; what must not survive is the old
    // three steps.
    EXPECT_LE(k->sequence.size(), 1u) << "recording begins afresh";

    dialogs.shown.clear();
    // With the flag cleared the press must ask nothing, even though the earlier recording was
    // never explicitly emptied here.
    k->sequencePresent = false;
    clickCentre(*seq);
    EXPECT_TRUE(dialogs.shown.empty()) << "nothing to erase, nothing asked";
}

TEST_F(EditorTest, LearnSwitchArmsLearnOrUnlearnAndItsIndicatorShowsWhich)
{
    openEditor();
    auto* learn = static_cast<IQFSwitchMidiLearn*>(k->midiLearnSwitch);
    // Only the button part takes the mouse, while the indicator sits 200 units below the button's
    // top. That is why the clicks here aim at buttonRect and not at the centre of the whole
    // control.
    EXPECT_EQ(learn->GetTargetRECT(), learn->buttonRect);
    auto clickLearn = [&](IMouseMod mod) { click(learn->buttonRect.MW(), learn->buttonRect.MH(), mod); };
    EXPECT_EQ(learn->indicatorRect.T, learn->buttonRect.T + 200);

    clickLearn(IMouseMod(true));
    EXPECT_TRUE(k->midiLearnActive);
    EXPECT_EQ(learn->GetValue(), 1.0);
    clickLearn(IMouseMod(false, true));  // right click while on: nothing
    EXPECT_TRUE(learn->learnMode);
    clickLearn(IMouseMod(true));
    EXPECT_FALSE(k->midiLearnActive);

    clickLearn(IMouseMod(false, true));  // while off: unlearn mode, nothing armed
    EXPECT_FALSE(learn->learnMode);
    EXPECT_FALSE(k->midiLearnActive);
    EXPECT_FALSE(k->midiUnlearnMode);
    // The same left click that armed learn above now arms unlearn, because the right click while
    // off cleared learnMode.
    clickLearn(IMouseMod(true));
    EXPECT_TRUE(k->midiUnlearnMode);
}

// A learn needs a controller number and then a parameter. Completing it may happen on the audio
// thread, so the switch stays at 1 until OnIdle brings it back to 0 on the main thread.
TEST_F(EditorTest, CompletedLearnResetsTheSwitchAtTheNextIdleTick)
{
    openEditor();
    auto* learn = static_cast<IQFSwitchMidiLearn*>(k->midiLearnSwitch);
    click(learn->buttonRect.MW(), learn->buttonRect.MH());
    k->setMidiLearnCC(7);
    k->setMidiLearnParam(Param::VCFCutoff);  // completes the learn
    EXPECT_EQ(learn->GetValue(), 1.0) << "the audio side touches no control";
    k->OnIdle();
    EXPECT_EQ(learn->GetValue(), 0.0);
}

TEST_F(EditorTest, ProgramChangeRedrawsEveryControl)
{
    // The lambda reads ui when it is called, not when it is defined, so it can stand before
    // openEditor and counts afresh each time.
    const auto dirtyControls = [&] {
        int dirty = 0;
        for (int i = 0; i < ui->NControls(); ++i) dirty += ui->GetControl(i)->IsDirty() ? 1 : 0;
        return dirty;
    };
    openEditor();
    // Opening leaves controls in whatever state they were built in; a clean start makes the count
    // below the work of RestorePreset alone.
    ui->SetAllControlsClean();
    k->RestorePreset(3);
    EXPECT_EQ(dirtyControls(), ui->NControls()) << "selected from the main thread";

    // From MIDI the program changes on the audio thread; the idle tick marks the controls.
    ui->SetAllControlsClean();
    // 0xC0 is a program change on the first channel, and its data byte 5 selects preset index 5
    // without an offset. The message takes effect in the render that follows.
    k->midi(0xC0, 5, 0);
    k->render(64);
    // Fatal, since a count of zero dirty controls would prove nothing if the program had not
    // changed.
    ASSERT_EQ(k->GetCurrentPresetIdx(), 5);
    EXPECT_EQ(dirtyControls(), 0) << "the audio side touches no control";
    k->OnIdle();
    EXPECT_EQ(dirtyControls(), ui->NControls());

    // Without a window nothing is marked.
    ui->SetPlatform(nullptr);
    ui->SetAllControlsClean();
    k->RestorePreset(4);
    EXPECT_EQ(dirtyControls(), 0);
    closeEditor();
    // With the editor closed there is nothing left to count; the call only has to get through
    // without touching a control.
    k->RestorePreset(6);
}

TEST_F(EditorTest, LedSwitchTogglesItsParameter)
{
    openEditor();
    IControl* boost = controlBoundTo(Param::GainBoost);
    const double before = k->GetParam(Param::GainBoost)->Value();
    clickCentre(*boost);
    EXPECT_NE(k->GetParam(Param::GainBoost)->Value(), before);
    // A right click toggles as a left one does, so the second click restores the starting value.
    clickCentre(*boost, IMouseMod(false, true));
    EXPECT_EQ(k->GetParam(Param::GainBoost)->Value(), before);
}

TEST_F(EditorTest, LeverClickSelectsItsParameterWithoutChangingIt)
{
    openEditor();
    for (int p : {Param::VCFCutoff, Param::DCO2Interval, Param::SeqTranspose}) {
        IControl* lever = controlBoundTo(p);
        const double value = k->GetParam(p)->Value();
        // Three units below the top edge is far from the middle of the travel: a lever that jumped
        // to the pointer on a press would change its value and fail the check below.
        click(lever->GetRECT().MW(), lever->GetRECT().T + 3);
        EXPECT_EQ(k->currentParameter, p);
        EXPECT_EQ(k->GetParam(p)->Value(), value) << p;
    }
}

TEST_F(EditorTest, RecordSwitchFollowsAndSwitchesRecording)
{
    openEditor();
    auto* record = controlsOf<IQFSeqRecordSwitch>().at(0);
    clickCentre(*record);
    EXPECT_TRUE(k->seqRecordEnabled);
    clickCentre(*record);
    EXPECT_FALSE(k->seqRecordEnabled);
}

TEST(InfoLine, FormatsChordTempoDivisionAndSteps)
{
    kestreltest::ScratchHome home;
    play::TestKestrel k;
    k.prepare();
    // Two stored entries read as three notes, the extra one being the note they are added to. An
    // empty memory reads as 0 notes, not 1, as checked further down.
    k.chordMemory = {4, 7};
    k.hostSync = true;
    // The tempo is rounded to a whole number, so 127.6 shows as 128.
    k.hostTempo = 127.6;
    k.syncDivision = 9;
    k.sequence.assign(12, SeqStep{});
    EXPECT_EQ(infoLineText(k), "CHORD: 3 NOTES  |  TEMPO: 128 1/4  |  SEQUENCER: 12 STEPS");
    k.hostSync = false;
    k.seqFrequency = 90;
    k.chordMemory.clear();
    k.sequence.clear();
    // Without host sync the tempo comes from seqFrequency and the division label is empty. The
    // space before the label stays, which gives three spaces ahead of the bar instead of two.
    EXPECT_EQ(infoLineText(k), "CHORD: 0 NOTES  |  TEMPO: 90   |  SEQUENCER: 0 STEPS");
    k.hostSync = true;
    k.syncDivision = 99;  // out of range: no label rather than a stray read
    EXPECT_EQ(infoLineText(k), "CHORD: 0 NOTES  |  TEMPO: 128   |  SEQUENCER: 0 STEPS");
}

TEST(NumberDisplay, DigitCodesPickTheirFrames)
{
    // Digits take the frame one past their value and the named glyphs take 11 to 14. Anything
    // else, negative or too large, falls to frame 15; a plain 14 does too, because codes are not
    // frame numbers.
    const struct {
        int code, frame;
    } cases[] = {{0, 1},
                 {9, 10},
                 {PanelGlyph::Placeholder, 11},
                 {PanelGlyph::Poly, 12},
                 {PanelGlyph::Chord, 13},
                 {PanelGlyph::Hold, 14},
                 {-1, 15},
                 {-7, 15},
                 {14, 15},
                 {1000, 15}};
    for (const auto& c : cases) EXPECT_EQ(IQFNumberDisplay::digitFrame(c.code), c.frame) << c.code;
}

TEST_F(EditorTest, ProgramNameShowsThirtyCharactersAndEditsTheWholeName)
{
    IGraphics& g = openEditor();
    GFX_REQUIRE_GL();
    const std::string longName = "Choir of Forty Thieves and One More Bell";  // 40 characters
    k->ModifyCurrentPreset(longName.c_str());
    auto* name = controlsOf<IQFPresetName>().at(0);
    gfxtest::Render render;
    ASSERT_TRUE(gfxtest::RenderGraphics(g, render));
    // The cut falls after "Choir of Forty Thieves and One", and it applies to the displayed copy
    // only.
    EXPECT_EQ(std::string(name->name.Get()), longName.substr(0, 30));

    clickCentre(*name);
    ASSERT_TRUE(g.IsTextEntryOpen());
    // The field must open with all 40 characters; opening it with the shown thirty would shorten
    // the stored name as soon as the entry was confirmed.
    EXPECT_EQ(std::string(g.GetTextEntryString()), longName);
    name->OnTextEntryCompletion("Glass Harp", 0);
    EXPECT_STREQ(k->GetPresetName(k->GetCurrentPresetIdx()), "Glass Harp");
    // A name of 400 characters is stored cut to 255.
    name->OnTextEntryCompletion(std::string(400, 'x').c_str(), 0);
    EXPECT_EQ(std::string(k->GetPresetName(k->GetCurrentPresetIdx())).size(), 255u);
}

TEST_F(EditorTest, LongTextsStayOutOfEachOthersWay)
{
    GFX_REQUIRE_GL();
    IGraphics& g = openEditor();
    gfxtest::Render render;
    ASSERT_TRUE(gfxtest::RenderGraphics(g, render));
    auto* info = controlsOf<IQFInfoDisplay>().at(0);
    auto* name = controlsOf<IQFPresetName>().at(0);

    // Short, the state keeps its place; with the host's clock and a division the line reaches
    // past it, and the state follows the line's end.
    const std::string shortLine = infoLineText(*k);
    EXPECT_EQ(info->seqStateBounds(g, shortLine.c_str()), info->seqStateRect);
    k->hostSync = true;
    k->hostTempo = 120;
    k->syncDivision = 15;
    k->sequence.assign(16, SeqStep{});
    const std::string longLine = infoLineText(*k);
    // Fixes the exact text before it is measured, so a change in the wording fails here and not as
    // a puzzling layout error below.
    ASSERT_EQ(longLine, "CHORD: 0 NOTES  |  TEMPO: 120 1/16  |  SEQUENCER: 16 STEPS");
    IRECT lineBox = info->GetRECT();
    // MeasureText writes the measured extent back into lineBox, so its right edge is then the end
    // of the drawn text.
    g.MeasureText(info->GetText(), longLine.c_str(), lineBox);
    EXPECT_GT(info->seqStateBounds(g, longLine.c_str()).L, lineBox.R);

    // Thirty wide letters are cut to the name's rectangle with an ellipsis; a short name stays whole.
    const std::string wide(30, 'W');
    const std::string shown = IQFPresetName::fitted(g, name->GetText(), wide.c_str(), name->GetRECT().W());
    IRECT box;
    EXPECT_LE(g.MeasureText(name->GetText(), shown.c_str(), box), name->GetRECT().W());
    EXPECT_EQ(shown.substr(0, 10), wide.substr(0, 10));
    // The ellipsis is one character but three bytes in UTF-8, hence the last three bytes of the
    // string.
    EXPECT_EQ(shown.substr(shown.size() - 3), "\u2026");
    EXPECT_EQ(IQFPresetName::fitted(g, name->GetText(), "Solid Bass", name->GetRECT().W()), "Solid Bass");

    // Kept for a look: recording with the host's clock, and the wide name.
    k->enableSeqRec(true);
    k->onButtonPressed(kButtonSeq);
    EXPECT_STREQ(k->getSeqState(), "RECORDING");
    k->ModifyCurrentPreset(wide.c_str());
    ASSERT_TRUE(gfxtest::RenderGraphics(g, render));
    std::filesystem::create_directories(KESTREL_EDITOR_RENDER_DIR);
    EXPECT_TRUE(WritePNG(KESTREL_EDITOR_RENDER_DIR "/long-texts.png", render.rgba, render.w, render.h));
}

// The stand-in tuning master's library, opened before the instance registers with it.
class TunedEditorTest : public EditorTest {
protected:
    // Members are built before SetUp runs, and SetUp creates the instance, so the master already
    // exists when the instance looks for it. TearDown destroys the instance before this member
    // goes.
    mtstest::FakeMaster master;
};

TEST_F(TunedEditorTest, TuneSliderTooltipNamesTheMastersScale)
{
    openEditor();
    IControl* tune = controlBoundTo(Param::Tune);
    IControl* bend = controlBoundTo(Param::Bend);
    // Calls the control directly with no button held. The tooltip text is refreshed by this call,
    // so each change of the master shows only after another hover.
    auto hover = [](IControl* c) { c->OnMouseOver(c->GetRECT().MW(), c->GetRECT().MH(), IMouseMod()); };

    // A scale name alone is not enough; the tooltip stays empty until a master is connected as
    // well.
    master.setScaleName("Werckmeister III");
    hover(tune);
    EXPECT_STREQ(tune->GetTooltip(), "") << "no master connected";

    master.setMaster(true);
    hover(tune);
    EXPECT_STREQ(tune->GetTooltip(), "Micro Tuning: Werckmeister III");
    master.setScaleName("19-EDO");
    EXPECT_STREQ(tune->GetTooltip(), "Micro Tuning: Werckmeister III") << "until the pointer moves again";
    hover(tune);
    EXPECT_STREQ(tune->GetTooltip(), "Micro Tuning: 19-EDO");
    hover(bend);
    EXPECT_STREQ(bend->GetTooltip(), "") << "the other sliders name nothing";

    master.setMaster(false);
    hover(tune);
    EXPECT_STREQ(tune->GetTooltip(), "");
}

TEST_F(EditorTest, VolumeKnobTakesFourHeightsForItsWholeRange)
{
    IGraphics& g = openEditor();
    IControl* knob = controlBoundTo(Param::Volume);
    const float h = knob->GetRECT().H(), s = g.GetDrawScale();
    const float x = knob->GetRECT().MW() * s, y = knob->GetRECT().MH() * s;
    k->GetParam(Param::Volume)->SetNormalized(0.0);
    // Setting the parameter does not move the control, and a drag starts from the control's own
    // value, so both are put to zero.
    knob->SetValueFromDelegate(0.0);
    g.OnMouseDown(x, y, IMouseMod(true));
    // Upward is negative y. Two knob heights, scaled to window units in both the position and the
    // delta, give half the range, so the whole range takes four.
    g.OnMouseDrag(x, y - 2 * h * s, 0, -2 * h * s, IMouseMod(true));
    g.OnMouseUp(x, y - 2 * h * s, IMouseMod(true));
    EXPECT_NEAR(k->GetParam(Param::Volume)->GetNormalized(), 0.5, 0.01);
}

}  // namespace

namespace {

// The text field of the knob and of the Tune slider shows decibels and cents and reads them back.
TEST_F(EditorTest, TypedVolumeAndTuneReadBackWhatTheFieldShows)
{
    IGraphics& g = openEditor();
    // Volume is typed in decibels: -6 gives 10^(-6/20), about 0.501187, and "-oo" gives silence.
    // Tune is typed in cents at 50 to the unit, so 25 gives 0.5 and -50 gives -1.
    const struct {
        int param;
        double start;
        const char* typed;
        double typedValue;
    } cases[] = {
        {Param::Volume, 0.437, "-6", 0.50118723},
        {Param::Volume, 0.8, "-oo", 0.0},
        {Param::Tune, 0.123, "25", 0.5},
        {Param::Tune, -0.3, "-50", -1.0},
    };
    for (const auto& c : cases) {
        k->setPlain(c.param, c.start);
        IControl* control = controlBoundTo(c.param);
        control->SetValueFromDelegate(k->GetParam(c.param)->GetNormalized());
        control->PromptUserInput();  // as a right press does (a slider's after moving to the pointer)
        ASSERT_TRUE(g.IsTextEntryOpen()) << c.param;
        const std::string shown = g.GetTextEntryString();
        g.EndTextEntry(true);  // the text as the field showed it
        // Confirming an untouched field must leave the value as it was. A start of 0.437 is about
        // -7.19 dB, so reading back a rounded text would shift it and fail this near-exact
        // comparison.
        EXPECT_DOUBLE_EQ(k->GetParam(c.param)->Value(), c.start) << shown;
        control->OnTextEntryCompletion(c.typed, 0);
        EXPECT_NEAR(k->GetParam(c.param)->Value(), c.typedValue, 1e-6) << c.typed;
    }
}

}  // namespace
