/*
 * Turns presses of the panel's buttons into changes of play mode, program or parameter, and turns
 * the resulting state into six digits and three dots. A press is first offered to the recording,
 * sequencer and hold logic under the engine mutex; what that does not take is handled after the
 * mutex is released. Two-digit entry is shared state between presses: the first digit waits until
 * a second completes a program or parameter number. The display buffer is also an input, because
 * switching bank hold on reads the bank or group back from the digits last shown.
 */
#include <cmath>

#include "kestrel.h"

namespace {

constexpr int kPrograms = 64;
constexpr int kProgramsPerBank = 8;
constexpr int kBanks = kPrograms / kProgramsPerBank;
constexpr int kGroups = 8;
constexpr int kDigits = 8;

constexpr int kPlayModePoly = 0;
constexpr int kPlayModeChord = 1;
constexpr int kPlayModeRecord = 2;

// The parameter field shows this group while recording.
constexpr int kRecordingGroup = 5;

// Parameter of each panel number, by group and second digit (1 to 8); -1 where none.
constexpr int kPanelParams[kGroups][kDigits] = {
    {Param::DCO1Octave, Param::DCO1Waveform, Param::DCO1Feet16, Param::DCO1Feet8, Param::DCO1Feet4, Param::DCO1Feet2,
     Param::DCO1Level, Param::DCOMode},
    {Param::DCO2Octave, Param::DCO2Waveform, Param::DCO2Feet16, Param::DCO2Feet8, Param::DCO2Feet4, Param::DCO2Feet2,
     Param::DCO2Level, -1},
    {Param::DCO2Interval, Param::DCO2Detune, Param::NoiseLevel, -1, -1, -1, -1, -1},
    {Param::VCFCutoff, Param::VCFResonance, Param::VCFKbdTrack, Param::VCFEGPolarity, Param::VCFEGIntensity,
     Param::VCFTrigger, -1, Param::Chorus},
    {Param::DEG1Attack, Param::DEG1Decay, Param::DEG1BreakPoint, Param::DEG1Slope, Param::DEG1Sustain,
     Param::DEG1Release, -1, -1},
    {Param::DEG2Attack, Param::DEG2Decay, Param::DEG2BreakPoint, Param::DEG2Slope, Param::DEG2Sustain,
     Param::DEG2Release, -1, -1},
    {Param::DEG3Attack, Param::DEG3Decay, Param::DEG3BreakPoint, Param::DEG3Slope, Param::DEG3Sustain,
     Param::DEG3Release, -1, -1},
    {Param::MGFrequency, Param::MGDelay, Param::MGDCO, Param::MGVCF, -1, Param::SeqClock, Param::SeqPlayOnNote,
     Param::SeqTranspose},
};

// Both numbers count from 1; the default of -1 stands for a parameter without a place on the
// panel.
struct PanelNumber {
    int group = -1, digit = -1;
    bool valid() const { return group > 0; }
};

// Searches the table for the inverse of getPanelParamIdx: VCFKbdTrack, third in the fourth row,
// gives group 4, digit 3.
PanelNumber panelNumberOf(int paramIdx)
{
    for (int g = 0; g < kGroups; ++g)
        for (int d = 0; d < kDigits; ++d)
            if (kPanelParams[g][d] == paramIdx) return {g + 1, d + 1};
    return {};
}

// Settings of the second oscillator and of DEG2, which make no sound while DCO2 is off.
bool silentWithoutDco2(int paramIdx)
{
    // Both tests are ranges, so they depend on the order of Param: a parameter inserted between
    // the ends would count as silent too.
    return (paramIdx >= Param::DCO2Octave && paramIdx <= Param::DCO2Level) ||
           (paramIdx >= Param::DEG2Attack && paramIdx <= Param::DEG2Release);
}

}  // namespace

// Gives -1 both for numbers outside 1 to 8 and for empty places in the table, so callers can pass
// an unchecked first digit.
int Kestrel::getPanelParamIdx(int group, int digit)
{
    if (group < 1 || group > kGroups || digit < 1 || digit > kDigits) return -1;
    return kPanelParams[group - 1][digit - 1];
}

// An unknown index changes nothing. Otherwise the present value becomes the reference against
// which the display shows a change.
void Kestrel::setCurrentParameter(int paramIndex)
{
    const IParam* param = GetParam(paramIndex);
    if (!param) return;
    currentParameter = paramIndex;
    valueAtSelection = param->Value();
    parameterMode = true;
    bankHold = false;
}

void Kestrel::setBankHold(bool on)
{
    bankHold = on;
    // The bank or group on show; a blank or glyph there selects nothing later on.
    if (on) firstDigit = panelDisplay.digit[parameterMode ? 2 : 0];
}

// Works in two stages. The first runs under the engine mutex and clears `handled` if the press is
// not its own; the second then deals with modes, programs, parameters and digits.
void Kestrel::onButtonPressed(int button)
{
    bool handled = true;
    std::vector<SeqStep> replacedSequence;  // freed after the engine mutex
    {
        const EngineLock lock(*this);
        // While recording, `handled` stays true for the other buttons as well, so they have no
        // effect on programs or parameters.
        if (playMode == kPlayModeRecord) {
            if (button == kButtonTieRest)
                seqRecordTieOrRest();
            else if (button == kButtonSeq && seqRecordEnabled)
                seqRecordEraseStep();
        } else if (button == kButtonSeq) {
            // Record enable is tested before the running state, so with both set the press starts
            // a recording.
            if (seqRecordEnabled) {
                sequencePresent = false;
                // The mode has to be saved before the next line overwrites it.
                savedPlayMode = playMode;
                playMode = kPlayModeRecord;
                seqRecordBegin(replacedSequence);
            } else if (seqRunning) {
                seqWaiting = false;
                playMode = savedPlayMode;
                seqRun(false);
            } else {
                // Pressed again while waiting, this saves Poly play over the mode it left.
                seqWaiting = true;
                savedPlayMode = playMode;
                playMode = kPlayModePoly;
                // With playOnNote set the sequencer is not started here, and seqWaiting stays set.
                if (!playOnNote) seqRun(true);
            }
        } else if (button == kButtonHold) {
            parameterMode = false;
            setSustain(!hold);
        } else {
            handled = false;
        }
    }

    if (!handled) {
        IParam* current = GetParam(currentParameter);
        switch (button) {
        case kButtonPoly:
            parameterMode = false;
            SetParameterValue(Param::Mode, 0.0);
            break;
        case kButtonChord:
            parameterMode = false;
            SetParameterValue(Param::Mode, 1.0);
            {
                // The mutex is taken again for this part alone. memorizeChord is called while hold
                // is still on, and the sustain is released after it.
                const EngineLock lock(*this);
                if (hold) {
                    memorizeChord();
                    setSustain(false);
                    playMode = kPlayModeChord;
                    savedPlayMode = kPlayModeChord;
                }
            }
            break;
        case kButtonBankHold: setBankHold(!bankHold); break;
        case kButtonProgParam:
            parameterMode = !parameterMode;
            // Entering parameter mode renews the reference value, so the change dot starts dark.
            if (parameterMode && current) valueAtSelection = current->Value();
            bankHold = false;
            break;
        case kButtonDown:
        case kButtonUp: {
            const int delta = button == kButtonUp ? 1 : -1;
            if (!parameterMode) {
                // Adding kPrograms before the remainder keeps the index from going negative: down
                // from program 0 gives 63, and up from 63 gives 0.
                changePreset((GetCurrentPresetIdx() + delta + kPrograms) % kPrograms);
            } else if (current) {
                // Whole units even where the step is finer; Set moves a stepped
                // parameter onto its step and clamps.
                current->Set(std::round(current->Value() + delta));
                // The value is read back after Set, so the host receives the clamped and stepped
                // one rather than the requested one.
                InformHostOfParamChange(currentParameter, current->ToNormalized(current->Value()));
                OnParamChange(currentParameter);
                sendValuesToEditor();
            }
            break;
        }
        default:
            if (button >= kButtonDigit1 && button <= kButtonDigit8) {
                const int d = button - kButtonDigit1 + 1;
                // With bank hold on, this branch is skipped: each digit then counts as a second
                // digit and combines with the held first one.
                if (!firstDigitPending && !bankHold) {
                    firstDigit = d;
                    firstDigitPending = true;
                } else if (!parameterMode) {
                    firstDigitPending = false;
                    // The range test matters because a held digit can be a glyph copied from the
                    // display. Bank 3 with digit 5 selects index 2 * 8 + 5 - 1 = 20.
                    if (firstDigit >= 1 && firstDigit <= kBanks)
                        changePreset((firstDigit - 1) * kProgramsPerBank + d - 1);
                } else {
                    // A pair without a parameter leaves the first digit pending.
                    const int paramIdx = getPanelParamIdx(firstDigit, d);
                    if (paramIdx >= 0) {
                        currentParameter = paramIdx;
                        valueAtSelection = GetParam(paramIdx)->Value();
                        firstDigitPending = false;
                    }
                }
            }
            break;
        }
    }

    OnIdle();
}

void Kestrel::displayCurrentParam()
{
    const PanelNumber number = panelNumberOf(currentParameter);
    panelDisplay.digit[2] = number.valid() ? number.group : PanelGlyph::Placeholder;
    panelDisplay.digit[3] = number.valid() ? number.digit : PanelGlyph::Placeholder;
}

void Kestrel::displayCurrentValue()
{
    PanelDisplay& display = panelDisplay;
    display.dot[0] = false;
    display.dot[1] = bankHold;
    display.dot[2] = false;
    const IParam* param = GetParam(currentParameter);
    // A parameter of the switched-off oscillator shows a blank value and no change dot, although
    // up and down still alter it.
    if (!param || (!dco2On && silentWithoutDco2(currentParameter))) {
        display.digit[4] = display.digit[5] = PanelGlyph::Blank;
        return;
    }
    const double value = param->Value();
    // Rounded for display only: 27.6 shows as 2 and 8.
    const int v = static_cast<int>(std::round(value));
    display.digit[4] = v / 10;
    display.digit[5] = v % 10;
    // Compares the unrounded values, so a change too small to alter the digits still lights the
    // dot.
    display.dot[2] = value != valueAtSelection;
}

// Rebuilds the picture on each call and returns the member itself, so the next call overwrites
// what the pointer shows. Recording takes precedence over parameter mode, and a pending first
// digit over the normal fields.
const PanelDisplay* Kestrel::getDisplay()
{
    PanelDisplay& display = panelDisplay;
    const int program = GetCurrentPresetIdx();
    // The inverse of the digit entry: program 20 shows as bank 3, number 5.
    const int bank = program / kProgramsPerBank + 1;
    const int number = program % kProgramsPerBank + 1;
    // Cleared first because the recording and pending-digit branches set no dots.
    for (bool& dot : display.dot) dot = false;

    if (playMode == kPlayModeRecord) {
        // The index counts from 0 and the panel from 1: index 126 shows as 1, 2, 7.
        const int step = seqStepIndex + 1;
        const int digits[6] = {bank, number, kRecordingGroup, step / 100, (step / 10) % 10, step % 10};
        for (int i = 0; i < 6; ++i) display.digit[i] = digits[i];
    } else if (!parameterMode) {
        display.digit[0] = firstDigitPending ? firstDigit : bank;
        display.digit[1] = firstDigitPending ? PanelGlyph::Placeholder : number;
        display.digit[2] = PanelGlyph::Blank;
        // Hold hides the play mode: the chord glyph appears only when hold is off.
        display.digit[3] = hold ? PanelGlyph::Hold : playMode == kPlayModeChord ? PanelGlyph::Chord : PanelGlyph::Poly;
        display.digit[4] = display.digit[5] = PanelGlyph::Blank;
        display.dot[0] = bankHold;
        display.dot[1] = dco2On;
    } else if (firstDigitPending) {
        const int digits[6] = {bank, number, firstDigit, PanelGlyph::Placeholder, PanelGlyph::Blank, PanelGlyph::Blank};
        for (int i = 0; i < 6; ++i) display.digit[i] = digits[i];
    } else {
        display.digit[0] = bank;
        display.digit[1] = number;
        displayCurrentParam();
        displayCurrentValue();
    }
    display.green = !legacyMode;
    return &display;
}
