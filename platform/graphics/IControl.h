#pragma once
// The base of every control: its rectangles, value, parameter binding, dirty and hidden state,
// and the mouse, key, menu and text-entry handlers that the graphics context routes to it.

#include <atomic>
#include <functional>
#include <string>

#include "IBitmap.h"
#include "IGraphicsStructs.h"

class IControl;
class IGraphics;
class IEditorDelegate;
class IParam;
class IPopupMenu;

using IActionFunction = std::function<void(IControl*)>;

class IControl {
public:
    // A negative parameter index binds no parameter.
    explicit IControl(const IRECT& bounds, int paramIdx = kNoParameter, IActionFunction actionFunc = nullptr);
    IControl(const IRECT& bounds, IActionFunction actionFunc) : IControl(bounds, kNoParameter, std::move(actionFunc)) {}
    virtual ~IControl();
    IControl(const IControl&) = delete;
    IControl& operator=(const IControl&) = delete;

    // Events, in layout units.
    virtual void OnMouseDown(float x, float y, const IMouseMod& mod);
    virtual void OnMouseUp(float x, float y, const IMouseMod& mod);
    virtual void OnMouseDrag(float x, float y, float dX, float dY, const IMouseMod& mod);
    // A second press: handled as a press (sliders and knobs return to the default).
    virtual void OnMouseDblClick(float x, float y, const IMouseMod& mod);
    virtual void OnMouseWheel(float x, float y, const IMouseMod& mod, float d);
    // Sets the mouse-over flag, redrawing when it changes.
    virtual void OnMouseOver(float x, float y, const IMouseMod& mod);
    virtual void OnMouseOut();
    // True when the key was handled.
    virtual bool OnKeyDown(float x, float y, const IKeyPress& key);
    virtual bool OnKeyUp(float x, float y, const IKeyPress& key);
    // After attaching, with graphics and delegate known.
    virtual void OnInit() {}
    // After the rectangle changed.
    virtual void OnResize() {}
    // After the graphics context's scale changed.
    virtual void OnRescale() {}
    // The (sub)menu with its chosen item index, or null when nothing was chosen.
    virtual void OnPopupMenuSelection(IPopupMenu* menu, int valIdx);
    // The text typed into a text entry that this control opened, when editing ends.
    virtual void OnTextEntryCompletion(const char* str, int valIdx);

    virtual void Draw(IGraphics& g) = 0;
    virtual bool IsHit(float x, float y) const { return mTargetRECT.Contains(x, y); }

    // Marks for redrawing; with triggerAction the value goes to the bound parameter (and the
    // host) and the action function runs.
    virtual void SetDirty(bool triggerAction = true, int valIdx = kNoValIdx);
    bool IsDirty() const { return mDirty.load(std::memory_order_relaxed); }
    void ClearDirty() { mDirty.store(false, std::memory_order_relaxed); }

    // Normalised value 0..1, clamped.
    virtual void SetValue(double value, int valIdx = 0);
    double GetValue(int valIdx = 0) const;
    int NVals() const { return 1; }
    // The value the host or plug-in sent; ignored while the user drags this control.
    virtual void SetValueFromDelegate(double value, int valIdx = 0);
    // Sets and sends the value as one gesture of its own (typed text, a menu choice).
    virtual void SetValueFromUserInput(double value, int valIdx = 0);
    void SetValueToDefault(int valIdx = kNoValIdx);

    int GetParamIdx(int valIdx = 0) const;
    void SetParamIdx(int paramIdx, int valIdx = 0);
    // The bound parameter, null when none or no delegate.
    const IParam* GetParam(int valIdx = 0) const;
    IParam* GetParam(int valIdx = 0);

    const IRECT& GetRECT() const { return mRECT; }
    void SetRECT(const IRECT& bounds) { mRECT = bounds; }
    const IRECT& GetTargetRECT() const { return mTargetRECT; }
    void SetTargetRECT(const IRECT& bounds) { mTargetRECT = bounds; }
    void SetTargetAndDrawRECTs(const IRECT& bounds)
    {
        mRECT = mTargetRECT = bounds;
        OnResize();
    }

    virtual void Hide(bool hide);
    bool IsHidden() const { return mHide; }
    virtual void SetDisabled(bool disable);
    bool IsDisabled() const { return mDisabled; }
    void SetIgnoreMouse(bool ignore) { mIgnoreMouse = ignore; }
    bool GetIgnoreMouse() const { return mIgnoreMouse; }
    void SetWantsMidi(bool) {}
    bool GetMouseIsOver() const { return mMouseIsOver; }
    bool GetMouseDblAsSingleClick() const { return mDblAsSingleClick; }
    void SetMouseDblAsSingleClick(bool single) { mDblAsSingleClick = single; }

    void SetTooltip(const char* str) { mTooltip = str ? str : ""; }
    const char* GetTooltip() const { return mTooltip.c_str(); }
    int GetTag() const { return mTag; }
    void SetTag(int tag) { mTag = tag; }
    const char* GetGroup() const { return mGroup.c_str(); }
    void SetGroup(const char* group) { mGroup = group ? group : ""; }

    const IText& GetText() const { return mText; }
    void SetText(const IText& text) { mText = text; }
    int GetTextEntryLength() const { return mTextEntryLength; }
    void SetTextEntryLength(int length) { mTextEntryLength = length; }

    // Opens a text entry for the bound parameter's value over the control (or the rectangle).
    void PromptUserInput(int valIdx = 0);
    void PromptUserInput(const IRECT& bounds, int valIdx = 0);

    void SetActionFunction(IActionFunction actionFunc) { mActionFunc = std::move(actionFunc); }
    IActionFunction GetActionFunction() const { return mActionFunc; }

    IGraphics* GetUI() const { return mGraphics; }
    IEditorDelegate* GetDelegate() const { return mDelegate; }
    // Set by IGraphics::AttachControl.
    void SetGraphics(IGraphics* graphics) { mGraphics = graphics; }
    void SetDelegate(IEditorDelegate& delegate) { mDelegate = &delegate; }

    // Gesture brackets around a change of the bound parameter from the user.
    void BeginInformHostOfParamChange(int valIdx = 0);
    void EndInformHostOfParamChange(int valIdx = 0);
    bool GetInGesture() const { return mInGesture; }

protected:
    IRECT mRECT;
    IRECT mTargetRECT;
    IText mText;
    int mTextEntryLength = 255;
    bool mMouseIsOver = false;
    // A redraw mark may come from another thread; the next timer tick draws it.
    std::atomic<bool> mDirty{true};
    bool mHide = false;
    bool mDisabled = false;
    bool mIgnoreMouse = false;
    bool mDblAsSingleClick = false;

private:
    void sendToDelegate(int valIdx);

    IGraphics* mGraphics = nullptr;
    IEditorDelegate* mDelegate = nullptr;
    int mParamIdx = kNoParameter;
    double mValue = 0.0;
    int mTag = kNoTag;
    std::string mGroup;
    std::string mTooltip;
    IActionFunction mActionFunc;
    bool mInGesture = false;
};

// A bitmap kept by a control, with its frame drawing. The control calls AttachIControl(this)
// in its constructor.
class IBitmapBase {
public:
    explicit IBitmapBase(const IBitmap& bitmap) : mBitmap(bitmap) {}
    virtual ~IBitmapBase() = default;

    // Frame 1 + (frames - 1) x value, rounded, centred in the control's bounds.
    void DrawBitmap(IGraphics& g);
    void AttachIControl(IControl* control) { mControl = control; }
    const IBitmap& GetBitmap() const { return mBitmap; }

protected:
    IBitmap mBitmap;
    IBlend mBlend;
    IControl* mControl = nullptr;
};
