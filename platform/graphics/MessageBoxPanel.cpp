/*
 * Lays out a message box once, in its constructor, and then turns mouse and key input into a
 * single answer. Wrapped lines, panel size and button rectangles are all computed there in scaled
 * pixels and are not recomputed later. The input handlers share the hovered and pressed button
 * indices, where -1 means none, and set the result. Once a result is set, presses, releases, keys
 * and Cancel no longer change it. Drawing only reads this state.
 */
#include "MessageBoxPanel.h"

#include <algorithm>
#include <cmath>

#include "nanovg.h"

namespace {
// All these lengths are for scale 1 and are multiplied by the panel's scale where they are used.
constexpr float kFontSize = 15.f;
constexpr float kLineHeight = 21.f;
constexpr float kMargin = 20.f;
constexpr float kButtonW = 88.f;
constexpr float kButtonH = 28.f;
constexpr float kButtonGap = 10.f;
constexpr float kMinWidth = 300.f;
constexpr float kMaxTextWidth = 520.f;

// Splits at line breaks, then wraps at spaces to fit the width (a word longer than the width
// is cut where it must be).
std::vector<std::string> wrap(const std::string& text, float width, float size)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (true) {
        const size_t end = text.find('\n', start);
        const std::string paragraph = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        std::string line;
        size_t i = 0;
        // The test is <= so that an empty paragraph still runs once and yields an empty line:
        // "a\n\nb" gives three lines. Repeated spaces inside a line survive as empty words, while
        // leading ones are lost.
        while (i <= paragraph.size()) {
            size_t next = paragraph.find(' ', i);
            if (next == std::string::npos) next = paragraph.size();
            const std::string word = paragraph.substr(i, next - i);
            const std::string candidate = line.empty() ? word : line + " " + word;
            // An empty line takes the word whatever its width; the loop below then cuts it if it
            // is too long.
            if (line.empty() || Panel::TextWidth(candidate.c_str(), size) <= width) {
                line = candidate;
            } else {
                lines.push_back(line);
                line = word;
            }
            // Finds the longest prefix that fits, then steps back over UTF-8 continuation bytes.
            // With "aé", three bytes, a cut at 2 would fall inside the é and moves to 1. At least
            // one byte goes each round, so the loop ends, and the remainder can still take
            // following words.
            while (Panel::TextWidth(line.c_str(), size) > width && line.size() > 1) {
                size_t cut = line.size() - 1;
                while (cut > 1 && Panel::TextWidth(line.substr(0, cut).c_str(), size) > width) --cut;
                while (cut > 1 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) --cut;
                lines.push_back(line.substr(0, cut));
                line = line.substr(cut);
            }
            i = next + 1;
        }
        lines.push_back(line);
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return lines;
}
}  // namespace

MessageBoxPanel::MessageBoxPanel(const char* text, const char* caption, EMsgBoxType type, float scale)
    : Panel(scale)
    , mText(text ? text : "")
    , mCaption(caption ? caption : "")
    , mType(type)
{
    const float s = mScale;
    mLines = wrap(mText, kMaxTextWidth * s, kFontSize * s);
    float textW = 0.f;
    for (const std::string& line : mLines) textW = std::max(textW, TextWidth(line.c_str(), kFontSize * s));
    // At scale 1 a text 400 wide gives a panel of 440, and a single line gives a height of 20 + 21
    // + 20 + 28 + 20 = 109. Rounding up means the integer casts in the Preferred methods cut
    // nothing off.
    mWidth = std::ceil(std::max(kMinWidth * s, textW + 2.f * kMargin * s));
    mHeight = std::ceil(kMargin * s + mLines.size() * kLineHeight * s + kMargin * s + kButtonH * s + kMargin * s);

    if (type == kMsgBoxYesNo) {
        mButtons.push_back({"Yes", kMsgBoxResultYes, {}});
        mButtons.push_back({"No", kMsgBoxResultNo, {}});
    } else {
        mButtons.push_back({"OK", kMsgBoxResultOK, {}});
    }
    // Right-aligned row, the first button leftmost.
    float right = mWidth - kMargin * s;
    const float top = mHeight - kMargin * s - kButtonH * s;
    // Placed from the right edge backwards. In a panel 300 wide at scale 1, No spans 192 to 280
    // and Yes 94 to 182.
    for (auto it = mButtons.rbegin(); it != mButtons.rend(); ++it) {
        it->bounds = IRECT(right - kButtonW * s, top, right, top + kButtonH * s);
        right -= (kButtonW + kButtonGap) * s;
    }
}

int MessageBoxPanel::PreferredWidth() const
{
    return static_cast<int>(mWidth);
}

int MessageBoxPanel::PreferredHeight() const
{
    return static_cast<int>(mHeight);
}

IRECT MessageBoxPanel::GetButtonBounds(int button) const
{
    // An index out of range gives an empty rectangle, which contains no point.
    return button >= 0 && button < NButtons() ? mButtons[button].bounds : IRECT();
}

void MessageBoxPanel::OnMouseMove(float x, float y)
{
    int hovered = -1;
    for (int i = 0; i < NButtons(); ++i)
        if (mButtons[i].bounds.Contains(x, y)) hovered = i;
    if (hovered != mHovered) {
        mHovered = hovered;
        mDirty = true;
    }
}

void MessageBoxPanel::OnMouseDown(float x, float y, const IMouseMod& mod)
{
    if (!mod.L || IsDone()) return;
    // The hover is refreshed first, as a press may come without a move before it. A press beside
    // the buttons leaves mPressed at -1.
    OnMouseMove(x, y);
    mPressed = mHovered;
    mDirty = true;
}

void MessageBoxPanel::OnMouseUp(float x, float y, const IMouseMod&)
{
    if (IsDone()) return;
    OnMouseMove(x, y);
    // Only a release over the button that was pressed answers. Pressing Yes and letting go over No
    // leaves the box open.
    if (mPressed >= 0 && mPressed == mHovered) mResult = mButtons[mPressed].result;
    mPressed = -1;
    mDirty = true;
}

bool MessageBoxPanel::OnKeyDown(const IKeyPress& key)
{
    // After an answer keys are reported as unhandled.
    if (IsDone()) return false;
    if (key.VK == kVK_RETURN || key.VK == kVK_SPACE)
        mResult = mType == kMsgBoxYesNo ? kMsgBoxResultYes : kMsgBoxResultOK;
    else if (key.VK == kVK_ESCAPE)
        mResult = mType == kMsgBoxYesNo ? kMsgBoxResultNo : kMsgBoxResultOK;
    else
        return false;
    mDirty = true;
    return true;
}

void MessageBoxPanel::Cancel()
{
    if (!IsDone()) mResult = kMsgBoxResultCancel;
}

void MessageBoxPanel::drawContents(NVGcontext* vg)
{
    const float s = mScale;
    nvgBeginPath(vg);
    nvgRect(vg, 0.f, 0.f, mWidth, mHeight);
    nvgFillColor(vg, nvgRGBA(240, 240, 240, 255));
    nvgFill(vg);
    nvgFontFace(vg, fontName());
    nvgFontSize(vg, kFontSize * s);
    nvgTextAlign(vg, NVG_ALIGN_LEFT | NVG_ALIGN_MIDDLE);
    nvgFillColor(vg, nvgRGBA(20, 20, 20, 255));
    // Text is aligned to its middle, so y starts at the centre of the first line: 30.5 at scale 1.
    float y = kMargin * s + 0.5f * kLineHeight * s;
    for (const std::string& line : mLines) {
        nvgText(vg, kMargin * s, y, line.c_str(), nullptr);
        y += kLineHeight * s;
    }
    // The first answer is Enter's.
    for (int i = 0; i < NButtons(); ++i)
        drawButton(vg, mButtons[i].bounds, mButtons[i].label, i == mPressed, i == mHovered, i == 0);
}
