// The text entry: one field over a control, drawn in window pixels so that it stays readable
// at every scale, in a box that grows with its text.
#include <algorithm>

#include "IGraphics.h"
#include "IGraphicsPlatform.h"
#include "IPlugParameter.h"
#include "nanovg.h"

namespace {
// Below this the text of a small editor would be unreadable.
constexpr float kMinTextPixels = 16.f;
}  // namespace

// The control is kept as a raw pointer, so it must outlive the entry. Text style, bounds and value
// index are stored before the layout, which reads them, and the overlay is marked dirty so that
// the field appears.
void IGraphics::CreateTextEntry(IControl& control, const IText& text, const IRECT& bounds, const char* str, int valIdx)
{
    // Closing comes before any member is overwritten: EndTextEntry still needs the old field text
    // and value index to hand them to the previous control.
    if (mTextEntryControl) EndTextEntry(true);
    mTextEntryControl = &control;
    mTextEntryText = text;
    mTextEntryBounds = bounds;
    mTextEntryValIdx = valIdx;
    mTextEntryField.Reset(str ? str : "", true);
    mTextEntryField.SetLimit(control.GetTextEntryLength());
    mTextEntrySelecting = false;
    layoutTextEntry();
    mDirtyOverlay = true;
    if (mPlatform) mPlatform->SetKeyboardFocus(true);
    invalidate();
}

void IGraphics::PromptUserInput(IControl& control, const IRECT& bounds, int valIdx)
{
    // Opens nothing when the control has no parameter at this index.
    const IParam* param = control.GetParam(valIdx);
    if (!param) return;
    WDL_String display;
    param->GetDisplay(control.GetValue(valIdx), true, display, false);
    CreateTextEntry(control, control.GetText(), bounds, display.Get(), valIdx);
}

void IGraphics::EndTextEntry(bool accept)
{
    IControl* control = mTextEntryControl;
    if (!control) return;
    // Text and index are copied out because the reset below wipes the field. The pointer is
    // cleared and the focus given back before the completion call, so a control that opens another
    // entry from there finds no entry open and keeps the new one's focus.
    const std::string text = mTextEntryField.GetText();
    const int valIdx = mTextEntryValIdx;
    mTextEntryControl = nullptr;
    mTextEntryField.Reset("", false);
    mTextEntrySelecting = false;
    mDirtyOverlay = true;
    if (mPlatform) mPlatform->SetKeyboardFocus(false);
    if (accept) control->OnTextEntryCompletion(text.c_str(), valIdx);
    control->SetDirty(false);
    invalidate();
}

TextField::Look IGraphics::textEntryLook() const
{
    TextField::Look look;
    // This size is the one layoutTextEntry stored last, so the layout sets it before asking for
    // the look.
    look.textSize = mTextEntryTextSize;
    look.align = mTextEntryText.mAlign;
    look.background = mTextEntryText.mTextEntryBGColor;
    look.ink = mTextEntryText.mTextEntryFGColor;
    return look;
}

void IGraphics::layoutTextEntry()
{
    // A 14-unit text is raised to 16 pixels at scale 1 and becomes 28 at scale 2.
    const float size = std::max(mTextEntryText.mSize * mDrawScale, kMinTextPixels);
    mTextEntryTextSize = size;
    const float pad = TextField::Padding(size);
    const IRECT r = mTextEntryBounds.GetScaled(mDrawScale);
    const float windowW = float(WindowWidth()), windowH = float(WindowHeight());
    // As wide as the control or its text with room for the caret, as high as one line.
    const float needed = TextField::Width(mTextEntryField.GetText(), size) + 2.f * pad + 0.5f * size;
    // The widest of control, text and three text sizes wins, but never more than the window. The
    // floor of 1 keeps the box from vanishing in a window of no size.
    const float w = std::min(std::max({r.W(), needed, 3.f * size}), std::max(1.f, windowW));
    const float h = std::min(std::round(size + 2.f * pad), std::max(1.f, windowH));
    const EAlign align = mTextEntryText.mAlign;
    // Growth goes away from the aligned edge. For a control from 100 to 160 and a box 100 wide, x
    // is 100 for Near, 60 for Far and 80 for Center.
    float x = align == EAlign::Near ? r.L : align == EAlign::Far ? r.R - w : r.MW() - 0.5f * w;
    float y = r.MH() - 0.5f * h;
    // The upper bound is held at 0 or more because std::clamp is undefined when its bounds are
    // reversed.
    x = std::clamp(x, 0.f, std::max(0.f, windowW - w));
    y = std::clamp(y, 0.f, std::max(0.f, windowH - h));
    mTextEntryBox = IRECT::MakeXYWH(std::round(x), std::round(y), std::round(w), h);
    mTextEntryField.Layout(mTextEntryBox, textEntryLook());
}

bool IGraphics::textEntryMouseDown(float x, float y, const IMouseMod& mod)
{
    // Once a selection has begun, points outside the box still move the caret. Before that, a
    // point outside returns false and changes nothing.
    if (!mTextEntrySelecting && !mTextEntryBox.Contains(x, y)) return false;
    mTextEntryField.SetCaret(mTextEntryField.PositionAt(x), mod.S);
    mTextEntrySelecting = true;
    mTextEntryField.Layout(mTextEntryBox, textEntryLook());
    mDirtyOverlay = true;
    invalidate();
    return true;
}

bool IGraphics::keyToTextEntry(const IKeyPress& key)
{
    mDirtyOverlay = true;
    // Accept and Cancel return at once, since the field is closed by then. Every other key falls
    // through to a new layout, as an edit can change the width, and counts as handled.
    switch (mTextEntryField.OnKey(key)) {
    case TextField::EKey::Accept: EndTextEntry(true); return true;
    case TextField::EKey::Cancel: EndTextEntry(false); return true;
    case TextField::EKey::Copy:
        if (mPlatform) mPlatform->SetClipboardText(mTextEntryField.GetCopied());
        break;
    case TextField::EKey::Paste:
        if (mPlatform) mPlatform->RequestClipboardText();
        break;
    default: break;
    }
    layoutTextEntry();
    return true;
}

void IGraphics::OnClipboardText(const std::string& text)
{
    // Clipboard text arrives later than the request, so the entry may have closed meanwhile; the
    // text is then dropped.
    if (!mTextEntryControl) return;
    mTextEntryField.Insert(text);
    layoutTextEntry();
    mDirtyOverlay = true;
    invalidate();
}

void IGraphics::drawTextEntry()
{
    // The scale may have changed since the field opened.
    layoutTextEntry();
    mTextEntryField.Draw(mVG, nvgFontFor(mTextEntryText.mFont), mTextEntryBox, textEntryLook());
}
