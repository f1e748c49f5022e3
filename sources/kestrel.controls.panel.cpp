// Panel buttons, the MIDI-learn and record switches, the LED switches and the levers.

#include <algorithm>
#include <cmath>

#include "kestrel.controls.h"
#include "kestrel.h"

namespace {

// Both distances are used in IQFSwitchMidiLearn::OnInit, which widens the switch's drawing area so
// that it also holds the indicator below the button.
constexpr float kLearnSpread = 37.f;
constexpr float kLearnIndicatorDrop = 200.f;
constexpr float kLedInset = 4.f;
constexpr float kLedDrop = 12.f;

Kestrel& kestrelOf(const IControl& control)
{
    // The cast is unchecked, so a control that uses this helper must be attached to an editor
    // whose delegate is a Kestrel.
    return *static_cast<Kestrel*>(control.GetDelegate());
}

IRECT oneFrameAt(float x, float y, const IBitmap& bitmap)
{
    // FW and FH give the size of a single frame, so a bitmap with several frames does not enlarge
    // the control.
    return IRECT::MakeXYWH(x, y, static_cast<float>(bitmap.FW()), static_cast<float>(bitmap.FH()));
}

}  // namespace

IQFUtilityKick::IQFUtilityKick(float x, float y, int buttonTag, const IBitmap& bitmap)
    : IButtonControlBase(oneFrameAt(x, y, bitmap))
    , IBitmapBase(bitmap)
    , tag(buttonTag)
{
    SetParamIdx(buttonTag);
    SetTargetRECT(GetRECT().GetPadded(kHitMargin));
    AttachIControl(this);
}

void IQFUtilityKick::OnMouseDown(float x, float y, const IMouseMod& mod)
{
    IButtonControlBase::OnMouseDown(x, y, mod);
    Kestrel& kestrel = kestrelOf(*this);
    // The question comes before the button takes effect: any answer but Yes returns here, and
    // onButtonPressed is not reached. The value is set back to 0 first, so the button is not left
    // pressed behind the box.
    if (tag == -kButtonSeq && kestrel.seqRecordEnabled && kestrel.sequencePresent) {
        SetValue(0.0);
        SetDirty(false);
        if (GetUI()->ShowMessageBox("Do you want to erase the current sequence?", "Erase Sequence", kMsgBoxYesNo) !=
            kMsgBoxResultYes)
            return;
    }
    // Tags are negated button numbers, which swaps the bounds: the lowest button gives the upper
    // limit. The editor attaches button 90 with tag -90, and it is passed on as 90. A tag outside
    // the range does nothing here.
    if (tag <= -kButtonTieRest && tag >= -kButtonUp) kestrel.onButtonPressed(-tag);
}

void IQFUtilityKick::OnMouseUp(float, float, const IMouseMod&)
{
    SetValue(0.0);
    SetDirty(true);
}

IQFSwitchMidiLearn::IQFSwitchMidiLearn(float x, float y, const IBitmap& bitmap, int tag)
    : IBSwitchControl(x, y, bitmap, tag)
{
}

void IQFSwitchMidiLearn::OnInit()
{
    // The corner is read before mRECT is replaced below, because the button and the indicator are
    // both placed from it.
    const float left = GetRECT().L, top = GetRECT().T;
    buttonRect = oneFrameAt(left, top, mBitmap);
    learnBitmap = GetUI()->LoadBitmap("learn.png", 2);
    indicatorRect = oneFrameAt(left - kLearnSpread, top + kLearnIndicatorDrop, learnBitmap);
    // mRECT has to enclose both the button and the indicator, since both are drawn. With a button
    // 40 wide at x = 100, it runs from 63 to 177.
    mRECT = IRECT(left - kLearnSpread, top, buttonRect.R + kLearnSpread,
                  top + kLearnIndicatorDrop + static_cast<float>(learnBitmap.FH()));
    // Clicks count on the button alone, not on the widened area or the indicator.
    mTargetRECT = buttonRect;
}

void IQFSwitchMidiLearn::Draw(IGraphics& g)
{
    // Frames count from 1. The two bitmaps are ordered differently: the button shows frame 2 when
    // on, while the indicator shows frame 1 in learn mode.
    g.DrawBitmap(mBitmap, buttonRect, GetValue() < 0.5 ? 1 : 2);
    g.DrawBitmap(learnBitmap, indicatorRect, learnMode ? 1 : 2);
}

void IQFSwitchMidiLearn::OnMouseDown(float x, float y, const IMouseMod& mod)
{
    Synth& synth = kestrelOf(*this);
    if (mod.L) {
        // The base class switches the value first, so the value read next is the new state. It
        // starts or ends learning or unlearning, depending on learnMode.
        IBSwitchControl::OnMouseDown(x, y, mod);
        const bool on = GetValue() > 0.0;
        if (learnMode)
            synth.doMidiLearn(on);
        else
            synth.doMidiUnlearn(on);
    } else if (mod.R && GetValue() == 0.0) {
        // The mode changes only while the switch is off, so a learn that is under way cannot turn
        // into an unlearn before it is switched off.
        learnMode = !learnMode;
        SetDirty(false);
    }
}

IQFSeqRecordSwitch::IQFSeqRecordSwitch(float x, float y, const IBitmap& bitmap, int tag)
    : HandOnHover(x, y, bitmap, tag)
{
}

void IQFSeqRecordSwitch::Draw(IGraphics& g)
{
    // The plug-in's flag is the real state and can change without a click, as when OnReset clears
    // it, so it is copied into the control at each redraw.
    IControl::SetValue(kestrelOf(*this).seqRecordEnabled ? 1.0 : 0.0);
    DrawBitmap(g);
}

void IQFSeqRecordSwitch::OnMouseDown(float x, float y, const IMouseMod& mod)
{
    // Two clicks between redraws still switch twice.
    IControl::SetValue(kestrelOf(*this).seqRecordEnabled ? 1.0 : 0.0);
    IControl::OnMouseDown(x, y, mod);
    // This asks for the opposite of the state copied above: with recording off the value is 0 and
    // enableSeqRec gets true. It relies on IControl::OnMouseDown leaving the value alone.
    kestrelOf(*this).enableSeqRec(GetValue() < 0.5);
    SetDirty(true);
}

IQFLEDSwitch::IQFLEDSwitch(const IRECT& bounds, int paramIndex, const IBitmap& led, bool ledRight)
    : HandOnHover(bounds, paramIndex)
    , ledBitmap(led)
{
    const float w = static_cast<float>(led.FW()), h = static_cast<float>(led.FH());
    // With bounds from 100 to 160 and an LED 10 wide, the LED starts at 146 on the right or at 104
    // on the left.
    const float left = ledRight ? bounds.R - kLedInset - w : bounds.L + kLedInset;
    ledRect = IRECT::MakeXYWH(left, bounds.T + kLedDrop, w, h);
}

void IQFLEDSwitch::Draw(IGraphics& g)
{
    g.DrawRect(COLOR_TRANSPARENT, ledRect);
    // The LED follows the parameter rather than the control's own value, and stays dark when the
    // control has no parameter.
    if (const IParam* param = GetParam(); param && param->Value() >= 0.5) g.DrawBitmap(ledBitmap, ledRect, 1);
}

void IQFLEDSwitch::OnMouseDown(float, float, const IMouseMod&)
{
    SetValue(1.0 - GetValue());
    SetDirty(true);
}

IQFParamPanelControl::IQFParamPanelControl(float x, float y, const IBitmap& handle, const IBitmap& track,
                                           int paramIndex)
    : IBSliderControl(x, y, kTrackLength, handle, track, paramIndex, EDirection::Vertical, 1.0)
{
    SetHideCursorOnDrag(false);
    SetText(IText(30.f, IColor(255, 224, 208, 192), kPanelFont, EAlign::Center, EVAlign::Middle));
}

void IQFParamPanelControl::OnMouseDown(float, float, const IMouseMod& mod)
{
    // The slider's own OnMouseDown is not called, so a click selects the parameter without moving
    // the lever to the mouse.
    kestrelOf(*this).setCurrentParameter(GetParamIdx());
    // A later drag of a stepped parameter moves from the value the lever has now.
    beginDrag(mod);
}

void IQFParamPanelControl::Draw(IGraphics& g)
{
    const IRECT& bounds = GetRECT();
    if (!kestrelOf(*this).showParameters && !GetMouseIsOver()) {
        g.FillRect(COLOR_TRANSPARENT, bounds);
        return;
    }
    if (mTrackBitmap.IsValid())
        g.DrawBitmap(mTrackBitmap, bounds.GetCentredInside(static_cast<float>(mTrackBitmap.FW()),
                                                           static_cast<float>(mTrackBitmap.FH())));
    const IParam* param = GetParam();
    if (!param) return;
    // Constraining and clamping keep the handle inside the track even when the stored value is out
    // of range.
    const double n = std::clamp(param->ToNormalized(param->Constrain(param->Value())), 0.0, 1.0);
    const float handleW = static_cast<float>(mBitmap.FW()), handleH = static_cast<float>(mBitmap.FH());
    // Screen y grows downwards, hence 1 - n. With bounds 200 high and a handle 40 high the travel
    // is 160, so n = 0.25 puts the handle 120 below the top.
    const float top = bounds.T + (bounds.H() - handleH) * static_cast<float>(1.0 - n);
    const IRECT handle = IRECT::MakeXYWH(bounds.L, top, handleW, handleH);
    g.DrawBitmap(mBitmap, handle, 1);
    WDL_String text;
    param->GetDisplay(param->Value(), false, text, true);
    g.DrawText(GetText(), text.Get(), handle);
}
