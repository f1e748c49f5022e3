#pragma once
// The editor's drawing surface: owns the controls, draws them with NanoVG into the current GL
// framebuffer, and routes the window's mouse and key events to them.
//
// Layout units: the design size (Width() x Height()); window pixels: layout units x scale.
// Everything runs on the main thread.

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "DrawDigest.h"
#include "FrameLog.h"
#include "IBitmap.h"
#include "IControl.h"
#include "IControls.h"
#include "IGraphicsStructs.h"
#include "IPlugDialogs.h"
#include "IPopupMenu.h"
#include "TextField.h"
#include "wdlstring.h"

class IEditorDelegate;
class IGraphicsPlatform;
class PopupMenuPanel;
class RetainedFrame;
struct NVGcontext;

class IGraphics {
public:
    IGraphics(IEditorDelegate& dlg, int w, int h, int fps = 60, float scale = 1.f);
    virtual ~IGraphics();
    IGraphics(const IGraphics&) = delete;
    IGraphics& operator=(const IGraphics&) = delete;

    // ---- window layer entry points ---------------------------------------------------------
    // The window, or null when there is none. WindowIsOpen follows it.
    void SetPlatform(IGraphicsPlatform* platform);
    IGraphicsPlatform* GetPlatform() const { return mPlatform; }
    bool WindowIsOpen() const { return mPlatform != nullptr; }

    // With a GL 3.3 core context current (stencil buffer present).
    bool CreateDrawContext();
    void ReleaseDrawContext();
    bool HasDrawContext() const { return mVG != nullptr; }
    // Draws the surface into the current framebuffer of WindowWidth() x WindowHeight(). The
    // picture is kept between frames: a frame paints again only what looks different since the
    // last, and copies the whole picture.
    void Draw();
    // Whether a frame would show anything new: every control's drawing is compared with what
    // it drew last (dirty marks alone ask for no frame). Without a draw context, whether
    // anything is marked dirty.
    bool IsDirty();
    // Frames drawn so far (see FrameLog), and the window pixels that the last one painted.
    uint64_t FrameCount() const { return mFrameLog.Frames(); }
    long LastFramePainted() const { return mFrameLog.LastPainted(); }
    // Controls follow their parameters, tooltips show, and the window is asked for a frame when
    // one would show anything new; about every 20 ms.
    void OnTimer();

    // Events in window pixels.
    void OnMouseDown(float x, float y, const IMouseMod& mod);
    void OnMouseUp(float x, float y, const IMouseMod& mod);
    void OnMouseDrag(float x, float y, float dX, float dY, const IMouseMod& mod);
    void OnMouseDblClick(float x, float y, const IMouseMod& mod);
    void OnMouseOver(float x, float y, const IMouseMod& mod);
    void OnMouseOut();
    void OnMouseWheel(float x, float y, const IMouseMod& mod, float delta);
    bool OnKeyDown(float x, float y, const IKeyPress& key);
    bool OnKeyUp(float x, float y, const IKeyPress& key);

    // ---- sizes -----------------------------------------------------------------------------
    int Width() const { return mWidth; }
    int Height() const { return mHeight; }
    IRECT GetBounds() const { return IRECT(0.f, 0.f, float(mWidth), float(mHeight)); }
    float GetDrawScale() const { return mDrawScale; }
    float GetTotalScale() const { return mDrawScale; }
    int WindowWidth() const;
    int WindowHeight() const;
    int FPS() const { return mFPS; }

    void SetScaleConstraints(float lo, float hi);
    void SetSizeConstraints(int widthLo, int widthHi, int heightLo, int heightHi);
    // New design size and scale (clamped to the constraints); asks the window for the new
    // pixel size when needsPlatformResize. Nothing happens when nothing changes.
    void Resize(int w, int h, float scale, bool needsPlatformResize = true);
    float ClampScale(float scale) const;

    // Corner-resizer drags.
    void StartDragResize() { mResizingInProcess = true; }
    void EndDragResize();
    bool GetResizingInProcess() const { return mResizingInProcess; }
    EUIResizerMode GetResizerMode() const { return mResizerMode; }
    bool GetLayoutOnResize() const { return mLayoutOnResize; }

    // ---- resources -------------------------------------------------------------------------
    // Folder of the images and fonts, ending in "/". Defaults to the Resources folder of the
    // bundle that holds this code.
    void SetResourcePath(const char* path);
    const char* GetResourcePath() const { return mResourcePath.c_str(); }
    // An image of nStates frames; empty (invalid) when the file is missing or damaged. The
    // target scale is accepted for the call's shape; images are always drawn from their full
    // resolution.
    IBitmap LoadBitmap(const char* name, int nStates = 1, bool framesAreHorizontal = false, int targetScale = 0);
    bool LoadFont(const char* fontID, const char* fileNameOrResID);

    // ---- controls --------------------------------------------------------------------------
    // Takes ownership, gives graphics and delegate, runs OnInit, puts it on top.
    IControl* AttachControl(IControl* control, int ctrlTag = kNoTag, const char* group = "");
    // The image at the origin, in its own size, beneath every other control; takes no clicks.
    IControl* AttachBackground(const char* fileName);
    void AttachCornerResizer(ICornerResizerControl* control, EUIResizerMode sizeMode = EUIResizerMode::Scale,
                             bool layoutOnResize = false);
    ICornerResizerControl* GetCornerResizer() const { return mCornerResizer.get(); }
    IControl* GetBackgroundControl() const { return mBackground; }
    int NControls() const { return static_cast<int>(mControls.size()); }
    IControl* GetControl(int idx) const;
    IControl* GetControlWithTag(int ctrlTag) const;
    void ForAllControls(const std::function<void(IControl&)>& func);
    void RemoveAllControls();
    void SetAllControlsDirty();
    void SetAllControlsClean();
    IEditorDelegate* GetDelegate() const { return &mDelegate; }

    // The topmost visible control under the point (layout units) that takes the mouse.
    IControl* GetMouseControl(float x, float y, bool mouseOver = false);
    IControl* GetCapturedControl() const { return mCapturedControl; }
    IControl* GetMouseOverControl() const { return mMouseOverControl; }
    void ReleaseMouseCapture();

    void EnableMouseOver(bool enable) { mEnableMouseOver = enable; }
    bool MouseOverEnabled() const { return mEnableMouseOver; }
    void EnableTooltips(bool enable);
    bool TooltipsEnabled() const { return mEnableTooltips; }
    // Rest of the pointer before a tooltip shows.
    void SetTooltipDelay(std::chrono::milliseconds delay) { mTooltipDelay = delay; }
    const char* GetTooltipShown() const { return mTooltipShown.c_str(); }
    bool PlatformSupportsMultiTouch() const { return false; }
    void EnableMultiTouch(bool enable) { mEnableMultiTouch = enable; }

    // ---- drawing (layout units; a null blend draws opaque) ---------------------------------
    // Frame 1..N of the bitmap (clamped) into the rectangle's top-left corner at one frame's size.
    void DrawBitmap(const IBitmap& bitmap, const IRECT& bounds, int frame = 1, const IBlend* blend = nullptr);
    // The whole image scaled into the rectangle.
    void DrawFittedBitmap(const IBitmap& bitmap, const IRECT& bounds, const IBlend* blend = nullptr);
    void FillRect(const IColor& color, const IRECT& bounds, const IBlend* blend = nullptr);
    void DrawRect(const IColor& color, const IRECT& bounds, const IBlend* blend = nullptr, float thickness = 1.f);
    void FillRoundRect(const IColor& color, const IRECT& bounds, float cornerRadius, const IBlend* blend = nullptr);
    void FillCircle(const IColor& color, float cx, float cy, float r, const IBlend* blend = nullptr);
    void DrawCircle(const IColor& color, float cx, float cy, float r, const IBlend* blend = nullptr,
                    float thickness = 1.f);
    void FillTriangle(const IColor& color, float x1, float y1, float x2, float y2, float x3, float y3,
                      const IBlend* blend = nullptr);
    void DrawLine(const IColor& color, float x1, float y1, float x2, float y2, const IBlend* blend = nullptr,
                  float thickness = 1.f);
    void DrawText(const IText& text, const char* str, const IRECT& bounds, const IBlend* blend = nullptr);
    // Width and height of the text in layout units; bounds becomes the text's box aligned in
    // bounds as DrawText would place it.
    float MeasureText(const IText& text, const char* str, IRECT& bounds) const;

    // ---- menus, text entry, dialogs --------------------------------------------------------
    // Shows the menu at the rectangle's top-left corner; returns at once. The choice reaches
    // control.OnPopupMenuSelection later. Without a window the menu opens inside the surface.
    void CreatePopupMenu(IControl& control, IPopupMenu& menu, const IRECT& bounds, int valIdx = 0);
    bool IsPopupMenuOpen() const { return mPopupControl != nullptr; }
    // A single-line field over the rectangle, in a box sized for its text and readable at any
    // scale; the text reaches control.OnTextEntryCompletion when Enter is pressed or the user
    // clicks elsewhere; Escape cancels.
    void CreateTextEntry(IControl& control, const IText& text, const IRECT& bounds, const char* str = "",
                         int valIdx = 0);
    void PromptUserInput(IControl& control, const IRECT& bounds, int valIdx = 0);
    bool IsTextEntryOpen() const { return mTextEntryControl != nullptr; }
    const char* GetTextEntryString() const { return mTextEntryField.GetText().c_str(); }
    const TextField& GetTextEntryField() const { return mTextEntryField; }
    // The open field's box and text size, in window pixels.
    IRECT GetTextEntryBox() const { return mTextEntryBox; }
    float GetTextEntryTextSize() const { return mTextEntryTextSize; }
    // Ends the open text entry; accept delivers the text, else nothing is delivered.
    void EndTextEntry(bool accept);
    // The clipboard's text that the window fetched for a paste.
    void OnClipboardText(const std::string& text);

    // Modal; the completion, when given, receives the answer before the call returns.
    EMsgBoxResult ShowMessageBox(const char* text, const char* caption, EMsgBoxType type,
                                 const std::function<void(EMsgBoxResult)>& completion = nullptr);
    // Modal file dialog; false with fileName emptied when there is no window or the dialog was
    // cancelled. The completion, when given, receives the file name and folder.
    bool
    PromptForFile(WDL_String& fileName, WDL_String& path, EFileAction action = EFileAction::Open,
                  const char* extensions = "",
                  const std::function<void(const WDL_String& fileName, const WDL_String& path)>& completion = nullptr);
    // The file dialog without holding up the host's loop where the window can (a save dialog
    // of a desktop program or of our own): done receives the chosen file's full path (empty
    // when cancelled or without a window) and its folder, before this returns or later; never
    // once the editor is gone.
    void PromptForFileThen(const WDL_String& fileName, const WDL_String& path, EFileAction action,
                           const char* extensions,
                           std::function<void(const WDL_String& fileName, const WDL_String& path)> done);
    // The address in the user's browser. The texts are accepted for the call's shape only.
    bool OpenURL(const char* url, const char* msgWindowTitle = nullptr, const char* confirmMsg = nullptr,
                 const char* errMsgOnFailure = nullptr);

    // The previous cursor.
    ECursor SetMouseCursor(ECursor cursor);
    void HideMouseCursor(bool hide = true);

    NVGcontext* GetNVGContext() const { return mVG; }

private:
    struct Font {
        std::string id;
        std::vector<unsigned char> data;
    };

    void toLayout(float& x, float& y) const;
    void onMouseOverAt(float x, float y, const IMouseMod& mod);
    void clearMouseOver();
    void deliverPopup(IPopupMenu* chosen);
    int nvgImageFor(const IBitmap& bitmap);
    int nvgFontFor(const std::string& id) const;
    void setBlendAlpha(const IBlend* blend);
    void drawTextEntry();
    void layoutTextEntry();
    TextField::Look textEntryLook() const;
    bool textEntryMouseDown(float x, float y, const IMouseMod& mod);
    void drawTooltip();
    // The controls, the text entry, the tooltip and the menu; with a clip (window pixels) only
    // the controls whose drawing reaches into it.
    void drawScene(const IRECT* clip);
    IRECT textCover(const IText& text, const char* str, const IRECT& bounds) const;
    void followDelegateValues();
    // Compares every control's drawing with its last and adds what changed to mDamage.
    void findDamage();
    void addDamage(const IRECT& layoutBox);
    // A layout box in window pixels, widened to whole pixels and the antialiased fringe.
    IRECT toWindowBox(const IRECT& layoutBox) const;
    void invalidate();
    bool keyToTextEntry(const IKeyPress& key);

    IEditorDelegate& mDelegate;
    IGraphicsPlatform* mPlatform = nullptr;
    NVGcontext* mVG = nullptr;

    int mWidth, mHeight, mFPS;
    float mDrawScale;
    float mMinScale = 0.25f, mMaxScale = 2.f;
    int mMinWidth = 0, mMaxWidth = 1 << 16, mMinHeight = 0, mMaxHeight = 1 << 16;

    std::string mResourcePath;
    std::map<std::string, std::shared_ptr<const BitmapPixels>> mBitmapCache;
    std::map<const BitmapPixels*, std::pair<std::shared_ptr<const BitmapPixels>, int>> mTextures;
    std::vector<Font> mFonts;

    std::vector<std::unique_ptr<IControl>> mControls;
    IControl* mBackground = nullptr;
    std::unique_ptr<ICornerResizerControl> mCornerResizer;
    EUIResizerMode mResizerMode = EUIResizerMode::Scale;
    bool mLayoutOnResize = false;
    bool mResizingInProcess = false;
    float mDragResizeStartX = 0.f, mDragResizeStartY = 0.f, mDragResizeStartScale = 1.f;

    IControl* mCapturedControl = nullptr;
    IControl* mMouseOverControl = nullptr;
    bool mEnableMouseOver = false;
    bool mEnableTooltips = false;
    bool mEnableMultiTouch = false;
    bool mDirtyOverlay = true;
    float mMouseX = 0.f, mMouseY = 0.f;  // layout units
    std::chrono::steady_clock::time_point mLastMouseMove;
    std::chrono::milliseconds mTooltipDelay{500};
    std::string mTooltipShown;
    IControl* mTooltipControl = nullptr;
    ECursor mCursor = ECursor::ARROW;

    // Open popup menu: the control that asked for it, and the in-surface panel when there is no window.
    IControl* mPopupControl = nullptr;
    int mPopupValIdx = 0;
    std::unique_ptr<PopupMenuPanel> mInlineMenu;
    float mInlineMenuX = 0.f, mInlineMenuY = 0.f;  // window pixels

    IControl* mTextEntryControl = nullptr;
    IText mTextEntryText;
    IRECT mTextEntryBounds;
    int mTextEntryValIdx = 0;
    TextField mTextEntryField;
    IRECT mTextEntryBox;  // window pixels
    float mTextEntryTextSize = 0.f;
    bool mTextEntrySelecting = false;  // a press in the field is being dragged

    FrameLog mFrameLog;
    // What each control drew last (layout units), for deciding what a frame must paint again.
    struct Drawn {
        uint64_t digest = 0;
        IRECT box;
        bool valid = false;
    };
    std::unordered_map<const IControl*, Drawn> mDrawn;
    std::vector<IRECT> mDamage;     // window pixels, disjoint
    bool mFullRedraw = true;        // the kept picture is gone or an overlay changed
    DrawDigest* mDigest = nullptr;  // set while controls draw only to be compared
    std::unique_ptr<RetainedFrame> mRetained;

    unsigned mPopupSerial = 0;
    // Expires with this object, so that a menu answer arriving late goes nowhere.
    std::shared_ptr<int> mAlive;
};

// The graphics factory's product.
IGraphics* MakeGraphics(IEditorDelegate& dlg, int w, int h, int fps = 60, float scale = 1.f);
