// The information line, the program name and the number display.

#include <algorithm>
#include <cstdio>
#include <string>

#include "kestrel.controls.h"
#include "kestrel.h"

namespace {

const IText kInfoStyle(24.f, IColor(96, 255, 255, 255), kPanelFont, EAlign::Near, EVAlign::Middle);
const IText kSeqStateStyle(24.f, IColor(255, 255, 128, 128), kPanelFont, EAlign::Near, EVAlign::Middle);

constexpr int kNameEntryLength = 30;
// Counted in characters, not bytes, because it is passed to utf8Prefix.
constexpr size_t kNameLimit = 255;
// Between the end of a long information line and the sequencer state after it.
constexpr float kSeqStateGap = 16.f;
constexpr const char* kEllipsis = "\u2026";

// The bytes of at most `count` UTF-8 characters at the start of text.
size_t utf8Prefix(const char* text, size_t count)
{
    // Each round takes one lead byte and then its continuation bytes, so a cut never splits a
    // character: for "é1" and a count of 1 the result is 2. The terminating zero is no
    // continuation byte, which ends the inner loop.
    size_t bytes = 0;
    for (size_t chars = 0; text[bytes] && chars < count; ++chars) {
        ++bytes;
        while ((static_cast<unsigned char>(text[bytes]) & 0xC0) == 0x80) ++bytes;
    }
    return bytes;
}

Kestrel& kestrelOf(const IControl& control)
{
    return *static_cast<Kestrel*>(control.GetDelegate());
}

}  // namespace

std::string infoLineText(const Kestrel& k)
{
    // An empty memory reads 0; otherwise the number shown is one more than the entries, so three
    // entries read 4 NOTES.
    const int chord = k.chordMemory.empty() ? 0 : static_cast<int>(k.chordMemory.size()) + 1;
    // The tempo and the label switch together: without host sync the sequencer's own frequency is
    // shown and the label stays empty.
    const double tempo = k.hostSync ? k.hostTempo : k.seqFrequency;
    const char* label = "";
    if (k.hostSync && k.syncDivision >= 0 && k.syncDivision < Kestrel::kSyncDivisions)
        label = Kestrel::syncDivisionLabels[k.syncDivision];
    char line[256];
    std::snprintf(line, sizeof line, "CHORD: %i NOTES  |  TEMPO: %.0f %s  |  SEQUENCER: %i STEPS", chord, tempo, label,
                  static_cast<int>(k.sequence.size()));
    return line;
}

IQFInfoDisplay::IQFInfoDisplay(float x, float y)
    : IControl(IRECT(x, y, x + 1024, y + 28))
    , seqStateText(kSeqStateStyle)
    , seqStateRect(x + 568, y, x + 768, y + 28)
{
    SetText(kInfoStyle);
}

IRECT IQFInfoDisplay::seqStateBounds(const IGraphics& g, const char* line) const
{
    // The box starts as the control's own rectangle, and the measurement shrinks it to the text,
    // so its right edge is where the line ends.
    IRECT box = GetRECT();
    g.MeasureText(GetText(), line, box);
    // In its place, or after a line too long for that (host clock, long sequences).
    const float shift = std::max(0.f, box.R + kSeqStateGap - seqStateRect.L);
    return seqStateRect.GetTranslated(shift, 0.f);
}

void IQFInfoDisplay::Draw(IGraphics& g)
{
    const Kestrel& k = kestrelOf(*this);
    const std::string line = infoLineText(k);
    g.DrawText(GetText(), line.c_str(), GetRECT());
    // An empty state string draws nothing and saves the second measurement.
    if (const char* state = k.getSeqState(); *state) g.DrawText(seqStateText, state, seqStateBounds(g, line.c_str()));
}

IQFPresetName::IQFPresetName(const IRECT& bounds) : HandOnHover(bounds)
{
    SetText(kInfoStyle);
    SetTextEntryLength(kNameEntryLength);
}

// Returns the text unchanged if it fits the width. If not even one character fits beside the
// ellipsis, the ellipsis alone is returned, whatever its width. A null text counts as empty.
std::string IQFPresetName::fitted(const IGraphics& g, const IText& style, const char* text, float width)
{
    std::string shown = text ? text : "";
    IRECT box;
    if (g.MeasureText(style, shown.c_str(), box) <= width) return shown;
    // Whole characters go from the end until the rest and the ellipsis fit.
    while (!shown.empty()) {
        // Steps back from the last byte to the lead byte of its character, so that a multi-byte
        // character is removed whole.
        size_t end = shown.size() - 1;
        while (end > 0 && (static_cast<unsigned char>(shown[end]) & 0xC0) == 0x80) --end;
        shown.erase(end);
        if (g.MeasureText(style, (shown + kEllipsis).c_str(), box) <= width) break;
    }
    return shown + kEllipsis;
}

void IQFPresetName::Draw(IGraphics& g)
{
    const Kestrel& k = kestrelOf(*this);
    const char* current = k.GetPresetName(k.GetCurrentPresetIdx());
    if (!current) current = "";
    // The name is limited twice: here by its number of characters, and when drawn by its width in
    // pixels.
    name.Set(current, static_cast<int>(utf8Prefix(current, kShownLength)));
    // Wide letters would reach past the panel's dark strip.
    if (!name.empty()) g.DrawText(GetText(), fitted(g, GetText(), name.Get(), GetRECT().W()).c_str(), GetRECT());
}

void IQFPresetName::OnMouseDown(float, float, const IMouseMod&)
{
    const Kestrel& k = kestrelOf(*this);
    const char* current = k.GetPresetName(k.GetCurrentPresetIdx());
    // The entry starts from the full preset name, not from the shortened text on show, so that
    // confirming it does not store the cut form.
    GetUI()->CreateTextEntry(*this, GetText(), GetRECT(), current ? current : "", 0);
}

void IQFPresetName::OnTextEntryCompletion(const char* str, int)
{
    // A null string gives an empty name, and a long one is cut at a character boundary.
    const std::string text(str ? str : "", str ? utf8Prefix(str, kNameLimit) : 0);
    kestrelOf(*this).ModifyCurrentPreset(text.c_str());
    // The argument false asks for a redraw without triggering the control's action.
    SetDirty(false);
}

IQFNumberDisplay::IQFNumberDisplay(const IRECT& bounds, int tag) : IControl(bounds, tag) {}

void IQFNumberDisplay::OnInit()
{
    plugin = static_cast<Kestrel*>(GetDelegate());
    IGraphics& g = *GetUI();
    digits = g.LoadBitmap("digits.png", 15);
    digitsGreen = g.LoadBitmap("digits_green.png", 15);
    dot = g.LoadBitmap("dot.png", 2);
    dotGreen = g.LoadBitmap("dot_green.png", 2);
    // Offsets from the control's left edge: three pairs of digits, 66 units apart within each
    // pair.
    static constexpr float digitLeft[6] = {14, 80, 194, 260, 384, 450};
    static constexpr float dotLeft[3] = {59, 239, 495};
    const float x = GetRECT().L, y = GetRECT().T;
    // The boxes take their size from the first digit set but also serve the green one, so both
    // bitmaps need frames of equal size.
    for (int i = 0; i < 6; ++i)
        digitRect[i] =
            IRECT::MakeXYWH(x + digitLeft[i], y + 16, static_cast<float>(digits.FW()), static_cast<float>(digits.FH()));
    for (int i = 0; i < 3; ++i)
        dotRect[i] =
            IRECT::MakeXYWH(x + dotLeft[i], y + 76, static_cast<float>(dot.FW()), static_cast<float>(dot.FH()));
}

// Bitmap frames count from 1, so the digit 7 uses frame 8. Codes outside 0 to Hold all fall to the
// last frame.
int IQFNumberDisplay::digitFrame(int code)
{
    if (code < 0 || code > PanelGlyph::Hold) return 15;
    return code + 1;
}

void IQFNumberDisplay::Draw(IGraphics& g)
{
    g.FillRect(COLOR_TRANSPARENT, GetRECT());
    // getDisplay rebuilds the state on this call, so the drawing reflects the present program,
    // parameter and mode.
    const PanelDisplay& display = *plugin->getDisplay();
    const IBitmap& digitSet = display.green ? digitsGreen : digits;
    const IBitmap& dotSet = display.green ? dotGreen : dot;
    for (int i = 0; i < 6; ++i) g.DrawBitmap(digitSet, digitRect[i], digitFrame(display.digit[i]));
    // Frame 2 is used for a dot that is set, frame 1 for one that is not.
    for (int i = 0; i < 3; ++i) g.DrawBitmap(dotSet, dotRect[i], display.dot[i] ? 2 : 1);
}
