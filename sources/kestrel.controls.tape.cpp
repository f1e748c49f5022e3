// The tape-load dialog: the decoder's settings, then a recording to import.

#include <cstdio>
#include <cstdlib>
#include <string>

#include "kestrel.controls.h"
#include "kestrel.h"
#include "tapereader.h"

// Shows the tape-import settings, lets the user edit them, and loads a WAV recording with them.
// The values live in TapeReader::parameters, not in the dialog, so each edit takes effect at once
// and outlasts the dialog. A click is matched against the rectangles in OnMouseDown; a field opens
// a text entry whose result arrives in OnTextEntryCompletion, and OK leads to runCommand. OnInit
// must have set plugin before that, and command decides between bank and sequence.
IColor dlgBackCol(255, 64, 64, 64);

namespace {

// Tells OnTextEntryCompletion which field the entry was opened for; kNoField matches the initial
// value of editedField.
enum Field { kNoField = 0, kHighpassField = 1, kLowpassField = 2, kThresholdField = 3 };

// Turns coordinates counted from the dialog's corner into panel coordinates: with x = 100, a left
// edge of 272 lands at 372.
IRECT relative(float x, float y, float l, float t, float r, float b)
{
    return IRECT(x + l, y + t, x + r, y + b);
}

// Taking the array by reference keeps its size of 320 known to sizeof; a plain pointer would lose
// it. Returns the number of characters, and 1234.6 is shown as "1235".
int formatValue(char (&text)[320], double value)
{
    return std::snprintf(text, sizeof text, "%.0f", value);
}

}  // namespace

// Lays out three rows 80 units apart in a box of 512 by 400, with the two buttons beneath. Draw
// and OnMouseDown use the same rectangles, so what is seen and what reacts to a click move
// together.
IQFTapeLoadDialog::IQFTapeLoadDialog(float x, float y)
    : IControl(IRECT(x, y, x + 512, y + 400))
    , originX(static_cast<int>(x))
    , originY(static_cast<int>(y))
    , labelText(32.f, COLOR_BLACK, kPanelFont, EAlign::Near, EVAlign::Middle)
    , valueText(32.f, COLOR_BLACK, kPanelFont, EAlign::Center, EVAlign::Middle)
    , highpassLabel(relative(x, y, 50, 56, 210, 84))
    , highpassSwitch(relative(x, y, 220, 56, 252, 88))
    , highpassField(relative(x, y, 272, 48, 416, 96))
    , highpassUnit(relative(x, y, 422, 56, 470, 84))
    , lowpassLabel(relative(x, y, 50, 136, 210, 164))
    , lowpassSwitch(relative(x, y, 220, 136, 252, 168))
    , lowpassField(relative(x, y, 272, 128, 416, 176))
    , lowpassUnit(relative(x, y, 422, 136, 470, 164))
    , thresholdLabel(relative(x, y, 50, 216, 210, 244))
    , thresholdField(relative(x, y, 272, 208, 416, 256))
    , thresholdUnit(relative(x, y, 422, 216, 470, 244))
    , okButton(relative(x, y, 48, 320, 240, 368))
    , cancelButton(relative(x, y, 272, 320, 464, 368))
{
    SetText(labelText);
}

void IQFTapeLoadDialog::OnInit()
{
    plugin = static_cast<Kestrel*>(GetDelegate());
    // The target covers the whole window, so while the dialog is shown it also takes the clicks
    // beside it and the controls below stay out of reach.
    SetTargetRECT(IRECT(0, 0, static_cast<float>(GetUI()->Width()), static_cast<float>(GetUI()->Height())));
}

// Refreshes hpText from the current setting and returns the length of that text, not the
// frequency. The two methods below follow the same pattern.
int IQFTapeLoadDialog::getHPFrequency()
{
    return formatValue(hpText, TapeReader::parameters.highpassFrequency);
}

int IQFTapeLoadDialog::getLPFrequency()
{
    return formatValue(lpText, TapeReader::parameters.lowpassFrequency);
}

int IQFTapeLoadDialog::getThreshold()
{
    return formatValue(thresholdText, TapeReader::parameters.threshold);
}

void IQFTapeLoadDialog::Draw(IGraphics& g)
{
    const TapeReader::Parameters& p = TapeReader::parameters;
    g.FillRect(dlgBackCol, GetRECT());
    g.DrawRect(COLOR_WHITE, GetRECT(), nullptr, 1.f);
    const bool highpass = p.highpassEnabled, lowpass = p.lowpassEnabled;

    // A label, then (while shown) the white field with its value and the unit.
    auto row = [&](const char* label, const IRECT& labelRect, bool shown, const char* value, const IRECT& field,
                   const char* unit, const IRECT& unitRect) {
        g.DrawText(labelText, label, labelRect);
        if (!shown) return;
        g.FillRect(COLOR_WHITE, field);
        g.DrawText(valueText, value, field);
        g.DrawText(labelText, unit, unitRect);
    };
    // The text is formatted anew at each drawing, so the field shows the stored setting. A filter
    // that is off shows only its label and its grey lamp.
    if (highpass) getHPFrequency();
    row("HIGHPASS", highpassLabel, highpass, hpText, highpassField, "Hz", highpassUnit);
    if (lowpass) getLPFrequency();
    row("LOWPASS", lowpassLabel, lowpass, lpText, lowpassField, "Hz", lowpassUnit);
    getThreshold();
    row("THRESHOLD", thresholdLabel, true, thresholdText, thresholdField, "%", thresholdUnit);

    // The lamps sit in the middle of their switch rectangles: 236 is halfway between 220 and 252,
    // 72 between 56 and 88, and a radius of 16 fills the square.
    const float cx = static_cast<float>(originX + 236);
    g.FillCircle(highpass ? COLOR_GREEN : COLOR_GRAY, cx, static_cast<float>(originY + 72), 16.f);
    g.FillCircle(lowpass ? COLOR_GREEN : COLOR_GRAY, cx, static_cast<float>(originY + 152), 16.f);

    g.FillRect(okHovered ? COLOR_WHITE : COLOR_GRAY, okButton);
    g.FillRect(cancelHovered ? COLOR_WHITE : COLOR_GRAY, cancelButton);
    g.DrawText(valueText, "OK", okButton);
    g.DrawText(valueText, "CANCEL", cancelButton);
}

void IQFTapeLoadDialog::OnMouseDown(float x, float y, const IMouseMod&)
{
    TapeReader::Parameters& p = TapeReader::parameters;
    auto openEntry = [&](int field, const IRECT& rect, char(&text)[320], double value) {
        // Set before the entry opens, because the completion handler relies on it to find the
        // setting to change.
        editedField = field;
        formatValue(text, value);
        GetUI()->CreateTextEntry(*this, valueText, rect, text, 0);
    };
    if (okButton.Contains(x, y)) {
        runCommand();
    } else if (cancelButton.Contains(x, y)) {
        // Only closes the dialog; settings already changed stay changed.
        Hide(true);
    } else if (highpassSwitch.Contains(x, y)) {
        p.highpassEnabled = !p.highpassEnabled;
    } else if (lowpassSwitch.Contains(x, y)) {
        p.lowpassEnabled = !p.lowpassEnabled;
    } else if (highpassField.Contains(x, y)) {
        openEntry(kHighpassField, highpassField, hpText, p.highpassFrequency);
    } else if (lowpassField.Contains(x, y)) {
        openEntry(kLowpassField, lowpassField, lpText, p.lowpassFrequency);
    } else if (thresholdField.Contains(x, y)) {
        openEntry(kThresholdField, thresholdField, thresholdText, p.threshold);
    }
    // Asks for a redraw without reporting a parameter change, as the dialog is bound to no
    // parameter.
    SetDirty(false);
}

void IQFTapeLoadDialog::OnTextEntryCompletion(const char* str, int)
{
    // Limits the characters used: a frequency keeps five, so "123456" is read as 12345, and the
    // threshold keeps two.
    const size_t limit = editedField == kThresholdField ? 2 : 5;
    const std::string text = str ? std::string(str).substr(0, limit) : std::string();
    // Empty or non-numeric text gives 0, which then has to pass the same test as any other number.
    const double value = std::strtod(text.c_str(), nullptr);
    // "9e999" reads as infinity: only settings the decoder can use are kept.
    if (TapeReader::isUsableSetting(value)) {
        TapeReader::Parameters& p = TapeReader::parameters;
        if (editedField == kHighpassField) p.highpassFrequency = value;
        if (editedField == kLowpassField) p.lowpassFrequency = value;
        if (editedField == kThresholdField) p.threshold = value;
    }
    // After a rejected value the redraw brings back the old setting, since Draw formats from the
    // parameters and not from the typed text.
    SetDirty(false);
}

void IQFTapeLoadDialog::OnMouseOver(float x, float y, const IMouseMod&)
{
    // Both flags are worked out on each move, so going straight from one button to the other
    // leaves no highlight behind.
    okHovered = okButton.Contains(x, y);
    cancelHovered = cancelButton.Contains(x, y);
    SetDirty(false);
}

void IQFTapeLoadDialog::OnMouseOut()
{
    okHovered = cancelHovered = false;
    SetDirty(false);
}

void IQFTapeLoadDialog::runCommand()
{
    WDL_String fileName;
    // This dialog waits for its answer, unlike the file commands of the option menu, so the code
    // below can use local variables by reference.
    GetUI()->PromptForFile(fileName, plugin->homePath, EFileAction::Open, "wav");
    // Cancelling the file choice closes the tape dialog as well.
    if (fileName.empty()) {
        Hide(true);
        return;
    }
    if (command != File::LoadTapeSequence && command != File::LoadTapeBank) {
        Hide(true);
        return;
    }
    // Wraps both loaders so that the first attempt and the one without the checksum test run the
    // same code on the same file.
    const auto load = [&](DumpChecksum checksum) {
        if (command == File::LoadTapeSequence) return plugin->loadSeqFromTape(fileName.Get(), checksum);
        bool isPoly800II = false;
        return plugin->loadBankFromTape(fileName.Get(), isPoly800II, checksum);
    };
    DumpResult result = load(DumpChecksum::Check);
    if (result.damaged) {
        // No loads nothing and keeps the dialog, for another try with other settings.
        if (GetUI()->ShowMessageBox(result.message, result.caption, kMsgBoxYesNo) != kMsgBoxResultYes) return;
        result = load(DumpChecksum::Skip);
    }
    GetUI()->ShowMessageBox(result.message, result.caption, kMsgBoxOK);
    // After a failed load the dialog stays open, so the filters or the threshold can be changed
    // and the recording tried again.
    if (result) Hide(true);
}
