#pragma once

// Codes of the number display besides the digits 0 to 9; any negative code is dark.
namespace PanelGlyph {
enum { Blank = -1, Placeholder = 10, Poly = 11, Chord = 12, Hold = 13 };
}

// Panel button numbers; the editor's buttons carry them negated as tags.
enum PanelButton {
    kButtonTieRest = 87,
    kButtonSeq,
    kButtonPoly,
    kButtonChord,
    kButtonHold,
    kButtonDigit1,
    kButtonDigit2,
    kButtonDigit3,
    kButtonDigit4,
    kButtonDigit5,
    kButtonDigit6,
    kButtonDigit7,
    kButtonDigit8,
    kButtonBankHold,
    kButtonProgParam,
    kButtonDown,
    kButtonUp
};

// What the six-digit number display shows: program field (places 0, 1), parameter field
// (2, 3), value field (4, 5), three decimal points and the digit colour.
struct PanelDisplay {
    int digit[6] = {PanelGlyph::Blank, PanelGlyph::Blank, PanelGlyph::Blank,
                    PanelGlyph::Blank, PanelGlyph::Blank, PanelGlyph::Blank};
    bool dot[3] = {false, false, false};
    bool green = false;
};
