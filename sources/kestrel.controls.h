#pragma once
// The front panel's own controls. They live while the editor window is open; the plug-in
// object is each control's editor delegate.

#include <functional>
#include <string>

#include "IControls.h"
#include "IGraphics.h"
#include "IPopupMenu.h"
#include "dumpresult.h"
#include "file.h"
#include "gui.h"
#include "wdlstring.h"

class Kestrel;
class Synth;

// The text style every panel text shares the font of.
inline constexpr const char* kPanelFont = "Roboto-Regular.ttf";

// Editor control identifiers, carried in the parameter-index slot of controls bound to no
// parameter.
namespace EditorTag {
enum {
    OptionMenu = -81,
    NumberDisplay = -82,
    MidiLearnSwitch = -83,
    SizeContext = -85,
    SeqRecordSwitch = -86,
};
}

// A control that shows the pointing hand while the pointer is over it.
template <typename Base>
class HandOnHover : public Base {
public:
    using Base::Base;
    void OnMouseOver(float x, float y, const IMouseMod& mod) override
    {
        Base::OnMouseOver(x, y, mod);
        this->GetUI()->SetMouseCursor(ECursor::HAND);
    }
    void OnMouseOut() override
    {
        Base::OnMouseOut();
        this->GetUI()->SetMouseCursor(ECursor::ARROW);
    }
};

// ---- window size --------------------------------------------------------------------------

// The scale of a window-size menu entry; 0 for anything outside the six sizes.
float guiScale(GUI::GUISize size);

// Invisible, beneath every other control: a right click on a free spot of the panel opens the
// window-size menu.
class IQFSizeContextControl : public IControl {
public:
    IQFSizeContextControl(const IRECT& bounds, int identifier);
    void OnInit() override;
    void OnMouseDown(float x, float y, const IMouseMod& mod) override;
    void OnPopupMenuSelection(IPopupMenu* menu, int valIdx) override;
    void Draw(IGraphics&) override {}

    IPopupMenu menu;
};

// The yellow triangle in the bottom-right corner.
class IQFCornerResizer : public ICornerResizerControl {
public:
    IQFCornerResizer(const IRECT& graphicsBounds, float size);
    void Draw(IGraphics& g) override;

    IColor normalColor{32, 255, 255, 0};
    IColor highlightColor{128, 255, 255, 0};
};

// ---- sliders and knob ---------------------------------------------------------------------

class IQFSliderControl : public IBSliderControl {
public:
    IQFSliderControl(float x, float y, float trackLength, const IBitmap& handle, const IBitmap& track, int paramIdx,
                     EDirection dir, double gearing);
    void OnInit() override;
    void OnMouseOver(float x, float y, const IMouseMod& mod) override;

    Synth* plugin = nullptr;
    int paramIndex;
};

class IQFKnobControl : public IBKnobControl {
public:
    IQFKnobControl(float x, float y, const IBitmap& bitmap, int paramIdx, EDirection dir, double gearing);
};

// ---- panel buttons and switches -----------------------------------------------------------

// A momentary panel button; its tag is the negated panel button number.
class IQFUtilityKick : public IButtonControlBase, public IBitmapBase {
public:
    static constexpr float kHitMargin = 16.f;

    IQFUtilityKick(float x, float y, int tag, const IBitmap& bitmap);
    void OnMouseDown(float x, float y, const IMouseMod& mod) override;
    void OnMouseUp(float x, float y, const IMouseMod& mod) override;
    void Draw(IGraphics& g) override { DrawBitmap(g); }

    int tag;
};

// Arms MIDI learn (or unlearn: a right click while off switches the mode); the indicator
// below it shows the mode.
class IQFSwitchMidiLearn : public IBSwitchControl {
public:
    IQFSwitchMidiLearn(float x, float y, const IBitmap& bitmap, int tag);
    void OnInit() override;
    void OnMouseDown(float x, float y, const IMouseMod& mod) override;
    void Draw(IGraphics& g) override;

    IBitmap learnBitmap;
    IRECT buttonRect;
    IRECT indicatorRect;
    bool learnMode = true;
};

// Shows and switches the sequencer's recording.
class IQFSeqRecordSwitch : public HandOnHover<IBitmapControl> {
public:
    IQFSeqRecordSwitch(float x, float y, const IBitmap& bitmap, int tag);
    void OnMouseDown(float x, float y, const IMouseMod& mod) override;
    void Draw(IGraphics& g) override;
};

// An on/off parameter switch lit by an LED at one end.
class IQFLEDSwitch : public HandOnHover<IControl> {
public:
    IQFLEDSwitch(const IRECT& bounds, int paramIndex, const IBitmap& led, bool ledRight);
    void OnMouseDown(float x, float y, const IMouseMod& mod) override;
    void Draw(IGraphics& g) override;

    IBitmap ledBitmap;
    IRECT ledRect;
};

// A program-parameter lever: hidden unless "Show All Parameters" is on or the pointer is over
// it; a press selects its parameter on the panel.
class IQFParamPanelControl : public IBSliderControl {
public:
    static constexpr float kTrackLength = 184.f;

    IQFParamPanelControl(float x, float y, const IBitmap& handle, const IBitmap& track, int paramIndex);
    void OnMouseDown(float x, float y, const IMouseMod& mod) override;
    void Draw(IGraphics& g) override;
};

// ---- displays -----------------------------------------------------------------------------

// "CHORD: %i NOTES  |  TEMPO: %.0f %s  |  SEQUENCER: %i STEPS" for the plug-in's state.
std::string infoLineText(const Kestrel& kestrel);

class IQFInfoDisplay : public IControl {
public:
    IQFInfoDisplay(float x, float y);
    void Draw(IGraphics& g) override;
    // Where the sequencer state goes with this line: its rectangle, moved right when the line
    // would reach into it.
    IRECT seqStateBounds(const IGraphics& g, const char* line) const;

    IText seqStateText;
    IRECT seqStateRect;
};

class IQFPresetName : public HandOnHover<IControl> {
public:
    static constexpr int kShownLength = 30;

    explicit IQFPresetName(const IRECT& bounds);
    void OnMouseDown(float x, float y, const IMouseMod& mod) override;
    void OnTextEntryCompletion(const char* str, int valIdx) override;
    void Draw(IGraphics& g) override;
    // The text as it fits into width in the style: whole, or cut with an ellipsis.
    static std::string fitted(const IGraphics& g, const IText& style, const char* text, float width);

    WDL_String name;
};

class IQFNumberDisplay : public IControl {
public:
    IQFNumberDisplay(const IRECT& bounds, int tag);
    void OnInit() override;
    void Draw(IGraphics& g) override;
    // The frame of the digit bitmaps that shows a digit code.
    static int digitFrame(int code);

    Kestrel* plugin = nullptr;
    IBitmap digits, digitsGreen, dot, dotGreen;
    IRECT digitRect[6];
    IRECT dotRect[3];
};

// ---- option menu --------------------------------------------------------------------------

class IQFOptionMenu : public HandOnHover<IControl> {
public:
    IQFOptionMenu(float x, float y, const IBitmap& bitmap, int paramIdx);
    void OnMouseDown(float x, float y, const IMouseMod& mod) override;
    void OnPopupMenuSelection(IPopupMenu* menu, int valIdx) override;
    void Draw(IGraphics& g) override;

    // Fills the menu with the items and their states of this moment.
    void buildMenu();
    // The command of item k of the (sub)menu, or -1 for one that runs none; window sizes
    // are not commands and give -1 too.
    int commandOf(const IPopupMenu* chosenIn, int k) const;
    void runCommand(File::Command command);
    static void replaceIllegalFileChar(char* name);

    IPopupMenu menu;
    IBitmap bitmap;

    // Folders remembered for the whole process.
    static WDL_String pathToPrograms, pathToSysEx, pathToStartUp;
    static bool pathsSetUp;

private:
    Kestrel& plugin() const;
    // The common steps of the file commands: the dialog, then (unless cancelled) the state
    // stored for a save, the operation with the chosen path, and its folder remembered. The
    // dialog may answer after this returns (the host's loop runs on meanwhile), so the
    // operation takes nothing from its caller's frame.
    void withFile(WDL_String& remembered, EFileAction action, const char* extension, const char* proposed,
                  std::function<void(const char* path)> operation);
    EMsgBoxResult message(const char* text, const char* caption, EMsgBoxType type);
    bool ask(const char* text, const char* caption) { return message(text, caption, kMsgBoxYesNo) != kMsgBoxResultNo; }
    bool askYes(const char* text, const char* caption)
    {
        return message(text, caption, kMsgBoxYesNo) == kMsgBoxResultYes;
    }
    void loadFailed() { message("Cannot load file!", "Error", kMsgBoxOK); }
    void saveFailed() { message(DumpMessages::kCannotSave, DumpMessages::kErrorCaption, kMsgBoxOK); }
};

// Sets folder to the folder part of path (no separator at its end; empty when path has no
// separator after its first character).
void makeNewFilePath(WDL_String& folder, const WDL_String& path);

// ---- tape-load dialog ---------------------------------------------------------------------

class IQFTapeLoadDialog : public IControl {
public:
    IQFTapeLoadDialog(float x, float y);
    void OnInit() override;
    void OnMouseDown(float x, float y, const IMouseMod& mod) override;
    void OnMouseOver(float x, float y, const IMouseMod& mod) override;
    void OnMouseOut() override;
    void OnTextEntryCompletion(const char* str, int valIdx) override;
    void Draw(IGraphics& g) override;

    void runCommand();
    int getHPFrequency();
    int getLPFrequency();
    int getThreshold();

    Kestrel* plugin = nullptr;
    File::Command command = File::LoadTapeBank;
    int editedField = 0;
    bool okHovered = false, cancelHovered = false;
    int originX, originY;
    IText labelText, valueText;
    IRECT highpassLabel, highpassSwitch, highpassField, highpassUnit;
    IRECT lowpassLabel, lowpassSwitch, lowpassField, lowpassUnit;
    IRECT thresholdLabel, thresholdField, thresholdUnit;
    IRECT okButton, cancelButton;
    // "%.0f" of any double: up to 309 digits, sign and terminator.
    char hpText[320] = {}, lpText[320] = {}, thresholdText[320] = {};
};

extern IColor dlgBackCol;
