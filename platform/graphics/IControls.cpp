/*
 * Turns mouse input into normalised values from 0 to 1 and draws bitmap, text and resize-corner
 * controls from their state. Handlers compute a value, store it with SetValue, then call SetDirty,
 * with true after a user's edit and false where a redraw is enough. Sliders and knobs share one
 * drag state: the press records a starting value, relative moves accumulate on it, and the release
 * ends the drag. Text measuring and window resizing go through the graphics context, so those
 * steps do nothing until the control is attached.
 */
#include "IControls.h"

#include <algorithm>
#include <cmath>

#include "IGraphics.h"
#include "IPlugParameter.h"

// ---- bitmap control and switch ------------------------------------------------------------

IBitmapControl::IBitmapControl(float x, float y, const IBitmap& bitmap, int paramIdx, EBlend blend)
    : IBitmapControl(IRECT(x, y, x + float(bitmap.FW()), y + float(bitmap.FH())), bitmap, paramIdx, blend)
{
}

IBitmapControl::IBitmapControl(const IRECT& bounds, const IBitmap& bitmap, int paramIdx, EBlend blend)
    : IControl(bounds, paramIdx)
    , IBitmapBase(bitmap)
{
    mBlend = IBlend(blend);
    // Both bases are complete when the body runs, so the bitmap base can be given a pointer to the
    // control it belongs to.
    AttachIControl(this);
}

// The frame count is a provisional number of states, which OnInit replaces once the control is
// attached and its parameter can be looked up.
IBSwitchControl::IBSwitchControl(float x, float y, const IBitmap& bitmap, int paramIdx)
    : IBitmapControl(x, y, bitmap, paramIdx)
    , mNumStates(std::max(2, bitmap.N()))
{
}

IBSwitchControl::IBSwitchControl(const IRECT& bounds, const IBitmap& bitmap, int paramIdx)
    : IBitmapControl(bounds, bitmap, paramIdx)
    , mNumStates(std::max(2, bitmap.N()))
{
}

void IBSwitchControl::OnInit()
{
    // A stepped parameter decides the number of states, whatever the bitmap holds: a range of 3
    // with a step of 1 gives 3 / 1 + 1 = 4 states. Rounding keeps a quotient such as 2.9999 from
    // losing a state.
    if (const IParam* param = GetParam(); param && param->GetStepped() && param->GetStep() > 0.0)
        mNumStates = static_cast<int>(std::lround(param->GetRange() / param->GetStep())) + 1;
    else
        mNumStates = mBitmap.N();
    // OnMouseDown divides by mNumStates - 1, so a single-frame bitmap must still count as two
    // states.
    mNumStates = std::max(mNumStates, 2);
}

void IBSwitchControl::OnMouseDown(float, float, const IMouseMod&)
{
    const double step = 1.0 / (mNumStates - 1);
    double next = GetValue() + step;
    // The half-step margin separates a real overrun from rounding error. With 3 states the step is
    // 0.5, so presses go 0, 0.5, 1.0, and the next sum of 1.5 exceeds 1.25 and wraps to 0. A sum a
    // hair above 1.0 stays on the last state and is trimmed by the min below.
    if (next > 1.0 + 0.5 * step) next = 0.0;
    SetValue(std::min(next, 1.0));
    SetDirty(true);
}

// ---- button --------------------------------------------------------------------------------

IButtonControlBase::IButtonControlBase(const IRECT& bounds, IActionFunction actionFunc)
    : IControl(bounds, kNoParameter, std::move(actionFunc))
{
}

void IButtonControlBase::OnMouseDown(float, float, const IMouseMod&)
{
    SetValue(1.0);
    SetDirty(true);
}

void IButtonControlBase::OnMouseUp(float, float, const IMouseMod&)
{
    SetValue(0.0);
    // False requests the redraw without running the action a second time, since the press already
    // ran it.
    SetDirty(false);
}

// ---- dragging ------------------------------------------------------------------------------

IDragControlBase::IDragControlBase(const IRECT& bounds, int paramIdx, EDirection dir, double gearing)
    : IControl(bounds, paramIdx)
    , mDirection(dir)
    , mGearing(gearing > 0.0 ? gearing : 1.0)
{
}

// Gives 0 for a missing parameter, an unstepped one or an empty range, and callers take 0 to mean
// continuous. A step of 1 over a range of 10 gives 0.1; a step larger than the range is limited to
// 1.
double IDragControlBase::normalizedStep() const
{
    const IParam* param = GetParam();
    if (!param || !param->GetStepped() || !(param->GetRange() > 0.0)) return 0.0;
    return std::clamp(param->GetStep() / param->GetRange(), 0.0, 1.0);
}

double IDragControlBase::quantize(double value) const
{
    value = std::clamp(value, 0.0, 1.0);
    const double step = normalizedStep();
    // Rounds to the nearest multiple of the step: 0.34 with a step of 0.25 becomes 0.25. The
    // second clamp matters when the step doesn't divide 1 evenly: with 0.375, a value of 1 rounds
    // to 3 steps, or 1.125, and is brought back to 1.
    if (step > 0.0) value = std::clamp(std::round(value / step) * step, 0.0, 1.0);
    return value;
}

// Seeds the running drag value from the current one, so relative moves continue from where the
// control stands. Any new value must be set before this call, or the drag starts from the old one.
void IDragControlBase::beginDrag(const IMouseMod&)
{
    mMouseDragValue = GetValue();
    mDragging = true;
    if (mHideCursorOnDrag && GetUI()) GetUI()->HideMouseCursor(true);
}

void IDragControlBase::OnMouseDown(float, float, const IMouseMod& mod)
{
    beginDrag(mod);
    if (mod.R) PromptUserInput();
}

void IDragControlBase::OnMouseUp(float, float, const IMouseMod&)
{
    // The pointer is shown again only if a drag began, which is why mDragging is tested before it
    // is cleared.
    if (mDragging && mHideCursorOnDrag && GetUI()) GetUI()->HideMouseCursor(false);
    mDragging = false;
    SetDirty(false);
}

void IDragControlBase::OnMouseWheel(float, float, const IMouseMod& mod, float d)
{
    if (d == 0.f) return;
    const double step = normalizedStep();
    double value = GetValue();
    // A stepped parameter moves one step per wheel event, whatever the size of d, and lands on the
    // step grid. Otherwise the move is proportional: d = 2 from 0.5 gives 0.52, or 0.502 with fine
    // control.
    if (step > 0.0)
        value = quantize(value + (d > 0.f ? step : -step));
    else
        value += d * (IsFineControl(mod) ? mWheelFineStep : mWheelStep);
    SetValue(std::clamp(value, 0.0, 1.0));
    SetDirty(true);
}

void IDragControlBase::OnMouseDblClick(float, float, const IMouseMod&)
{
    SetValueToDefault();
}

// ---- slider --------------------------------------------------------------------------------

ISliderControlBase::ISliderControlBase(const IRECT& bounds, int paramIdx, EDirection dir, double gearing,
                                       float handleSize)
    : IDragControlBase(bounds, paramIdx, dir, gearing)
    , mHandleSize(handleSize)
{
    // A virtual call inside a constructor reaches this class's version, so the track starts as the
    // full bounds even if a derived class overrides OnResize.
    OnResize();
}

void ISliderControlBase::OnResize()
{
    mTrackBounds = mRECT;
}

// Maps the pointer to the value that centres the handle under it, so the usable travel is the
// track length less one handle. On a vertical track from 0 to 100 with a handle of 20, y = 50
// gives (100 - 10 - 50) / 80 = 0.5. A handle that fills the track falls back to the full length,
// and a track without length keeps the current value, which avoids dividing by zero.
double ISliderControlBase::valueAt(float x, float y) const
{
    const bool vertical = mDirection == EDirection::Vertical;
    const float length = vertical ? mTrackBounds.H() : mTrackBounds.W();
    float travel = length - mHandleSize;
    if (travel <= 0.f) travel = length;
    if (travel <= 0.f) return GetValue();
    const float pos = vertical ? (mTrackBounds.B - 0.5f * mHandleSize - y) : (x - mTrackBounds.L - 0.5f * mHandleSize);
    return std::clamp(double(pos / travel), 0.0, 1.0);
}

void ISliderControlBase::OnMouseDown(float x, float y, const IMouseMod& mod)
{
    // Without a hidden pointer an unstepped slider jumps to the pointer; a stepped one only moves
    // by dragging from where it is.
    if (!mHideCursorOnDrag && normalizedStep() == 0.0) {
        SetValue(valueAt(x, y));
        SetDirty(true);
    }
    // Called after the jump so that beginDrag records the new value as the start of the drag.
    IDragControlBase::OnMouseDown(x, y, mod);
}

void ISliderControlBase::OnMouseDrag(float x, float y, float dX, float dY, const IMouseMod& mod)
{
    // A press handled by a derived control without this base still starts the drag here.
    if (!mDragging) beginDrag(mod);
    if (!mHideCursorOnDrag && normalizedStep() == 0.0) {
        SetValue(valueAt(x, y));
    } else {
        const bool vertical = mDirection == EDirection::Vertical;
        const float length = vertical ? mTrackBounds.H() : mTrackBounds.W();
        if (length <= 0.f) return;
        const double gearing = IsFineControl(mod) ? mGearing * 10.0 : mGearing;
        // A full sweep takes the track length times the gearing in pointer travel: on a track of
        // 100 with gearing 4, moving up 20 adds 20 / 100 / 4 = 0.05, and fine control makes that
        // 0.005. Upward moves have negative dY, hence the sign change.
        mMouseDragValue = std::clamp(mMouseDragValue + (vertical ? -dY : dX) / length / gearing, 0.0, 1.0);
        // The running value stays unrounded so small moves add up. With a step of 0.1, two moves
        // of 0.04 from 0 reach 0.08 and select 0.1, whereas rounding after each move would return
        // to 0 every time.
        SetValue(quantize(mMouseDragValue));
    }
    SetDirty(true);
}

IBSliderControl::IBSliderControl(float x, float y, float trackLength, const IBitmap& handleBitmap,
                                 const IBitmap& trackBitmap, int paramIdx, EDirection dir, double gearing)
    : IBSliderControl(dir == EDirection::Vertical ? IRECT(x, y, x + float(handleBitmap.FW()), y + trackLength)
                                                  : IRECT(x, y, x + trackLength, y + float(handleBitmap.FH())),
                      handleBitmap, trackBitmap, paramIdx, dir, gearing)
{
}

// The handle size comes from the constructor argument because the slider base is built before the
// bitmap base, when mBitmap doesn't exist yet. It is the handle's extent along the direction of
// travel.
IBSliderControl::IBSliderControl(const IRECT& bounds, const IBitmap& handleBitmap, const IBitmap& trackBitmap,
                                 int paramIdx, EDirection dir, double gearing)
    : ISliderControlBase(bounds, paramIdx, dir, gearing,
                         float(dir == EDirection::Vertical ? handleBitmap.FH() : handleBitmap.FW()))
    , IBitmapBase(handleBitmap)
    , mTrackBitmap(trackBitmap)
{
    AttachIControl(this);
}

// A negative argument, which is the default, means the current value. This is the inverse of
// valueAt: on a vertical track from 0 to 100 with a handle of 20, 0.25 puts the top at 80 x 0.75 =
// 60, so the centre is at 70 and maps back to 0.25. Vertical tracks have 1 at the top.
IRECT IBSliderControl::GetHandleBounds(double value) const
{
    if (value < 0.0) value = GetValue();
    const float hw = float(mBitmap.FW()), hh = float(mBitmap.FH());
    if (mDirection == EDirection::Vertical) {
        const float top = mTrackBounds.T + (mTrackBounds.H() - hh) * float(1.0 - value);
        return IRECT(mTrackBounds.L, top, mTrackBounds.L + hw, top + hh);
    }
    const float left = mTrackBounds.L + (mTrackBounds.W() - hw) * float(value);
    return IRECT(left, mTrackBounds.T, left + hw, mTrackBounds.T + hh);
}

void IBSliderControl::Draw(IGraphics& g)
{
    // The track is painted first so that the handle lies over it; without a valid track image the
    // handle is drawn alone.
    if (mTrackBitmap.IsValid())
        g.DrawBitmap(mTrackBitmap, mRECT.GetCentredInside(float(mTrackBitmap.FW()), float(mTrackBitmap.FH())), 1,
                     &mBlend);
    g.DrawBitmap(mBitmap, GetHandleBounds(), 1, &mBlend);
}

// ---- knob ----------------------------------------------------------------------------------

IKnobControlBase::IKnobControlBase(const IRECT& bounds, int paramIdx, EDirection dir, double gearing)
    : IDragControlBase(bounds, paramIdx, dir, gearing)
{
}

void IKnobControlBase::OnMouseDown(float x, float y, const IMouseMod& mod)
{
    IDragControlBase::OnMouseDown(x, y, mod);
}

void IKnobControlBase::OnMouseDrag(float, float, float dX, float dY, const IMouseMod& mod)
{
    if (!mDragging) beginDrag(mod);
    const bool vertical = mDirection == EDirection::Vertical;
    const float extent = vertical ? mRECT.H() : mRECT.W();
    if (extent <= 0.f) return;
    const double gearing = IsFineControl(mod) ? mGearing * 10.0 : mGearing;
    // Distances are measured against the control's own extent: a knob 50 high with gearing 4 needs
    // 200 of travel for the full range, or 2000 with fine control. Clamping the running value
    // makes a reversal at either end take effect at once.
    mMouseDragValue = std::clamp(mMouseDragValue + (vertical ? -dY : dX) / extent / gearing, 0.0, 1.0);
    SetValue(quantize(mMouseDragValue));
    SetDirty(true);
}

IBKnobControl::IBKnobControl(float x, float y, const IBitmap& bitmap, int paramIdx, EDirection dir, double gearing)
    : IBKnobControl(IRECT(x, y, x + float(bitmap.FW()), y + float(bitmap.FH())), bitmap, paramIdx, dir, gearing)
{
}

IBKnobControl::IBKnobControl(const IRECT& bounds, const IBitmap& bitmap, int paramIdx, EDirection dir, double gearing)
    : IKnobControlBase(bounds, paramIdx, dir, gearing)
    , IBitmapBase(bitmap)
{
    AttachIControl(this);
}

// ---- text ----------------------------------------------------------------------------------

ITextControl::ITextControl(const IRECT& bounds, const char* str, const IText& text, const IColor& bgColor,
                           bool setBoundsBasedOnStr)
    : IControl(bounds)
    , mStr(str ? str : "")
    , mBGColor(bgColor)
    , mSetBoundsBasedOnStr(setBoundsBasedOnStr)
{
    mText = text;
    mIgnoreMouse = true;
}

void ITextControl::OnInit()
{
    // Measuring waits until here because the constructor runs before the control has a graphics
    // context.
    if (mSetBoundsBasedOnStr) SetBoundsBasedOnStr();
}

void ITextControl::SetStr(const char* str)
{
    const std::string next = str ? str : "";
    // Unchanged text costs neither a measurement nor a redraw, so callers may set the same string
    // repeatedly.
    if (next == mStr) return;
    mStr = next;
    if (mSetBoundsBasedOnStr) SetBoundsBasedOnStr();
    SetDirty(false);
}

void ITextControl::SetBoundsBasedOnStr()
{
    if (!GetUI()) return;
    IRECT r = mRECT;
    GetUI()->MeasureText(mText, mStr.c_str(), r);
    SetTargetAndDrawRECTs(r);
}

void ITextControl::Draw(IGraphics& g)
{
    if (!mBGColor.IsTransparent()) g.FillRect(mBGColor, mRECT);
    if (!mStr.empty()) g.DrawText(mText, mStr.c_str(), mRECT);
}

// ---- corner resizer ------------------------------------------------------------------------

ICornerResizerControl::ICornerResizerControl(const IRECT& graphicsBounds, float size, const IColor& color,
                                             const IColor& mouseOverColour, const IColor& dragColor)
    : IControl(graphicsBounds.GetFromTLHC(size, size))
    , mSize(size)
    , mInitialGraphicsBounds(graphicsBounds)
    , mColor(color)
    , mMouseOverColor(mouseOverColour)
    , mDragColor(dragColor)
{
    const IRECT corner(graphicsBounds.R - size, graphicsBounds.B - size, graphicsBounds.R, graphicsBounds.B);
    // The rectangle passed to the base only supplies a size; this moves the target and drawing
    // areas to the bottom-right corner.
    SetTargetAndDrawRECTs(corner);
}

void ICornerResizerControl::OnRescale()
{
    const IGraphics* g = GetUI();
    if (!g) return;
    // Dividing by the draw scale keeps the triangle's size on screen constant: a size of 20 at
    // scale 2 becomes 10 design units, which cover 20 pixels again.
    const float s = mSize / g->GetDrawScale();
    const float w = float(g->Width()), h = float(g->Height());
    SetTargetAndDrawRECTs(IRECT(w - s, h - s, w, h));
    mMouseIsOver = false;
    SetDirty(false);
}

void ICornerResizerControl::Draw(IGraphics& g)
{
    const IColor& color = g.GetResizingInProcess() ? mDragColor : mMouseIsOver ? mMouseOverColor : mColor;
    g.FillTriangle(color, mRECT.L, mRECT.B, mRECT.R, mRECT.T, mRECT.R, mRECT.B);
}

void ICornerResizerControl::OnMouseDown(float, float, const IMouseMod&)
{
    if (GetUI()) GetUI()->StartDragResize();
}

void ICornerResizerControl::OnMouseDblClick(float, float, const IMouseMod&)
{
    // The size recorded at construction still passes through the limits in IGraphics::Resize, so
    // the result can differ from it when constraints are set.
    if (GetUI()) GetUI()->Resize(int(mInitialGraphicsBounds.W()), int(mInitialGraphicsBounds.H()), 1.f, true);
}

void ICornerResizerControl::OnMouseOver(float x, float y, const IMouseMod& mod)
{
    // The previous cursor is saved on entry only. Saving it on later moves would store the resize
    // cursor itself, and OnMouseOut would have nothing else to restore.
    if (!mMouseIsOver && GetUI()) mPrevCursorType = GetUI()->SetMouseCursor(ECursor::SIZENWSE);
    IControl::OnMouseOver(x, y, mod);
}

void ICornerResizerControl::OnMouseOut()
{
    if (mMouseIsOver && GetUI()) GetUI()->SetMouseCursor(mPrevCursorType);
    IControl::OnMouseOut();
}
