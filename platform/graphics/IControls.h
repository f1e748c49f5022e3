#pragma once
// The stock controls: bitmaps, switches, sliders, knobs, buttons, text and the corner resizer.

#include "IControl.h"

// A bitmap showing the frame that matches its value.
class IBitmapControl : public IControl, public IBitmapBase {
public:
    IBitmapControl(float x, float y, const IBitmap& bitmap, int paramIdx = kNoParameter,
                   EBlend blend = EBlend::Default);
    IBitmapControl(const IRECT& bounds, const IBitmap& bitmap, int paramIdx = kNoParameter,
                   EBlend blend = EBlend::Default);
    void Draw(IGraphics& g) override { DrawBitmap(g); }
    void OnRescale() override {}
};

// A bitmap switch: every press steps to the next frame, wrapping to the first.
class IBSwitchControl : public IBitmapControl {
public:
    IBSwitchControl(float x, float y, const IBitmap& bitmap, int paramIdx = kNoParameter);
    IBSwitchControl(const IRECT& bounds, const IBitmap& bitmap, int paramIdx = kNoParameter);
    void OnInit() override;
    void OnMouseDown(float x, float y, const IMouseMod& mod) override;
    void OnMouseDblClick(float x, float y, const IMouseMod& mod) override { OnMouseDown(x, y, mod); }

protected:
    int mNumStates = 2;
};

// A momentary button: value 1 while pressed, 0 after release; the action runs at the press.
class IButtonControlBase : public IControl {
public:
    explicit IButtonControlBase(const IRECT& bounds, IActionFunction actionFunc = nullptr);
    void OnMouseDown(float x, float y, const IMouseMod& mod) override;
    void OnMouseUp(float x, float y, const IMouseMod& mod) override;
    void OnMouseDblClick(float x, float y, const IMouseMod& mod) override { OnMouseDown(x, y, mod); }
};

// Dragging, wheel and default handling shared by sliders and knobs.
class IDragControlBase : public IControl {
public:
    IDragControlBase(const IRECT& bounds, int paramIdx, EDirection dir, double gearing);

    void OnMouseDown(float x, float y, const IMouseMod& mod) override;
    void OnMouseUp(float x, float y, const IMouseMod& mod) override;
    void OnMouseWheel(float x, float y, const IMouseMod& mod, float d) override;
    void OnMouseDblClick(float x, float y, const IMouseMod& mod) override;

    void SetGearing(double gearing) { mGearing = gearing; }
    double GetGearing() const { return mGearing; }
    EDirection GetDirection() const { return mDirection; }
    void SetHideCursorOnDrag(bool hide) { mHideCursorOnDrag = hide; }
    bool GetHideCursorOnDrag() const { return mHideCursorOnDrag; }
    bool IsFineControl(const IMouseMod& mod) const { return mod.S || mod.C; }

protected:
    // The parameter's step in normalised units, 0 when not stepped.
    double normalizedStep() const;
    // Rounds to the step and clamps to 0..1.
    double quantize(double value) const;
    void beginDrag(const IMouseMod& mod);

    EDirection mDirection;
    double mGearing;
    bool mHideCursorOnDrag = true;
    bool mDragging = false;
    double mMouseDragValue = 0.0;  // value at the press, moved by the pointer's travel
    double mWheelStep = 0.01;
    double mWheelFineStep = 0.001;
};

// A slider: the handle moves along a track of the given length.
class ISliderControlBase : public IDragControlBase {
public:
    ISliderControlBase(const IRECT& bounds, int paramIdx, EDirection dir, double gearing, float handleSize);

    void OnMouseDown(float x, float y, const IMouseMod& mod) override;
    void OnMouseDrag(float x, float y, float dX, float dY, const IMouseMod& mod) override;
    void OnResize() override;

    const IRECT& GetTrackBounds() const { return mTrackBounds; }

protected:
    // Value along the track at the pointer.
    double valueAt(float x, float y) const;

    float mHandleSize;
    IRECT mTrackBounds;  // where the handle's leading edge travels
};

// A bitmap slider: handle image over an optional track image.
class IBSliderControl : public ISliderControlBase, public IBitmapBase {
public:
    IBSliderControl(float x, float y, float trackLength, const IBitmap& handleBitmap, const IBitmap& trackBitmap,
                    int paramIdx = kNoParameter, EDirection dir = EDirection::Vertical, double gearing = 4.0);
    IBSliderControl(const IRECT& bounds, const IBitmap& handleBitmap, const IBitmap& trackBitmap,
                    int paramIdx = kNoParameter, EDirection dir = EDirection::Vertical, double gearing = 4.0);
    void Draw(IGraphics& g) override;
    // Where the handle is drawn for the current value.
    IRECT GetHandleBounds(double value = -1.0) const;
    const IBitmap& GetTrackBitmap() const { return mTrackBitmap; }

protected:
    IBitmap mTrackBitmap;
};

// A knob: vertical or horizontal pointer travel over the control's extent / gearing covers 0..1.
class IKnobControlBase : public IDragControlBase {
public:
    IKnobControlBase(const IRECT& bounds, int paramIdx = kNoParameter, EDirection dir = EDirection::Vertical,
                     double gearing = 4.0);
    void OnMouseDown(float x, float y, const IMouseMod& mod) override;
    void OnMouseDrag(float x, float y, float dX, float dY, const IMouseMod& mod) override;
};

// A bitmap knob: frame 1 + (frames - 1) x value.
class IBKnobControl : public IKnobControlBase, public IBitmapBase {
public:
    IBKnobControl(float x, float y, const IBitmap& bitmap, int paramIdx = kNoParameter,
                  EDirection dir = EDirection::Vertical, double gearing = 4.0);
    IBKnobControl(const IRECT& bounds, const IBitmap& bitmap, int paramIdx = kNoParameter,
                  EDirection dir = EDirection::Vertical, double gearing = 4.0);
    void Draw(IGraphics& g) override { DrawBitmap(g); }
};

// Static text; ignores the mouse.
class ITextControl : public IControl {
public:
    ITextControl(const IRECT& bounds, const char* str = "", const IText& text = IText(),
                 const IColor& bgColor = COLOR_TRANSPARENT, bool setBoundsBasedOnStr = false);
    void Draw(IGraphics& g) override;
    void OnInit() override;
    virtual void SetStr(const char* str);
    const char* GetStr() const { return mStr.c_str(); }
    void SetBoundsBasedOnStr();

protected:
    std::string mStr;
    IColor mBGColor;
    bool mSetBoundsBasedOnStr;
};

// The triangle in the bottom-right corner that resizes the window by dragging; a double
// click returns to the size given at construction at scale 1. Always size x size pixels.
class ICornerResizerControl : public IControl {
public:
    ICornerResizerControl(const IRECT& graphicsBounds, float size, const IColor& color = IColor(255, 255, 255, 255),
                          const IColor& mouseOverColour = IColor(255, 255, 255, 255),
                          const IColor& dragColor = IColor(255, 255, 255, 255));
    void Draw(IGraphics& g) override;
    void OnRescale() override;
    void OnMouseDown(float x, float y, const IMouseMod& mod) override;
    void OnMouseDblClick(float x, float y, const IMouseMod& mod) override;
    void OnMouseOver(float x, float y, const IMouseMod& mod) override;
    void OnMouseOut() override;

protected:
    float mSize;
    ECursor mPrevCursorType = ECursor::ARROW;
    IRECT mInitialGraphicsBounds;
    IColor mColor, mMouseOverColor, mDragColor;
};
