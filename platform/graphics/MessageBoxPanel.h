#pragma once
// A message box drawn and operated by the graphics layer: the text (wrapped), and OK or
// Yes/No buttons. Enter answers OK or Yes, Escape answers OK or No; clicks on the buttons
// answer. The caption is the window's title.

#include <string>
#include <vector>

#include "IPlugDialogs.h"
#include "Panel.h"

class MessageBoxPanel : public Panel {
public:
    MessageBoxPanel(const char* text, const char* caption, EMsgBoxType type, float scale = 1.f);

    int PreferredWidth() const override;
    int PreferredHeight() const override;
    bool IsDone() const override { return mResult != kMsgBoxNoResult; }

    void OnMouseMove(float x, float y) override;
    void OnMouseDown(float x, float y, const IMouseMod& mod) override;
    void OnMouseUp(float x, float y, const IMouseMod& mod) override;
    bool OnKeyDown(const IKeyPress& key) override;
    // The window was closed without an answer.
    void Cancel();

    const char* GetCaption() const { return mCaption.c_str(); }
    EMsgBoxType GetType() const { return mType; }
    // kMsgBoxNoResult until answered; closing without an answer gives Cancel.
    EMsgBoxResult GetResult() const { return mResult; }

    int NButtons() const { return static_cast<int>(mButtons.size()); }
    IRECT GetButtonBounds(int button) const;
    const std::vector<std::string>& GetLines() const { return mLines; }

protected:
    void drawContents(NVGcontext* vg) override;

private:
    struct Button {
        const char* label;
        EMsgBoxResult result;
        IRECT bounds;
    };

    std::string mText, mCaption;
    EMsgBoxType mType;
    std::vector<std::string> mLines;
    std::vector<Button> mButtons;
    float mWidth = 0.f, mHeight = 0.f;
    int mHovered = -1, mPressed = -1;
    EMsgBoxResult mResult = kMsgBoxNoResult;
};
