/*
 * Presses the front panel's buttons and checks what gets selected, what the six digits and three
 * dots show, and what the host and editor are told. A recording subclass of the plug-in stands
 * between the tests and the real object: its press() runs the button handler and then refills the
 * display, because later presses can depend on the digits shown. Tables of button scripts cover
 * selection and value steps, while single tests cover resets, sequence recording, chord memory and
 * the engine lock. The fixture gives each test a new instance in its own scratch home, already
 * reset once.
 */
#include <array>
#include <atomic>
#include <chrono>
#include <memory>
#include <ostream>
#include <thread>
#include <vector>

#include "play_fixture.h"

namespace {

using Digits = std::array<int, 6>;
using Dots = std::array<bool, 3>;

// Short names so that the digit tables below line up as six places.
constexpr int B = PanelGlyph::Blank;
constexpr int P = PanelGlyph::Placeholder;

// Records what the panel tells the host, the editor and the idle redraw.
class PanelKestrel : public play::TestKestrel {
public:
    // Does nothing but count. press() compares the count before and after to see whether the
    // button asked for a redraw.
    void OnIdle() override { ++idleCalls; }
    // Kept in a list and not passed on, so the tests can check the order and number of edits.
    void InformHostOfParamChange(int paramIdx, double normalized) override
    {
        hostEdits.emplace_back(paramIdx, normalized);
    }
    void SendParameterValueFromDelegate(int paramIdx, double value, bool normalized) override
    {
        // Plain values are left out, so the counts checked later are of normalised values only.
        if (normalized) editorValues.emplace_back(paramIdx, value);
    }

    // A press as the editor makes it, followed by the redraw that refills the display.
    void press(int button)
    {
        // Compared before and after, so a press counts once even if it causes several idle calls.
        const int before = idleCalls;
        onButtonPressed(button);
        if (idleCalls > before) ++pressesRedrawn;
        // Bank hold works on the digits last shown, and digits() and dots() read the same stored
        // display, so a press without this refill would leave both stale.
        getDisplay();
    }
    // Places 0 and 1 show the program's bank and number, 2 and 3 the parameter's group and number,
    // 4 and 5 its value. In program mode place 3 shows the play mode instead. The copy is taken
    // from the stored display, so getDisplay() must have run since the last change.
    Digits digits() const
    {
        Digits d;
        for (int i = 0; i < 6; ++i) d[static_cast<size_t>(i)] = panelDisplay.digit[i];
        return d;
    }
    // Dot 0 marks a held bank. Dot 1 marks a held group in parameter mode and the second
    // oscillator in program mode. Dot 2 marks a value that differs from the one at selection.
    Dots dots() const { return {panelDisplay.dot[0], panelDisplay.dot[1], panelDisplay.dot[2]}; }
    double plain(int paramIdx) const { return GetParam(paramIdx)->Value(); }

    int idleCalls = 0;
    int pressesRedrawn = 0;  // presses after which the displays were marked for redrawing
    std::vector<std::pair<int, double>> hostEdits;
    std::vector<std::pair<int, double>> editorValues;
};

class PanelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        k = std::make_unique<PanelKestrel>();
        // Gives the engine its first reset, which tests of a reset at a new rate build on.
        k->prepare();
    }
    void TearDown() override { k.reset(); }

    // A sequence of one step per note.
    void setSequence(std::initializer_list<int> notes)
    {
        // Filled directly, without going through recording, so playMode and the step index stay as
        // they are.
        k->sequence.clear();
        for (const int n : notes) k->sequence.push_back(SeqStep{{SeqNote{n, 100}}, false});
    }

    // Declared before the instance, so the scratch folders are in place before it is made and
    // outlive it.
    play::ScratchHome home;
    std::unique_ptr<PanelKestrel> k;
};

constexpr int kDigit1 = kButtonDigit1 - 1;  // kDigit1 + d is digit key d
constexpr int kBankHold = kButtonBankHold;
constexpr int kProgParam = kButtonProgParam;

// The program is an index from 0, while the panel counts from 1: bank 2, number 5 is (2 - 1) * 8 +
// (5 - 1) = 12. The parameter is an index too, and 5 is the one selected at the start.
struct ScriptCase {
    const char* name;
    std::vector<int> buttons;
    int program;
    int parameter;
    bool parameterMode;
    bool pending;
    Digits digits;
    Dots dots;
};

void PrintTo(const ScriptCase& c, std::ostream* os)
{
    *os << c.name;
}

class PanelScript : public PanelTest, public ::testing::WithParamInterface<ScriptCase> {};

// Each script starts on a fresh, reset instance (program 1-1, "DCO1 Octave" selected,
// nothing drawn yet); the display is refilled after every press.
TEST_P(PanelScript, SelectsAndShows)
{
    const ScriptCase& c = GetParam();
    // Pressed one at a time with a refill in between, as bank hold takes its bank or group from
    // what the previous press left on the display.
    for (const int button : c.buttons) k->press(button);
    EXPECT_EQ(k->GetCurrentPresetIdx(), c.program);
    EXPECT_EQ(k->currentParameter, c.parameter);
    EXPECT_EQ(k->parameterMode, c.parameterMode);
    EXPECT_EQ(k->firstDigitPending, c.pending);
    EXPECT_EQ(k->digits(), c.digits);
    EXPECT_EQ(k->dots(), c.dots);
    // A redraw is expected even after a press that selects nothing, such as tie/rest outside
    // recording.
    EXPECT_EQ(k->pressesRedrawn, static_cast<int>(c.buttons.size()));
}

constexpr int kPoly = PanelGlyph::Poly;
constexpr int kHold = PanelGlyph::Hold;

// Two traces. Keys 2, 5, bank hold, 7 select 2-5 and then, with bank 2 held, 2-7, which is index
// 14; a further 1 gives 2-1, index 8. In parameter mode 8, 5, 6 first names 8-5, which does not
// exist: the 5 is dropped, the 8 stays pending, and the 6 completes 8-6.
INSTANTIATE_TEST_SUITE_P(
    Buttons, PanelScript,
    ::testing::Values(
        ScriptCase{"bank2_number5", {kDigit1 + 2, kDigit1 + 5}, 12, 5, false, false, {2, 5, B, kPoly, B, B}, {}},
        ScriptCase{"first_digit_alone", {kDigit1 + 3}, 0, 5, false, true, {3, P, B, kPoly, B, B}, {}},
        ScriptCase{"bank_hold_takes_shown_bank",
                   {kDigit1 + 2, kDigit1 + 5, kBankHold, kDigit1 + 7},
                   14,
                   5,
                   false,
                   false,
                   {2, 7, B, kPoly, B, B},
                   {true, false, false}},
        ScriptCase{"bank_hold_each_key_selects",
                   {kDigit1 + 2, kDigit1 + 5, kBankHold, kDigit1 + 7, kDigit1 + 1},
                   8,
                   5,
                   false,
                   false,
                   {2, 1, B, kPoly, B, B},
                   {true, false, false}},
        ScriptCase{"bank_hold_off_again",
                   {kDigit1 + 2, kDigit1 + 5, kBankHold, kBankHold, kDigit1 + 7},
                   12,
                   5,
                   false,
                   true,
                   {7, P, B, kPoly, B, B},
                   {}},
        // Nothing was drawn before the press: the held place is blank.
        ScriptCase{"bank_hold_on_blank_display_selects_nothing",
                   {kBankHold, kDigit1 + 7, kDigit1 + 3},
                   0,
                   5,
                   false,
                   false,
                   {1, 1, B, kPoly, B, B},
                   {true, false, false}},
        // While the digit is pending the display shows it, and bank hold holds it.
        ScriptCase{"bank_hold_on_pending_digit",
                   {kDigit1 + 4, kBankHold, kDigit1 + 2},
                   25,
                   5,
                   false,
                   false,
                   {4, 2, B, kPoly, B, B},
                   {true, false, false}},
        ScriptCase{"down_wraps_to_63", {kButtonDown}, 63, 5, false, false, {8, 8, B, kPoly, B, B}, {}},
        ScriptCase{"up_wraps_to_0", {kButtonDown, kButtonUp}, 0, 5, false, false, {1, 1, B, kPoly, B, B}, {}},
        ScriptCase{
            "param_47_pending", {kProgParam, kDigit1 + 4, kDigit1 + 7}, 0, 5, true, true, {1, 1, 4, P, B, B}, {}},
        ScriptCase{"param_47_then_8_chorus",
                   {kProgParam, kDigit1 + 4, kDigit1 + 7, kDigit1 + 8},
                   0,
                   Param::Chorus,
                   true,
                   false,
                   {1, 1, 4, 8, 0, 0},
                   {}},
        ScriptCase{"param_85_ignored_then_6",
                   {kProgParam, kDigit1 + 8, kDigit1 + 5, kDigit1 + 6},
                   0,
                   Param::SeqClock,
                   true,
                   false,
                   {1, 1, 8, 6, 0, 1},
                   {}},
        ScriptCase{
            "param_mode_shows_selected", {kProgParam}, 0, Param::DCO1Octave, true, false, {1, 1, 1, 1, 0, 2}, {}},
        ScriptCase{"param_group_hold",
                   {kProgParam, kDigit1 + 5, kDigit1 + 1, kBankHold, kDigit1 + 3},
                   0,
                   Param::DEG1BreakPoint,
                   true,
                   false,
                   {1, 1, 5, 3, 3, 1},
                   {false, true, false}},
        ScriptCase{"param_group_hold_invalid_digit",
                   {kProgParam, kDigit1 + 5, kDigit1 + 1, kBankHold, kDigit1 + 8},
                   0,
                   Param::DEG1Attack,
                   true,
                   false,
                   {1, 1, 5, 1, 0, 0},
                   {false, true, false}},
        // A first digit stays pending across the mode switch and is read in the new mode.
        ScriptCase{"pending_digit_into_param_mode",
                   {kDigit1 + 4, kProgParam, kDigit1 + 8},
                   0,
                   Param::Chorus,
                   true,
                   false,
                   {1, 1, 4, 8, 0, 0},
                   {}},
        ScriptCase{"pending_digit_into_program_mode",
                   {kProgParam, kDigit1 + 3, kProgParam, kDigit1 + 2},
                   17,
                   5,
                   false,
                   false,
                   {3, 2, B, kPoly, B, B},
                   {}},
        ScriptCase{"prog_param_ends_bank_hold",
                   {kDigit1 + 2, kDigit1 + 5, kBankHold, kProgParam, kProgParam, kDigit1 + 7},
                   12,
                   5,
                   false,
                   true,
                   {7, P, B, kPoly, B, B},
                   {}},
        ScriptCase{
            "hold_returns_to_program_mode", {kProgParam, kButtonHold}, 0, 5, false, false, {1, 1, B, kHold, B, B}, {}},
        ScriptCase{"tie_rest_outside_recording_does_nothing",
                   {kButtonTieRest, 50, 104},
                   0,
                   5,
                   false,
                   false,
                   {1, 1, B, kPoly, B, B},
                   {}}),
    [](const ::testing::TestParamInfo<ScriptCase>& info) { return info.param.name; });

TEST_F(PanelTest, ResetAtNewRateDropsPendingDigitAndBankHold)
{
    k->press(kDigit1 + 2);
    k->press(kDigit1 + 5);
    k->press(kBankHold);
    k->press(kDigit1 + 2);  // 2-2 under bank hold
    // Bank 2, number 2 is 8 + 1 = 9.
    ASSERT_EQ(k->GetCurrentPresetIdx(), 9);
    k->prepare(48000.0);
    EXPECT_FALSE(k->bankHold);
    EXPECT_EQ(k->firstDigit, -1);
    k->press(kDigit1 + 5);  // a first digit again, not a program of the held bank
    EXPECT_EQ(k->GetCurrentPresetIdx(), 9);
    EXPECT_TRUE(k->firstDigitPending);
    k->press(kDigit1 + 1);
    // 5-1 is 4 * 8 = 32, so the 5 was read as a bank. Under the old bank hold it would have
    // selected 2-5, index 12.
    EXPECT_EQ(k->GetCurrentPresetIdx(), 32);

    // Reset again while a digit is pending: the next digit starts over.
    k->press(kDigit1 + 3);
    k->prepare(44100.0);
    k->press(kDigit1 + 6);
    k->press(kDigit1 + 1);
    // 6-1 is index 40. Had the 3 survived the reset, the 6 would have completed 3-6, index 21.
    EXPECT_EQ(k->GetCurrentPresetIdx(), 40);
}

// Placeholders in the parameter field (a parameter without a panel number) are no group.
TEST_F(PanelTest, GroupHoldOnPlaceholderSelectsNothing)
{
    // Selecting a parameter this way also enters parameter mode, so bank hold would now hold a
    // group and not a bank.
    k->setCurrentParameter(Param::Volume);
    k->getDisplay();
    EXPECT_EQ(k->digits()[2], P);
    EXPECT_EQ(k->digits()[3], P);
    k->press(kBankHold);
    // Each digit key is tried because the placeholder must not form a valid group with any of
    // them.
    for (int d = 1; d <= 8; ++d) k->press(kDigit1 + d);
    EXPECT_EQ(k->currentParameter, Param::Volume);
    EXPECT_EQ(k->GetCurrentPresetIdx(), 0);
}

TEST_F(PanelTest, LeverSelectionEntersParameterModeAndKeepsPendingDigit)
{
    k->press(kDigit1 + 2);
    k->press(kDigit1 + 5);
    k->press(kBankHold);
    k->press(kDigit1 + 8);  // pending is off under bank hold; select 2-8
    k->setCurrentParameter(Param::VCFResonance);
    EXPECT_TRUE(k->parameterMode);
    EXPECT_FALSE(k->bankHold);
    // The value is stored at the moment of selection. Stepping later compares against it to light
    // the third dot.
    EXPECT_EQ(k->valueAtSelection, k->plain(Param::VCFResonance));

    k->setCurrentParameter(Param::MGDelay);
    k->press(kDigit1 + 7);
    // Only the selection moves. The 3 pressed next therefore completes 7-3 and does not begin a
    // new number.
    k->setCurrentParameter(Param::MGVCF);  // the 7 stays pending
    EXPECT_TRUE(k->firstDigitPending);
    k->press(kDigit1 + 3);
    EXPECT_EQ(k->currentParameter, Param::DEG3BreakPoint);

    // An index that names no parameter changes nothing.
    k->setCurrentParameter(-1);
    // Count is one past the last index, so these two calls test both ends of the range.
    k->setCurrentParameter(Param::Count);
    EXPECT_EQ(k->currentParameter, Param::DEG3BreakPoint);
}

TEST(PanelMap, MatchesPanelNumbersAndNamesNothingElse)
{
    // Panel number of each parameter, group and number.
    auto numberOf = [](int p) -> std::pair<int, int> {
        if (p <= 12) return {1, p - 4};
        if (p <= 19) return {2, p - 12};
        if (p <= 22) return {3, p - 19};
        if (p <= 28) return {4, p - 22};
        if (p == 29) return {4, 8};
        if (p <= 35) return {5, p - 29};
        if (p <= 41) return {6, p - 35};
        if (p <= 47) return {7, p - 41};
        if (p <= 51) return {8, p - 47};
        return {8, p - 46};
    };
    int named = 0;
    // Runs past 1 to 8 on both sides, so that numbers outside the panel are asked for as well.
    for (int g = -2; g <= 12; ++g)
        for (int d = -2; d <= 12; ++d) {
            const int p = Kestrel::getPanelParamIdx(g, d);
            if (p < 0) continue;
            ++named;
            EXPECT_GE(p, Param::DCO1Octave);
            EXPECT_LE(p, Param::SeqTranspose);
            // Because the inverse must give back the same pair, no two pairs can share a
            // parameter.
            EXPECT_EQ(numberOf(p), std::make_pair(g, d)) << "parameter " << p;
        }
    // Together with the check above this means that 50 different parameters can be reached.
    EXPECT_EQ(named, 50);
    for (const auto& [g, d] : {std::pair{2, 8},
                               {3, 4},
                               {4, 7},
                               {5, 7},
                               {8, 5},
                               {0, 1},
                               {9, 1},
                               {1, 0},
                               {1, 9},
                               {-1, 3},
                               {P, 1},
                               {PanelGlyph::Hold, 2}})
        EXPECT_EQ(Kestrel::getPanelParamIdx(g, d), -1) << g << "-" << d;
}

struct StepCase {
    const char* name;
    int parameter;
    double start;
    std::vector<int> buttons;
    double expected;
    Digits digits;
    // True when the final value differs from the start value, not when a button was pressed: 98
    // down and up again leaves it off.
    bool changedDot;
};

void PrintTo(const StepCase& c, std::ostream* os)
{
    *os << c.name;
}

class PanelStep : public PanelTest, public ::testing::WithParamInterface<StepCase> {};

TEST_P(PanelStep, StepsWholeUnitsAndClamps)
{
    const StepCase& c = GetParam();
    // The start value must be set before the selection, which stores it for the comparison behind
    // the third dot.
    k->setPlain(c.parameter, c.start);
    k->setCurrentParameter(c.parameter);
    // The two calls above may already have left entries, and the counts below must cover the
    // presses alone.
    k->hostEdits.clear();
    k->editorValues.clear();
    for (const int button : c.buttons) k->press(button);

    const IParam* param = k->GetParam(c.parameter);
    EXPECT_DOUBLE_EQ(param->Value(), c.expected);
    // Stepping never moves the stored value, otherwise the dot would go out after each press.
    EXPECT_DOUBLE_EQ(k->valueAtSelection, c.start);
    EXPECT_EQ(k->digits(), c.digits);
    EXPECT_EQ(k->dots()[2], c.changedDot);

    // Each press tells the host the new normalised value and sends the editor every value.
    ASSERT_EQ(k->hostEdits.size(), c.buttons.size());
    EXPECT_EQ(k->hostEdits.back().first, c.parameter);
    EXPECT_DOUBLE_EQ(k->hostEdits.back().second, param->ToNormalized(c.expected));
    // Each press sends the whole parameter list, so two presses give twice Param::Count entries.
    ASSERT_EQ(k->editorValues.size(), c.buttons.size() * Param::Count);
    for (int i = 0; i < Param::Count; ++i) {
        // Looks at the last block only, which must run through the indices in order and hold the
        // final values.
        const auto& [index, value] = k->editorValues[k->editorValues.size() - Param::Count + i];
        EXPECT_EQ(index, i);
        EXPECT_DOUBLE_EQ(value, k->GetParam(i)->GetNormalized());
    }
}

constexpr int kUp = kButtonUp;
constexpr int kDown = kButtonDown;

// Between units, 1.5 goes up to 2 and down to 1, and 12.4 goes down to 11, not 11.4. Octave 2
// stepped up three times stops at its limit, 3.
INSTANTIATE_TEST_SUITE_P(
    Values, PanelStep,
    ::testing::Values(
        StepCase{"level_at_max_stays", Param::DCO1Level, 31, {kUp}, 31, {1, 1, 1, 7, 3, 1}, false},
        StepCase{"cutoff_98_up", Param::VCFCutoff, 98, {kUp}, 99, {1, 1, 4, 1, 9, 9}, true},
        StepCase{"cutoff_down_and_back", Param::VCFCutoff, 98, {kDown, kUp}, 98, {1, 1, 4, 1, 9, 8}, false},
        StepCase{"cutoff_at_zero_down", Param::VCFCutoff, 0, {kDown}, 0, {1, 1, 4, 1, 0, 0}, false},
        // Unstepped values between units land on whole units.
        StepCase{"waveform_half_up", Param::DCO1Waveform, 1.5, {kUp}, 2, {1, 1, 1, 2, 0, 2}, true},
        StepCase{"waveform_half_down", Param::DCO1Waveform, 1.5, {kDown}, 1, {1, 1, 1, 2, 0, 1}, true},
        StepCase{"level_between_units_down", Param::DCO1Level, 12.4, {kDown}, 11, {1, 1, 1, 7, 1, 1}, true},
        StepCase{"octave_up", Param::DCO1Octave, 2, {kUp}, 3, {1, 1, 1, 1, 0, 3}, true},
        StepCase{"octave_clamps", Param::DCO1Octave, 2, {kUp, kUp, kUp}, 3, {1, 1, 1, 1, 0, 3}, true},
        StepCase{"interval_down_at_min", Param::DCO2Interval, 0, {kDown}, 0, {1, 1, 3, 1, 0, 0}, false},
        StepCase{"interval_up_twice", Param::DCO2Interval, 10, {kUp, kUp}, 12, {1, 1, 3, 1, 1, 2}, true}),
    [](const ::testing::TestParamInfo<StepCase>& info) { return info.param.name; });

TEST_F(PanelTest, StepRunsTheDispatch)
{
    ASSERT_FALSE(k->dco2On);
    k->setCurrentParameter(Param::DCOMode);
    k->press(kUp);
    EXPECT_DOUBLE_EQ(k->plain(Param::DCOMode), 2);
    // A step from the panel has to do more than store the number: the engine state that follows
    // from the parameter must change with it.
    EXPECT_TRUE(k->dco2On);

    // Entering parameter mode takes the value at that moment.
    k->press(kProgParam);
    k->setPlain(Param::DCOMode, 1);
    k->press(kProgParam);
    k->getDisplay();
    EXPECT_FALSE(k->dots()[2]);
    EXPECT_DOUBLE_EQ(k->valueAtSelection, 1);
}

TEST_F(PanelTest, SecondOscillatorOffBlanksItsValues)
{
    for (const int dcoMode : {1, 2}) {
        k->setPlain(Param::DCOMode, dcoMode);
        for (int p = Param::DCO1Octave; p <= Param::SeqTranspose; ++p) {
            k->setCurrentParameter(p);
            const PanelDisplay* display = k->getDisplay();
            // The two index ranges that belong to the second oscillator: its own settings and its
            // envelope.
            const bool silent = (p >= Param::DCO2Octave && p <= Param::DCO2Level) ||
                                (p >= Param::DEG2Attack && p <= Param::DEG2Release);
            const int v = static_cast<int>(std::round(k->plain(p)));
            // Only places 4 and 5 are compared, so the zeros in places 2 and 3 are mere fillers. A
            // value of 31 is split into 3 and 1.
            const Digits shown = dcoMode == 1 && silent ? Digits{1, 1, 0, 0, B, B} : Digits{1, 1, 0, 0, v / 10, v % 10};
            EXPECT_EQ(display->digit[4], shown[4]) << "parameter " << p << " DCO Mode " << dcoMode;
            EXPECT_EQ(display->digit[5], shown[5]) << "parameter " << p << " DCO Mode " << dcoMode;
            EXPECT_FALSE(display->dot[0]);
            // The parameter has only just been selected, so its value cannot differ from the
            // stored one.
            EXPECT_FALSE(display->dot[2]);
        }
    }
    // Program mode shows the second oscillator's state in the second dot.
    k->press(kProgParam);
    EXPECT_EQ(k->dots(), (Dots{false, true, false}));
    k->setPlain(Param::DCOMode, 1);
    k->getDisplay();
    EXPECT_EQ(k->dots(), (Dots{false, false, false}));
}

TEST_F(PanelTest, DigitsAreGreenWithoutLegacyMode)
{
    EXPECT_FALSE(k->getDisplay()->green);
    // The next check calls getDisplay() itself, as the colour is worked out when the display is
    // refilled.
    k->setPlain(Param::LegacyMode, 0);
    EXPECT_TRUE(k->getDisplay()->green);
}

TEST_F(PanelTest, RecordingShowsTheStepNumber)
{
    setSequence({60});
    // Recording has to be enabled first. Without it the same button would start playback.
    k->enableSeqRec(true);
    k->press(kButtonSeq);
    ASSERT_EQ(k->playMode, 2);
    k->press(kDigit1 + 3);  // ignored while recording
    k->press(kDigit1 + 2);
    // Had the digits been read, 3-2 would have selected index 17.
    ASSERT_EQ(k->GetCurrentPresetIdx(), 0);

    struct {
        int stepIndex;
        Digits digits;
    } const cases[] = {
        {0, {1, 1, 5, 0, 0, 1}}, {11, {1, 1, 5, 0, 1, 2}}, {998, {1, 1, 5, 9, 9, 9}}, {999, {1, 1, 5, P, 0, 0}}};
    for (const auto& c : cases) {
        // The index counts from 0 and the display from 1, in three places: 11 shows 012 and 998
        // shows 999. Index 999 is step 1000, whose ten hundreds do not fit one digit, so a
        // placeholder stands before the two zeros.
        k->seqStepIndex = c.stepIndex;
        k->getDisplay();
        EXPECT_EQ(k->digits(), c.digits) << "step index " << c.stepIndex;
        EXPECT_EQ(k->dots(), (Dots{}));
    }
}

TEST_F(PanelTest, RecordingButtons)
{
    setSequence({60, 62});
    // Chord mode, so that the mode saved on entering recording can be told apart from the default
    // 0.
    k->setPlain(Param::Mode, 1);
    k->enableSeqRec(true);
    k->press(kButtonSeq);  // begins recording: the sequence is emptied
    ASSERT_EQ(k->playMode, 2);
    EXPECT_EQ(k->savedPlayMode, 1);
    EXPECT_FALSE(k->sequencePresent);
    // Emptying leaves one step to record into, while sequencePresent says that there is nothing to
    // play yet.
    ASSERT_EQ(k->sequence.size(), 1u);

    k->press(kButtonTieRest);
    k->press(kButtonTieRest);
    // Each tie/rest press adds a step and moves on to it: from one step to three, with the index
    // at 2.
    EXPECT_EQ(k->sequence.size(), 3u);
    EXPECT_EQ(k->seqStepIndex, 2);

    // The sequencer button erases a step instead of stopping; the other buttons do nothing.
    k->press(kButtonSeq);
    EXPECT_EQ(k->sequence.size(), 2u);
    EXPECT_EQ(k->playMode, 2);
    // None of these may act now. A change of mode here would lose the recording or the saved mode.
    for (const int button : {int{kButtonPoly}, int{kButtonChord}, int{kButtonHold}, kProgParam, kBankHold, kUp, kDown})
        k->press(button);
    EXPECT_EQ(k->playMode, 2);
    EXPECT_FALSE(k->hold);
    EXPECT_FALSE(k->parameterMode);
    EXPECT_FALSE(k->bankHold);
    EXPECT_DOUBLE_EQ(k->plain(Param::Mode), 1);
    EXPECT_EQ(k->GetCurrentPresetIdx(), 0);

    k->enableSeqRec(false);
    // Disabling recording also ends the one in progress and brings back the saved Chord mode.
    EXPECT_EQ(k->playMode, 1);

    // With recording disabled, a recording entered otherwise cannot be erased from the panel.
    k->playMode = 2;
    const size_t steps = k->sequence.size();
    k->press(kButtonSeq);
    EXPECT_EQ(k->sequence.size(), steps);
    EXPECT_EQ(k->playMode, 2);
}

TEST_F(PanelTest, SequencerButtonPlaysInPolyAndRestoresChord)
{
    setSequence({60, 64});
    k->chordMemory = {4, 7};
    k->setPlain(Param::Mode, 1);
    ASSERT_EQ(k->playMode, 1);

    k->press(kButtonSeq);
    EXPECT_TRUE(k->seqRunning);
    EXPECT_TRUE(k->seqWaiting);
    // Playback switches to Poly and keeps Chord in savedPlayMode. In Chord mode each step would
    // have set off the whole memorised chord.
    EXPECT_EQ(k->playMode, 0);
    EXPECT_EQ(k->savedPlayMode, 1);
    k->render(512);
    // Only the first step has sounded by now. In Chord mode 64 and 67 would be gated as well.
    EXPECT_EQ(k->gatedNotes(), std::vector<int>{60});  // one voice: played in Poly

    k->press(kButtonSeq);
    EXPECT_FALSE(k->seqRunning);
    EXPECT_FALSE(k->seqWaiting);
    // The second press stops the sequencer and takes the mode back from savedPlayMode.
    EXPECT_EQ(k->playMode, 1);
    EXPECT_EQ(k->pressesRedrawn, 2);
}

// While nothing runs (waiting for a note, or an empty sequence) a second press saves Poly.
TEST_F(PanelTest, SequencerButtonWhileWaitingSavesPoly)
{
    for (const bool emptySequence : {false, true}) {
        if (emptySequence) {
            k->sequence.clear();
            // With play-on-note off, the empty sequence is the only thing that keeps the sequencer
            // from running in this round.
            k->setPlain(Param::SeqPlayOnNote, 0);
        } else {
            setSequence({60});
            k->setPlain(Param::SeqPlayOnNote, 1);
        }
        // The first round ends in Poly, so Chord is set again to make the saved value change from
        // 1 to 0 once more.
        k->setPlain(Param::Mode, 1);
        k->press(kButtonSeq);
        EXPECT_FALSE(k->seqRunning);
        EXPECT_TRUE(k->seqWaiting);
        EXPECT_EQ(k->playMode, 0);
        EXPECT_EQ(k->savedPlayMode, 1);
        k->press(kButtonSeq);
        EXPECT_TRUE(k->seqWaiting);
        // As nothing is running, the second press counts as another start and not as a stop. It
        // saves the current mode, by now Poly, over the Chord saved before.
        EXPECT_EQ(k->savedPlayMode, 0) << (emptySequence ? "empty sequence" : "play on note");
    }
}

// The sequencer and HOLD buttons change what the render call reads: they wait while a
// block holds the engine.
TEST_F(PanelTest, SequencerAndHoldWaitForTheEngine)
{
    setSequence({60});
    k->setPlain(Param::Mode, 1);
    for (const int button : {int{kButtonSeq}, int{kButtonHold}}) {
        std::atomic<bool> locked{false}, release{false};
        std::thread block([&] {
            // Plays the part of a render block that is holding the engine.
            const std::lock_guard guard(k->engineMutex);
            locked = true;
            while (!release) std::this_thread::yield();
        });
        while (!locked) std::this_thread::yield();
        std::atomic<bool> pressed{false};
        std::thread panel([&] {
            k->onButtonPressed(button);
            pressed = true;
        });
        // Time enough for the press to finish if it did not wait for the lock. A slow thread can
        // only make the checks pass, not fail.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        bool& changed = button == kButtonSeq ? k->seqWaiting : k->hold;
        EXPECT_FALSE(pressed) << "button " << button;
        EXPECT_FALSE(changed) << "button " << button;
        // The HOLD round starts in Poly, because the sequencer press of the first round had
        // switched the mode to 0.
        EXPECT_EQ(k->playMode, button == kButtonSeq ? 1 : 0);
        release = true;
        block.join();
        // Joining makes the panel thread's writes visible here before they are read.
        panel.join();
        EXPECT_TRUE(pressed);
        EXPECT_TRUE(changed) << "button " << button;
    }
}

TEST_F(PanelTest, ChordWithHoldMemorisesAndReleases)
{
    k->press(kButtonHold);
    ASSERT_TRUE(k->hold);
    EXPECT_EQ(k->digits()[3], kHold);
    for (const int note : {64, 60, 67}) k->setNoteOn(note, 100);
    for (const int note : {64, 60, 67}) k->setNoteOff(note);
    // The keys are up but hold keeps the gates open, so the chord has to be taken from the gated
    // voices and not from the pressed keys.
    ASSERT_EQ(k->gatedNotes().size(), 3u);  // sustained

    k->press(kProgParam);
    // With hold on this press does three things: it memorises the sounding notes, lifts the hold
    // and enters Chord mode. Memorising must come first, since lifting the hold closes the gates
    // it reads. 60, 64 and 67 give {4, 7}.
    k->press(kButtonChord);
    EXPECT_FALSE(k->parameterMode);
    EXPECT_EQ(k->chordMemory, (std::vector<int>{4, 7}));
    EXPECT_FALSE(k->hold);
    EXPECT_TRUE(k->gatedNotes().empty());
    EXPECT_EQ(k->playMode, 1);
    EXPECT_EQ(k->savedPlayMode, 1);
    EXPECT_DOUBLE_EQ(k->plain(Param::Mode), 1);
    EXPECT_EQ(k->digits()[3], PanelGlyph::Chord);

    // Key 62 now plays the chord.
    k->setNoteOn(62, 100);
    EXPECT_EQ(k->gatedNotes().size(), 3u);
    k->setNoteOff(62);

    k->press(kButtonPoly);
    EXPECT_EQ(k->playMode, 0);
    EXPECT_DOUBLE_EQ(k->plain(Param::Mode), 0);
    // Leaving Chord mode keeps the memory, so the same chord is there on return.
    EXPECT_EQ(k->chordMemory, (std::vector<int>{4, 7}));
    EXPECT_EQ(k->digits()[3], kPoly);
}

TEST_F(PanelTest, ChordWithoutHoldKeepsTheChordMemory)
{
    k->chordMemory = {3, 7};
    k->savedPlayMode = 0;
    k->hostEdits.clear();
    k->press(kButtonChord);
    EXPECT_EQ(k->chordMemory, (std::vector<int>{3, 7}));
    EXPECT_EQ(k->playMode, 1);
    // Set to 0 beforehand, so this shows that without hold the button changes the play mode but
    // leaves the saved one alone.
    EXPECT_EQ(k->savedPlayMode, 0);
    ASSERT_FALSE(k->hostEdits.empty());
    // The host gets the normalised value, which for Mode 1 is 1.0.
    EXPECT_EQ(k->hostEdits.back(), (std::pair<int, double>{Param::Mode, 1.0}));
    k->press(kButtonHold);
    // HOLD toggles, so the second press undoes the first.
    k->press(kButtonHold);
    EXPECT_FALSE(k->hold);
}

}  // namespace
