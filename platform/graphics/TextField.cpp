/*
 * Edits one line of UTF-8 held as bytes, with the selection being the span between caret and
 * anchor. OnKey turns a key into a caret move, an erasure or an Insert, and leaves the clipboard
 * to the caller through the code it returns. Insert and the deleting keys go through erase, which
 * collapses the selection. Layout works out mTextX and mTextSize, from which PositionAt, CaretX
 * and Draw measure, so it has to run again after a change of text, caret or box and before any of
 * these.
 */
#include "TextField.h"

#include <algorithm>
#include <cmath>

#include "Panel.h"
#include "nanovg.h"

namespace {
bool isContinuation(char c)
{
    // Bytes after the first in a UTF-8 character have the form 10xxxxxx: in C3 A9, A9 & C0 gives
    // 80, while C3 & C0 gives C0.
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

size_t characters(const std::string& s)
{
    size_t n = 0;
    for (char c : s)
        if (!isContinuation(c)) ++n;
    return n;
}

bool isSpace(char c)
{
    return c == ' ' || c == '\t';
}

// The first line of the text, without control characters and without bytes that form no
// UTF-8 character.
std::string cleaned(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '\n' || c == '\r') break;
        // The lead byte's high bits give the length; 0 marks a byte that cannot start a character.
        const size_t length = c < 0x80             ? 1
                              : (c & 0xE0) == 0xC0 ? 2
                              : (c & 0xF0) == 0xE0 ? 3
                              : (c & 0xF8) == 0xF0 ? 4
                                                   : 0;
        // The length is checked against the end before the next loop reads ahead. C0 and C1 are
        // refused because they could only spell ASCII in two bytes.
        bool whole = length > 0 && i + length <= text.size() && !(length > 1 && c < 0xC2);
        for (size_t k = 1; whole && k < length; ++k) whole = isContinuation(text[i + k]);
        if (!whole) {
            // Only one byte is dropped, so what follows a broken lead is still examined: C3 41
            // loses C3 and keeps "A".
            ++i;
            continue;
        }
        if (length > 1 || (c >= 0x20 && c != 0x7F)) out.append(text, i, length);
        i += length;
    }
    return out;
}
}  // namespace

// The limit stays as set, while the copied text and the scroll offset of the earlier text are
// dropped.
void TextField::Reset(const std::string& text, bool selectAll)
{
    mText = text;
    mCaret = mText.size();
    mAnchor = selectAll ? 0 : mCaret;
    mCopied.clear();
    mTextX = 0.f;
}

void TextField::SelectAll()
{
    mAnchor = 0;
    mCaret = mText.size();
}

size_t TextField::previous(size_t pos) const
{
    if (pos == 0) return 0;
    do --pos;
    while (pos > 0 && isContinuation(mText[pos]));
    return pos;
}

size_t TextField::next(size_t pos) const
{
    if (pos >= mText.size()) return mText.size();
    do ++pos;
    while (pos < mText.size() && isContinuation(mText[pos]));
    return pos;
}

// Blanks before the position go first, then the word: in "ab cd", 5 gives 3 and 3 gives 0. Testing
// single bytes is enough, since a space or tab never occurs inside a multi-byte character.
size_t TextField::previousWord(size_t pos) const
{
    while (pos > 0 && isSpace(mText[pos - 1])) --pos;
    while (pos > 0 && !isSpace(mText[pos - 1])) --pos;
    return pos;
}

size_t TextField::nextWord(size_t pos) const
{
    while (pos < mText.size() && !isSpace(mText[pos])) ++pos;
    while (pos < mText.size() && isSpace(mText[pos])) ++pos;
    return pos;
}

void TextField::SetCaret(size_t position, bool extend)
{
    // Clamped first, so that the loop below reads only inside the text; the end itself is a valid
    // position.
    position = std::min(position, mText.size());
    while (position > 0 && position < mText.size() && isContinuation(mText[position])) --position;
    mCaret = position;
    if (!extend) mAnchor = position;
}

void TextField::erase(size_t from, size_t to)
{
    if (to > from) mText.erase(from, to - from);
    // Runs even for an empty range, so caret and anchor always meet here.
    mCaret = mAnchor = from;
}

void TextField::Insert(const std::string& text)
{
    std::string add = cleaned(text);
    // Erased before the count, so the selection's characters make room: with a limit of 5 and two
    // of "hello" selected, have is 3 and room is 2.
    erase(SelectionStart(), SelectionEnd());
    if (mLimit > 0) {
        const size_t have = characters(mText);
        // Reset can leave text longer than the limit; the comparison keeps the unsigned
        // subtraction from wrapping.
        size_t room = have >= static_cast<size_t>(mLimit) ? 0 : mLimit - have;
        size_t cut = 0;
        // Advances by whole characters, so the cut never splits one.
        while (cut < add.size() && room > 0) {
            do ++cut;
            while (cut < add.size() && isContinuation(add[cut]));
            --room;
        }
        add.resize(cut);
    }
    mText.insert(mCaret, add);
    mCaret = mAnchor = mCaret + add.size();
}

TextField::EKey TextField::OnKey(const IKeyPress& key)
{
    const bool extend = key.S;
    switch (key.VK) {
    case kVK_RETURN: return EKey::Accept;
    case kVK_ESCAPE: return EKey::Cancel;
    case kVK_LEFT:
        // Without extend, a selection collapses to its edge on the arrow's side instead of moving
        // one step on.
        if (HasSelection() && !extend)
            SetCaret(SelectionStart(), false);
        else
            SetCaret(key.C ? previousWord(mCaret) : previous(mCaret), extend);
        return EKey::Handled;
    case kVK_RIGHT:
        if (HasSelection() && !extend)
            SetCaret(SelectionEnd(), false);
        else
            SetCaret(key.C ? nextWord(mCaret) : next(mCaret), extend);
        return EKey::Handled;
    case kVK_HOME: SetCaret(0, extend); return EKey::Handled;
    case kVK_END: SetCaret(mText.size(), extend); return EKey::Handled;
    case kVK_BACK:
        if (HasSelection())
            erase(SelectionStart(), SelectionEnd());
        else
            erase(key.C ? previousWord(mCaret) : previous(mCaret), mCaret);
        return EKey::Handled;
    case kVK_DELETE:
        if (HasSelection())
            erase(SelectionStart(), SelectionEnd());
        else
            erase(mCaret, key.C ? nextWord(mCaret) : next(mCaret));
        return EKey::Handled;
    default: break;
    }
    if (key.C && !key.A) {
        switch (key.VK) {
        case 'A': SelectAll(); return EKey::Handled;
        case 'C':
        case 'X':
            if (!HasSelection()) return EKey::Handled;
            // Taken before the erase, which would collapse the range it is read from.
            mCopied = mText.substr(SelectionStart(), SelectionEnd() - SelectionStart());
            if (key.VK == 'X') erase(SelectionStart(), SelectionEnd());
            return EKey::Copy;
        case 'V': return EKey::Paste;
        default: return EKey::Ignored;
        }
    }
    const unsigned char first = static_cast<unsigned char>(key.utf8[0]);
    // A key without text has a zero first byte and ends here as Ignored.
    if (key.C || key.A || first < 0x20 || first == 0x7F) return EKey::Ignored;
    Insert(key.utf8);
    return EKey::Handled;
}

// ---- geometry and drawing ------------------------------------------------------------------

float TextField::Padding(float textSize)
{
    return std::max(2.f, std::round(0.3f * textSize));
}

float TextField::Width(const std::string& text, float textSize)
{
    return Panel::TextWidth(text.c_str(), textSize);
}

float TextField::prefixWidth(size_t pos) const
{
    return Width(mText.substr(0, pos), mTextSize);
}

void TextField::Layout(const IRECT& box, const Look& look)
{
    mTextSize = look.textSize;
    const float pad = Padding(look.textSize);
    const float left = box.L + pad, right = box.R - pad;
    const float width = Width(mText, mTextSize);
    // Text that fits is placed afresh, which discards any earlier scroll.
    if (width <= right - left) {
        mTextX = look.align == EAlign::Near  ? left
                 : look.align == EAlign::Far ? right - width
                                             : 0.5f * (left + right - width);
        return;
    }
    // Too long for the box: scrolled as little as keeps the caret inside, never past the ends.
    const float caret = prefixWidth(mCaret);
    // Width exceeds the room here, so the lower bound is below the upper one, as clamp requires.
    // With left 4, right 104 and width 150, the range is -46 to 4; a caret at the text's end then
    // pulls mTextX to -46.
    mTextX = std::clamp(mTextX, right - width, left);
    if (mTextX + caret > right) mTextX = right - caret;
    if (mTextX + caret < left) mTextX = left - caret;
}

size_t TextField::PositionAt(float x) const
{
    size_t best = 0;
    float bestDistance = std::fabs(mTextX - x);
    for (size_t pos = 0; pos < mText.size();) {
        pos = next(pos);
        const float d = std::fabs(mTextX + prefixWidth(pos) - x);
        // On a tie the earlier position stays.
        if (d < bestDistance) {
            best = pos;
            bestDistance = d;
        }
    }
    return best;
}

float TextField::CaretX() const
{
    return mTextX + prefixWidth(mCaret);
}

void TextField::Draw(NVGcontext* vg, int font, const IRECT& box, const Look& look) const
{
    auto rgba = [](const IColor& c) { return nvgRGBA(c.R, c.G, c.B, c.A); };
    nvgSave(vg);
    nvgBeginPath(vg);
    nvgRect(vg, box.L, box.T, box.W(), box.H());
    nvgFillColor(vg, rgba(look.background));
    nvgFill(vg);
    nvgBeginPath(vg);
    // The half-pixel inset centres the one-pixel stroke on whole pixels.
    nvgRect(vg, box.L + 0.5f, box.T + 0.5f, box.W() - 1.f, box.H() - 1.f);
    nvgStrokeColor(vg, rgba(look.border));
    nvgStrokeWidth(vg, 1.f);
    nvgStroke(vg);
    // Keeps scrolled text off the border.
    nvgScissor(vg, box.L + 1.f, box.T + 1.f, box.W() - 2.f, box.H() - 2.f);
    if (font >= 0) {
        nvgFontFaceId(vg, font);
        nvgFontSize(vg, look.textSize);
        nvgTextAlign(vg, NVG_ALIGN_LEFT | NVG_ALIGN_MIDDLE);
    }
    const float y = box.MH();
    const float lineTop = y - 0.6f * look.textSize, lineH = 1.2f * look.textSize;
    IRECT selected;
    if (HasSelection()) {
        const float l = mTextX + prefixWidth(SelectionStart()), r = mTextX + prefixWidth(SelectionEnd());
        selected = IRECT(l, lineTop, r, lineTop + lineH);
        nvgBeginPath(vg);
        nvgRect(vg, selected.L, selected.T, selected.W(), selected.H());
        nvgFillColor(vg, rgba(look.selection));
        nvgFill(vg);
    }
    if (font >= 0 && !mText.empty()) {
        nvgFillColor(vg, rgba(look.ink));
        nvgText(vg, mTextX, y, mText.c_str(), nullptr);
        if (HasSelection()) {
            // The same text is drawn again from the same origin, clipped to the selection, so its
            // glyphs cover the first pass exactly. Intersecting keeps the box's clip, which
            // nvgScissor would replace.
            nvgIntersectScissor(vg, selected.L, selected.T, selected.W(), selected.H());
            nvgFillColor(vg, rgba(look.selectedInk));
            nvgText(vg, mTextX, y, mText.c_str(), nullptr);
        }
    }
    if (!HasSelection()) {
        const float x = std::round(CaretX()) + 0.5f;
        nvgBeginPath(vg);
        nvgMoveTo(vg, x, lineTop);
        nvgLineTo(vg, x, lineTop + lineH);
        nvgStrokeColor(vg, rgba(look.ink));
        nvgStrokeWidth(vg, std::max(1.f, std::round(look.textSize / 16.f)));
        nvgStroke(vg);
    }
    nvgRestore(vg);
}
