#pragma once
// A single-line text field: the text, the caret and the selection, what the usual editing keys
// and a click do to them, and its drawing. The editor's text entry and the save panel's name
// field are both one. Positions are byte offsets of UTF-8 text, always at a character's start;
// geometry is in the pixels of whatever draws it, measured with the interface font.

#include <string>

#include "IGraphicsStructs.h"

struct NVGcontext;

class TextField {
public:
    enum class EKey {
        Ignored,  // not an editing key
        Handled,  // the text, caret or selection may have changed
        Accept,   // Enter
        Cancel,   // Escape
        Copy,     // Ctrl+C, Ctrl+X: put GetCopied() on the clipboard
        Paste,    // Ctrl+V: ask the clipboard, then Insert what it holds
    };

    // New text; with selectAll the first key typed replaces it, else the caret is at its end.
    void Reset(const std::string& text, bool selectAll);
    // At most this many characters (0: no limit); longer text is not cut until it is edited.
    void SetLimit(int characters) { mLimit = characters > 0 ? characters : 0; }

    const std::string& GetText() const { return mText; }
    size_t GetCaret() const { return mCaret; }
    size_t GetAnchor() const { return mAnchor; }
    bool HasSelection() const { return mCaret != mAnchor; }
    size_t SelectionStart() const { return mCaret < mAnchor ? mCaret : mAnchor; }
    size_t SelectionEnd() const { return mCaret < mAnchor ? mAnchor : mCaret; }
    const std::string& GetCopied() const { return mCopied; }

    EKey OnKey(const IKeyPress& key);
    // Typed or pasted text in place of the selection: only its first line, without control
    // characters or broken UTF-8, and only as much as the limit leaves room for.
    void Insert(const std::string& text);
    void SelectAll();
    // The caret to a position (moved to a character's start); extend keeps the anchor.
    void SetCaret(size_t position, bool extend);

    // ---- geometry and drawing (pixels) ------------------------------------------------------
    struct Look {
        float textSize = 14.f;
        EAlign align = EAlign::Near;
        IColor background = COLOR_WHITE;
        IColor ink = COLOR_BLACK;
        IColor border = IColor(255, 110, 110, 110);
        IColor selection = IColor(255, 52, 110, 200);
        IColor selectedInk = COLOR_WHITE;
    };
    // The inner margin of a box for text of this size.
    static float Padding(float textSize);
    // The width of the text at the size, without GL.
    static float Width(const std::string& text, float textSize);
    // The box's text origin for its size and alignment, scrolled so that the caret shows.
    void Layout(const IRECT& box, const Look& look);
    // The position nearest to x (after Layout).
    size_t PositionAt(float x) const;
    // The caret's x (after Layout).
    float CaretX() const;
    // Into the current NanoVG frame, with the font given (after Layout).
    void Draw(NVGcontext* vg, int font, const IRECT& box, const Look& look) const;

private:
    void erase(size_t from, size_t to);
    size_t previous(size_t pos) const;
    size_t next(size_t pos) const;
    size_t previousWord(size_t pos) const;
    size_t nextWord(size_t pos) const;
    float prefixWidth(size_t pos) const;

    std::string mText;
    size_t mCaret = 0;
    size_t mAnchor = 0;
    int mLimit = 0;
    std::string mCopied;
    // Layout: the text's left edge and the size it was measured at.
    float mTextX = 0.f;
    float mTextSize = 14.f;
};
