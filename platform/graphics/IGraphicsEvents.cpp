// Event routing, in this order: the open menu, the text entry, a drag of the corner resizer
// or a captured control, the corner resizer, then the controls from the top down.
#include "IGraphics.h"
#include "IGraphicsPlatform.h"
#include "PopupMenuPanel.h"

// The inverse of the scale in drawScene: at a scale of 1.5, window position 150 becomes 100.
// Controls get layout units, while the menu and the text entry get window pixels, so the handlers
// keep x, y unchanged and convert copies.
void IGraphics::toLayout(float& x, float& y) const
{
    x /= mDrawScale;
    y /= mDrawScale;
}

// Searches from the last control, which is painted on top, and takes layout units. A disabled
// control lets presses through to whatever lies under it, but is still found for hovering.
IControl* IGraphics::GetMouseControl(float x, float y, bool mouseOver)
{
    for (auto it = mControls.rbegin(); it != mControls.rend(); ++it) {
        IControl* control = it->get();
        if (control->IsHidden() || control->GetIgnoreMouse()) continue;
        if (control->IsDisabled() && !mouseOver) continue;
        if (control->IsHit(x, y)) return control;
    }
    return nullptr;
}

// Closes the change gesture with the host that the press opened, then forgets the control. Calling
// it with no capture does nothing.
void IGraphics::ReleaseMouseCapture()
{
    if (mCapturedControl) mCapturedControl->EndInformHostOfParamChange();
    mCapturedControl = nullptr;
}

namespace {
bool resizerHit(const ICornerResizerControl* resizer, float x, float y)
{
    return resizer && !resizer->IsHidden() && resizer->IsHit(x, y);
}
}  // namespace

void IGraphics::OnMouseDown(float x, float y, const IMouseMod& mod)
{
    mLastMouseMove = std::chrono::steady_clock::now();
    if (!mTooltipShown.empty()) {
        mTooltipShown.clear();
        // The tooltip belongs to no control's digest, so this flag is what gets it painted away.
        mDirtyOverlay = true;
    }
    if (mInlineMenu) {
        mInlineMenu->OnMouseDown(x - mInlineMenuX, y - mInlineMenuY, mod);
        // The menu may finish on any press, release or key, so each of those handlers checks for
        // it and passes on the choice. None of them uses mInlineMenu after deliverPopup.
        if (mInlineMenu->IsDone()) deliverPopup(mInlineMenu->GetChosenMenu());
        mDirtyOverlay = true;
        return;
    }
    if (mTextEntryControl) {
        // A click elsewhere accepts the text and goes no further.
        if (!textEntryMouseDown(x, y, mod)) EndTextEntry(true);
        return;
    }
    float lx = x, ly = y;
    toLayout(lx, ly);
    // A press while a control holds the mouse: its release never came (a window that took
    // the pointer away); the old capture ends here.
    if (mCapturedControl) ReleaseMouseCapture();
    if (mResizingInProcess) EndDragResize();
    if (resizerHit(mCornerResizer.get(), lx, ly)) {
        mCapturedControl = mCornerResizer.get();
        // The start point is kept in layout units and together with the scale at the press,
        // because the scale changes while the drag goes on.
        mDragResizeStartX = lx;
        mDragResizeStartY = ly;
        mDragResizeStartScale = mDrawScale;
        mCornerResizer->OnMouseDown(lx, ly, mod);
        return;
    }
    IControl* control = GetMouseControl(lx, ly);
    if (!control) return;
    // Captured before its handler runs, so the drags and the release that follow go to this
    // control even when the pointer has left it.
    mCapturedControl = control;
    control->BeginInformHostOfParamChange();
    control->OnMouseDown(lx, ly, mod);
}

void IGraphics::OnMouseDblClick(float x, float y, const IMouseMod& mod)
{
    // The overlays know no double click; they take it as another press.
    if (mInlineMenu || mTextEntryControl) {
        OnMouseDown(x, y, mod);
        return;
    }
    float lx = x, ly = y;
    toLayout(lx, ly);
    if (mCapturedControl) ReleaseMouseCapture();
    if (resizerHit(mCornerResizer.get(), lx, ly)) {
        mCapturedControl = mCornerResizer.get();
        mCornerResizer->OnMouseDblClick(lx, ly, mod);
        return;
    }
    IControl* control = GetMouseControl(lx, ly);
    if (!control) return;
    // A double click captures as a press does, since a release follows it too and must close the
    // gesture begun here.
    mCapturedControl = control;
    control->BeginInformHostOfParamChange();
    if (control->GetMouseDblAsSingleClick())
        control->OnMouseDown(lx, ly, mod);
    else
        control->OnMouseDblClick(lx, ly, mod);
}

void IGraphics::OnMouseDrag(float x, float y, float dX, float dY, const IMouseMod& mod)
{
    if (mInlineMenu) {
        mInlineMenu->OnMouseMove(x - mInlineMenuX, y - mInlineMenuY);
        if (mInlineMenu->IsDirty()) mDirtyOverlay = true;
        return;
    }
    if (mTextEntrySelecting) {
        // Each drag step is handed to the text entry as a further press with fixed modifiers in
        // place of the real ones.
        textEntryMouseDown(x, y, IMouseMod(true, false, true));
        return;
    }
    if (mResizingInProcess) {
        // A press at layout 500, 300 dragged to window 750, 600 gives ratios of 1.5 and 2. The
        // smaller is taken, so both sides scale alike and the window does not outgrow the pointer.
        // A start coordinate of 0 would divide by zero, hence the check.
        if (mResizerMode == EUIResizerMode::Scale) {
            // The press point follows the pointer.
            if (mDragResizeStartX > 0.f && mDragResizeStartY > 0.f)
                Resize(mWidth, mHeight, std::min(x / mDragResizeStartX, y / mDragResizeStartY), true);
        } else {
            // Here the scale stays and the layout size changes: the pointer's position becomes the
            // new width and height, cut to whole units. At a scale of 1.5, x = 601 gives 400.
            Resize(static_cast<int>(x / mDrawScale), static_cast<int>(y / mDrawScale), mDrawScale, true);
        }
        return;
    }
    if (!mCapturedControl) return;
    float lx = x, ly = y;
    toLayout(lx, ly);
    mCapturedControl->OnMouseDrag(lx, ly, dX / mDrawScale, dY / mDrawScale, mod);
}

void IGraphics::OnMouseUp(float x, float y, const IMouseMod& mod)
{
    if (mInlineMenu) {
        // The release of the click that opened the menu still belongs to its control.
        if (IControl* control = mCapturedControl) {
            float lx = x, ly = y;
            toLayout(lx, ly);
            control->OnMouseUp(lx, ly, mod);
            if (mCapturedControl == control) ReleaseMouseCapture();
        }
        mInlineMenu->OnMouseUp(x - mInlineMenuX, y - mInlineMenuY, mod);
        if (mInlineMenu->IsDone()) deliverPopup(mInlineMenu->GetChosenMenu());
        mDirtyOverlay = true;
        return;
    }
    mTextEntrySelecting = false;
    float lx = x, ly = y;
    toLayout(lx, ly);
    if (mResizingInProcess) EndDragResize();
    IControl* control = mCapturedControl;
    if (!control) return;
    control->OnMouseUp(lx, ly, mod);
    // The control may have been removed meanwhile (a layout run from its handler).
    if (mCapturedControl == control) ReleaseMouseCapture();
    // Hovering is not followed during a drag, so the control now under the pointer is looked up
    // afresh.
    if (mEnableMouseOver) onMouseOverAt(lx, ly, mod);
}

void IGraphics::OnMouseOver(float x, float y, const IMouseMod& mod)
{
    mLastMouseMove = std::chrono::steady_clock::now();
    if (!mTooltipShown.empty()) {
        mTooltipShown.clear();
        mDirtyOverlay = true;
    }
    if (mInlineMenu) {
        mInlineMenu->OnMouseMove(x - mInlineMenuX, y - mInlineMenuY);
        if (mInlineMenu->IsDirty()) mDirtyOverlay = true;
        return;
    }
    float lx = x, ly = y;
    toLayout(lx, ly);
    mMouseX = lx;
    mMouseY = ly;
    if (mEnableMouseOver) onMouseOverAt(lx, ly, mod);
}

// Takes layout units. The old control is told that the pointer left before the new one hears of
// it. The new one is stored after clearMouseOver, which resets the field.
void IGraphics::onMouseOverAt(float x, float y, const IMouseMod& mod)
{
    IControl* over = resizerHit(mCornerResizer.get(), x, y) ? mCornerResizer.get() : GetMouseControl(x, y, true);
    if (over != mMouseOverControl) {
        clearMouseOver();
        mMouseOverControl = over;
    }
    if (over) over->OnMouseOver(x, y, mod);
}

void IGraphics::clearMouseOver()
{
    // The fields are reset before the handler is called, so code run from OnMouseOut no longer
    // finds the old control there.
    IControl* previous = mMouseOverControl;
    mMouseOverControl = nullptr;
    mTooltipControl = nullptr;
    if (previous) previous->OnMouseOut();
}

void IGraphics::OnMouseOut()
{
    if (mInlineMenu) mInlineMenu->OnMouseOut();
    clearMouseOver();
    if (!mTooltipShown.empty()) {
        mTooltipShown.clear();
        mDirtyOverlay = true;
    }
}

void IGraphics::OnMouseWheel(float x, float y, const IMouseMod& mod, float delta)
{
    if (mInlineMenu || mTextEntryControl || mCapturedControl) return;
    float lx = x, ly = y;
    toLayout(lx, ly);
    IControl* control = GetMouseControl(lx, ly);
    if (!control) return;
    // A wheel step has no release, so its gesture is opened and closed around the one call. The
    // check above keeps it from nesting in the gesture of a captured control.
    control->BeginInformHostOfParamChange();
    control->OnMouseWheel(lx, ly, mod, delta);
    control->EndInformHostOfParamChange();
}

// There is no keyboard focus among the controls: a key goes to the one under the pointer. The
// result says whether the key was used, and an open menu claims every key.
bool IGraphics::OnKeyDown(float x, float y, const IKeyPress& key)
{
    if (mInlineMenu) {
        mInlineMenu->OnKeyDown(key);
        if (mInlineMenu->IsDone()) deliverPopup(mInlineMenu->GetChosenMenu());
        mDirtyOverlay = true;
        return true;
    }
    if (mTextEntryControl) return keyToTextEntry(key);
    float lx = x, ly = y;
    toLayout(lx, ly);
    IControl* control = GetMouseControl(lx, ly);
    return control && control->OnKeyDown(lx, ly, key);
}

bool IGraphics::OnKeyUp(float x, float y, const IKeyPress& key)
{
    // Claimed without being passed on, so that a control does not get the release of a key whose
    // press went to the menu or the text entry.
    if (mInlineMenu || mTextEntryControl) return true;
    float lx = x, ly = y;
    toLayout(lx, ly);
    IControl* control = GetMouseControl(lx, ly);
    return control && control->OnKeyUp(lx, ly, key);
}
