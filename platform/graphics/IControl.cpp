/*
 * Holds one normalised value per control and moves it between user, host and screen. A user edit
 * stores the value with SetValue, then SetDirty(true) sends it to the delegate and runs the action
 * function. Values from the delegate only mark a redraw, so they are not echoed back. Both
 * directions consult mInGesture: it keeps gesture brackets from nesting and shuts out delegate
 * values until the gesture ends.
 */
#include "IControl.h"

#include <algorithm>
#include <cmath>

#include "IGraphics.h"
#include "IPlugEditorDelegate.h"
#include "IPlugParameter.h"

IControl::IControl(const IRECT& bounds, int paramIdx, IActionFunction actionFunc)
    : mRECT(bounds)
    , mTargetRECT(bounds)
    , mParamIdx(paramIdx)
    , mActionFunc(std::move(actionFunc))
{
}

IControl::~IControl() = default;

void IControl::OnMouseDown(float, float, const IMouseMod& mod)
{
    if (mod.R) PromptUserInput();
}

void IControl::OnMouseUp(float, float, const IMouseMod&) {}

void IControl::OnMouseDrag(float, float, float, float, const IMouseMod&) {}

void IControl::OnMouseDblClick(float x, float y, const IMouseMod& mod)
{
    // A virtual call, so a subclass that overrides only OnMouseDown gets its own press handling
    // here too.
    OnMouseDown(x, y, mod);
}

void IControl::OnMouseWheel(float, float, const IMouseMod&, float) {}

void IControl::OnMouseOver(float, float, const IMouseMod&)
{
    // Repeated moves over the control cost no redraw; only entering it does.
    if (!mMouseIsOver) {
        mMouseIsOver = true;
        SetDirty(false);
    }
}

void IControl::OnMouseOut()
{
    if (mMouseIsOver) {
        mMouseIsOver = false;
        SetDirty(false);
    }
}

bool IControl::OnKeyDown(float, float, const IKeyPress&)
{
    return false;
}

bool IControl::OnKeyUp(float, float, const IKeyPress&)
{
    return false;
}

void IControl::OnPopupMenuSelection(IPopupMenu*, int) {}

void IControl::OnTextEntryCompletion(const char* str, int valIdx)
{
    const IParam* param = GetParam(valIdx);
    if (!param || !str) return;
    double plain = 0.0;
    if (!param->StringToValue(str, plain)) return;
    // Constrained in plain units before normalising, so typed text beyond the range lands on the
    // nearest limit.
    SetValueFromUserInput(param->ToNormalized(param->Constrain(plain)), valIdx);
}

void IControl::SetDirty(bool triggerAction, int valIdx)
{
    mDirty.store(true, std::memory_order_relaxed);
    if (!triggerAction) return;
    const int idx = valIdx == kNoValIdx ? 0 : valIdx;
    if (GetParam(idx)) {
        // Outside a press the change is a gesture of its own.
        const bool bracket = !mInGesture;
        if (bracket) BeginInformHostOfParamChange(idx);
        sendToDelegate(idx);
        if (bracket) EndInformHostOfParamChange(idx);
    }
    // Runs without a bound parameter too, and after any gesture opened above has ended.
    if (mActionFunc) mActionFunc(this);
}

void IControl::sendToDelegate(int valIdx)
{
    if (mDelegate) mDelegate->SendParameterValueFromUI(GetParamIdx(valIdx), mValue);
}

void IControl::SetValue(double value, int)
{
    // NaN is tested first because clamp's comparisons are all false for it and would let it
    // through.
    mValue = std::isnan(value) ? 0.0 : std::clamp(value, 0.0, 1.0);
}

double IControl::GetValue(int) const
{
    return mValue;
}

void IControl::SetValueFromDelegate(double value, int valIdx)
{
    if (mInGesture) return;
    const double before = mValue;
    SetValue(value, valIdx);
    // Compares the clamped result: 1.2 arriving at a control already at 1.0 causes no redraw.
    if (mValue != before) SetDirty(false);
}

void IControl::SetValueFromUserInput(double value, int valIdx)
{
    const bool bracket = !mInGesture;
    // Opened before SetDirty, which then sees a running gesture and adds no second begin and end.
    if (bracket) BeginInformHostOfParamChange(valIdx);
    SetValue(value, valIdx);
    SetDirty(true, valIdx);
    if (bracket) EndInformHostOfParamChange(valIdx);
}

void IControl::SetValueToDefault(int valIdx)
{
    const int idx = valIdx == kNoValIdx ? 0 : valIdx;
    const IParam* param = GetParam(idx);
    if (!param) return;
    SetValue(param->GetDefault(true), idx);
    SetDirty(true, idx);
}

int IControl::GetParamIdx(int) const
{
    return mParamIdx;
}

void IControl::SetParamIdx(int paramIdx, int)
{
    mParamIdx = paramIdx;
}

const IParam* IControl::GetParam(int) const
{
    return mParamIdx >= 0 && mDelegate ? mDelegate->GetParam(mParamIdx) : nullptr;
}

IParam* IControl::GetParam(int)
{
    return mParamIdx >= 0 && mDelegate ? mDelegate->GetParam(mParamIdx) : nullptr;
}

void IControl::Hide(bool hide)
{
    if (mHide == hide) return;
    mHide = hide;
    if (hide) mMouseIsOver = false;
    SetDirty(false);
    // The other controls must repaint as well, since hiding uncovers what lies beneath.
    if (mGraphics) mGraphics->SetAllControlsDirty();
}

void IControl::SetDisabled(bool disable)
{
    mDisabled = disable;
    SetDirty(false);
}

void IControl::PromptUserInput(int valIdx)
{
    PromptUserInput(mRECT, valIdx);
}

void IControl::PromptUserInput(const IRECT& bounds, int valIdx)
{
    if (mGraphics && GetParam(valIdx)) mGraphics->PromptUserInput(*this, bounds, valIdx);
}

void IControl::BeginInformHostOfParamChange(int valIdx)
{
    if (mInGesture) return;
    // Set even with no parameter bound, so an unbound control also ignores delegate values until
    // the matching end call.
    mInGesture = true;
    if (mDelegate && GetParam(valIdx)) mDelegate->BeginInformHostOfParamChangeFromUI(GetParamIdx(valIdx));
}

void IControl::EndInformHostOfParamChange(int valIdx)
{
    if (!mInGesture) return;
    mInGesture = false;
    if (mDelegate && GetParam(valIdx)) mDelegate->EndInformHostOfParamChangeFromUI(GetParamIdx(valIdx));
}

void IBitmapBase::DrawBitmap(IGraphics& g)
{
    if (!mControl) return;
    const int n = mBitmap.N();
    // Frames count from 1: with 5 frames and value 0.6, 0.6 x 4 = 2.4 rounds to 2, giving frame 3.
    const int frame = 1 + static_cast<int>(std::lround(mControl->GetValue() * (n - 1)));
    const IRECT& r = mControl->GetRECT();
    g.DrawBitmap(mBitmap, r.GetCentredInside(float(mBitmap.FW()), float(mBitmap.FH())), frame, &mBlend);
}
