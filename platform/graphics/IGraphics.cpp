/*
 * Sets up and tears down the editor's surface and looks after its controls, size, images, timer,
 * dialogs and popup menus. Controls live in mControls, bottom one first; the corner resizer is
 * held apart, so loops over the controls do not reach it. Raw pointers such as mCapturedControl
 * and mPopupControl borrow from that list and are cleared before it is emptied. On a tick, OnTimer
 * calls IsDirty, which first brings the controls up to their parameters' values, and then asks the
 * window for a frame if one is needed. Callbacks that may arrive late check mAlive before using
 * the object.
 */
#include "IGraphics.h"

#include <cmath>
#include <fstream>
#include <iterator>

#include "IGraphicsPlatform.h"
#include "IPlugEditorDelegate.h"
#include "IPlugParameter.h"
#include "GraphicsResources.h"
#include "PopupMenuPanel.h"
#include "RetainedFrame.h"
#include "stb/stb_image.h"

namespace {
// An empty file counts as a failure, just like one that cannot be opened.
bool readFile(const std::string& path, std::vector<unsigned char>& data)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !data.empty();
}
}  // namespace

IGraphics* MakeGraphics(IEditorDelegate& dlg, int w, int h, int fps, float scale)
{
    return new IGraphics(dlg, w, h, fps, scale);
}

IGraphics::IGraphics(IEditorDelegate& dlg, int w, int h, int fps, float scale)
    : mDelegate(dlg)
    , mWidth(w)
    , mHeight(h)
    , mFPS(fps)
    , mDrawScale(scale)
    , mResourcePath(BundleResourcePath())
    , mRetained(std::make_unique<RetainedFrame>())
    , mAlive(std::make_shared<int>(0))
{
    // A NaN, infinite, zero or negative scale becomes 1, because window sizes are products of it.
    mDrawScale = std::isfinite(scale) && scale > 0.f ? scale : 1.f;
    mLastMouseMove = std::chrono::steady_clock::now();
}

IGraphics::~IGraphics()
{
    // The text entry borrows its control, so it ends before the controls are deleted. mAlive
    // expires only after this body, when the members are destroyed.
    if (mTextEntryControl) EndTextEntry(false);
    RemoveAllControls();
    ReleaseDrawContext();
}

void IGraphics::SetPlatform(IGraphicsPlatform* platform)
{
    // Losing the window cancels an open text entry, and does so while mPlatform still holds the
    // old value.
    if (!platform && mTextEntryControl) EndTextEntry(false);
    mPlatform = platform;
    SetAllControlsDirty();
}

int IGraphics::WindowWidth() const
{
    // Rounds to the nearest pixel, halves away from zero: 333 units at scale 1.5 give 499.5, so
    // 500.
    return static_cast<int>(std::lround(mWidth * mDrawScale));
}

int IGraphics::WindowHeight() const
{
    return static_cast<int>(std::lround(mHeight * mDrawScale));
}

void IGraphics::SetScaleConstraints(float lo, float hi)
{
    // Written as negations so that a NaN limit is rejected too; the earlier limits then stay. The
    // current scale is not touched until the next Resize.
    if (!(lo > 0.f) || !(hi >= lo)) return;
    mMinScale = lo;
    mMaxScale = hi;
}

// Takes effect at the next Resize. Each low limit must not exceed its high one, since Resize hands
// the pairs to std::clamp.
void IGraphics::SetSizeConstraints(int widthLo, int widthHi, int heightLo, int heightHi)
{
    mMinWidth = widthLo;
    mMaxWidth = widthHi;
    mMinHeight = heightLo;
    mMaxHeight = heightHi;
}

float IGraphics::ClampScale(float scale) const
{
    // std::clamp would let NaN through, as comparisons with it are false; Resize would then never
    // see the scale as unchanged.
    if (std::isnan(scale)) scale = mMinScale;
    return std::clamp(scale, mMinScale, mMaxScale);
}

void IGraphics::Resize(int w, int h, float scale, bool needsPlatformResize)
{
    scale = ClampScale(scale);
    w = std::clamp(w, std::max(1, mMinWidth), std::max(1, mMaxWidth));
    h = std::clamp(h, std::max(1, mMinHeight), std::max(1, mMaxHeight));
    // Compares the clamped values, so asking for scale 3 when already at a maximum of 2 does
    // nothing. It also ends a repeated call with the same size.
    if (w == mWidth && h == mHeight && scale == mDrawScale) return;
    mWidth = w;
    mHeight = h;
    mDrawScale = scale;
    // The new size and scale are stored first, because WindowWidth and WindowHeight compute from
    // them and the controls' handlers below may read them.
    if (needsPlatformResize && mPlatform) mPlatform->RequestResize(WindowWidth(), WindowHeight());
    for (auto& control : mControls) {
        control->OnResize();
        control->OnRescale();
    }
    if (mCornerResizer) mCornerResizer->OnRescale();
    SetAllControlsDirty();
    mFullRedraw = true;
}

void IGraphics::EndDragResize()
{
    mResizingInProcess = false;
    if (mCornerResizer) mCornerResizer->SetDirty(false);
}

void IGraphics::SetResourcePath(const char* path)
{
    // Null gives an empty path, which gets no slash, so names are then used as they are; "ui"
    // becomes "ui/".
    mResourcePath = path ? path : "";
    if (!mResourcePath.empty() && mResourcePath.back() != '/') mResourcePath += '/';
}

IBitmap IGraphics::LoadBitmap(const char* name, int nStates, bool framesAreHorizontal, int)
{
    if (!name || !*name) return IBitmap();
    // The key is the name without its folder, so a loaded name keeps its pixels after
    // SetResourcePath. Failed loads are cached as well and the file is not read again.
    auto cached = mBitmapCache.find(name);
    if (cached == mBitmapCache.end()) {
        auto pixels = std::make_shared<BitmapPixels>();
        pixels->name = name;
        std::vector<unsigned char> file;
        int w = 0, h = 0, n = 0;
        unsigned char* data = nullptr;
        // Artwork is at most a few thousand pixels a side; a header claiming more is damage.
        constexpr long kMaxPixels = 8192L * 8192L;
        // The header is checked before decoding, so a false size costs no memory. The limit is on
        // the total, 67,108,864 pixels, so 16384 x 4096 still passes. The final 4 forces four
        // channels, which the copy below relies on.
        if (readFile(mResourcePath + name, file) && file.size() < (1u << 30) &&
            stbi_info_from_memory(file.data(), static_cast<int>(file.size()), &w, &h, &n) && w > 0 && h > 0 &&
            long(w) * h <= kMaxPixels)
            data = stbi_load_from_memory(file.data(), static_cast<int>(file.size()), &w, &h, &n, 4);
        if (data) {
            pixels->width = w;
            pixels->height = h;
            pixels->rgba.assign(data, data + static_cast<size_t>(w) * h * 4);
            stbi_image_free(data);
        }
        cached = mBitmapCache.emplace(name, std::move(pixels)).first;
    }
    // A failed load has width 0 and is given a single frame, whatever nStates says.
    if (!cached->second->width) return IBitmap(cached->second, 1, false);
    return IBitmap(cached->second, nStates, framesAreHorizontal);
}

IControl* IGraphics::AttachControl(IControl* control, int ctrlTag, const char* group)
{
    if (!control) return nullptr;
    control->SetGraphics(this);
    control->SetDelegate(mDelegate);
    control->SetTag(ctrlTag);
    control->SetGroup(group);
    mControls.emplace_back(control);
    // The value is set before OnInit, so OnInit already sees the parameter's current value.
    if (const IParam* param = control->GetParam()) control->SetValue(param->GetNormalized());
    control->OnInit();
    control->SetDirty(false);
    return control;
}

IControl* IGraphics::AttachBackground(const char* fileName)
{
    // At the origin in the image's own size, whatever the design size is at this moment.
    IBitmap bitmap = LoadBitmap(fileName, 1, false);
    auto* control = new IBitmapControl(0.f, 0.f, bitmap);
    control->SetIgnoreMouse(true);
    control->SetGraphics(this);
    control->SetDelegate(mDelegate);
    // Inserting at the front puts it beneath the rest and raises the index of every control
    // already attached by one, which matters to callers of GetControl.
    mControls.emplace(mControls.begin(), control);
    mBackground = control;
    control->OnInit();
    return control;
}

void IGraphics::AttachCornerResizer(ICornerResizerControl* control, EUIResizerMode sizeMode, bool layoutOnResize)
{
    // Takes ownership and deletes the previous resizer; null just removes it.
    mCornerResizer.reset(control);
    mResizerMode = sizeMode;
    mLayoutOnResize = layoutOnResize;
    if (!control) return;
    control->SetGraphics(this);
    control->SetDelegate(mDelegate);
    control->OnRescale();
    control->OnInit();
}

IControl* IGraphics::GetControl(int idx) const
{
    return idx >= 0 && idx < NControls() ? mControls[idx].get() : nullptr;
}

IControl* IGraphics::GetControlWithTag(int ctrlTag) const
{
    // With duplicate tags the lowest control in drawing order wins.
    for (const auto& control : mControls)
        if (control->GetTag() == ctrlTag) return control.get();
    return nullptr;
}

void IGraphics::ForAllControls(const std::function<void(IControl&)>& func)
{
    // func must not attach or remove controls, as that would invalidate the running loop.
    for (auto& control : mControls) func(*control);
}

void IGraphics::RemoveAllControls()
{
    if (mTextEntryControl) EndTextEntry(false);
    mCapturedControl = nullptr;
    mMouseOverControl = nullptr;
    mTooltipControl = nullptr;
    mTooltipShown.clear();
    // A window menu may still answer after this; deliverPopup then finds no control and only asks
    // for a redraw.
    mPopupControl = nullptr;
    mInlineMenu.reset();
    mBackground = nullptr;
    mControls.clear();
    mCornerResizer.reset();
    // Entries are keyed by address, and a new control could get the address of a deleted one and
    // be taken for already drawn.
    mDrawn.clear();
    mDamage.clear();
    mFullRedraw = true;
}

void IGraphics::SetAllControlsDirty()
{
    for (auto& control : mControls) control->SetDirty(false);
    if (mCornerResizer) mCornerResizer->SetDirty(false);
}

void IGraphics::SetAllControlsClean()
{
    for (auto& control : mControls) control->ClearDirty();
    if (mCornerResizer) mCornerResizer->ClearDirty();
    mDirtyOverlay = false;
}

bool IGraphics::IsDirty()
{
    followDelegateValues();
    // With a draw context the drawings themselves are compared and the controls' dirty marks are
    // not consulted.
    if (mVG) {
        findDamage();
        return mFullRedraw || mDirtyOverlay || !mDamage.empty();
    }
    if (mDirtyOverlay) return true;
    if (mCornerResizer && mCornerResizer->IsDirty()) return true;
    for (const auto& control : mControls)
        if (control->IsDirty()) return true;
    return false;
}

void IGraphics::EnableTooltips(bool enable)
{
    mEnableTooltips = enable;
    // OnTimer needs mMouseOverControl to find a tooltip. Disabling tooltips leaves mouse-over
    // tracking on.
    if (enable) mEnableMouseOver = true;
    if (!enable && !mTooltipShown.empty()) {
        mTooltipShown.clear();
        mDirtyOverlay = true;
    }
}

void IGraphics::followDelegateValues()
{
    // Parameter changes from the host or the plug-in (any thread sets the values; only this
    // thread touches the controls).
    for (auto& control : mControls) {
        // The captured control is being moved by the user, and the parameter's value must not pull
        // it back during the drag.
        if (control.get() == mCapturedControl) continue;
        if (const IParam* param = control->GetParam()) control->SetValueFromDelegate(param->GetNormalized());
    }
}

void IGraphics::OnTimer()
{
    // Shows once per rest: the pointer must have been still for mTooltipDelay with no capture,
    // menu or text entry. Setting mDirtyOverlay here lets the IsDirty call below request the frame
    // in the same tick.
    if (mEnableTooltips && mTooltipShown.empty() && mMouseOverControl && !mCapturedControl && !mInlineMenu &&
        !mTextEntryControl && *mMouseOverControl->GetTooltip() &&
        std::chrono::steady_clock::now() - mLastMouseMove >= mTooltipDelay) {
        mTooltipShown = mMouseOverControl->GetTooltip();
        mTooltipControl = mMouseOverControl;
        mDirtyOverlay = true;
    }
    if (IsDirty()) invalidate();
}

void IGraphics::invalidate()
{
    if (mPlatform) mPlatform->Invalidate();
}

ECursor IGraphics::SetMouseCursor(ECursor cursor)
{
    const ECursor previous = mCursor;
    mCursor = cursor;
    if (mPlatform) mPlatform->SetMouseCursor(cursor);
    return previous;
}

void IGraphics::HideMouseCursor(bool hide)
{
    if (mPlatform) mPlatform->HideMouseCursor(hide);
}

EMsgBoxResult IGraphics::ShowMessageBox(const char* text, const char* caption, EMsgBoxType type,
                                        const std::function<void(EMsgBoxResult)>& completion)
{
    const EMsgBoxResult result = GetDialogs().ShowMessageBox(text, caption, type);
    if (completion) completion(result);
    return result;
}

bool IGraphics::PromptForFile(WDL_String& fileName, WDL_String& path, EFileAction action, const char* extensions,
                              const std::function<void(const WDL_String&, const WDL_String&)>& completion)
{
    bool chosen = mPlatform && mPlatform->PromptForFile(fileName, path, action, extensions ? extensions : "");
    // A dialog that succeeds without a file name counts as cancelled; the completion still runs,
    // with an empty name.
    chosen = chosen && fileName.GetLength() > 0;
    if (!chosen) fileName.Set("");
    if (completion) completion(fileName, path);
    return chosen;
}

void IGraphics::PromptForFileThen(const WDL_String& fileName, const WDL_String& path, EFileAction action,
                                  const char* extensions,
                                  std::function<void(const WDL_String& fileName, const WDL_String& path)> done)
{
    if (!mPlatform) {
        // done is called without a check, here and in the callback, so it must not be empty.
        done(WDL_String(), path);
        return;
    }
    std::weak_ptr<int> alive = mAlive;
    mPlatform->PromptForFileThen(fileName, path, action, extensions ? extensions : "",
                                 [alive, done = std::move(done)](const WDL_String& file, const WDL_String& folder) {
                                     if (!alive.expired()) done(file, folder);
                                 });
}

bool IGraphics::OpenURL(const char* url, const char*, const char*, const char*)
{
    return url && GetDialogs().OpenURL(url);
}

// ---- menus ---------------------------------------------------------------------------------

void IGraphics::CreatePopupMenu(IControl& control, IPopupMenu& menu, const IRECT& bounds, int valIdx)
{
    // Delivers the open field's text before this menu's state is recorded, since the receiving
    // control may react by opening a menu itself.
    if (mTextEntryControl) EndTextEntry(true);
    mPopupControl = &control;
    mPopupValIdx = valIdx;
    // Only the newest menu may answer: if menu 1 is still open when menu 2 is shown, the answer to
    // 1 no longer matches and is dropped.
    const unsigned serial = ++mPopupSerial;
    menu.SetChosenItemIdx(-1);
    const float x = bounds.L * mDrawScale, y = bounds.T * mDrawScale;
    if (mPlatform) {
        mInlineMenu.reset();
        std::weak_ptr<int> alive = mAlive;
        mPlatform->ShowPopupMenu(menu, x, y, [this, alive, serial](IPopupMenu* chosen) {
            // alive is tested first because mPopupSerial is a member and cannot be read once the
            // object is gone.
            if (alive.expired() || serial != mPopupSerial) return;
            deliverPopup(chosen);
        });
    } else {
        mInlineMenu = std::make_unique<PopupMenuPanel>(menu, 1.f);
        // Kept inside the surface where it fits.
        mInlineMenuX = std::max(0.f, std::min(x, float(WindowWidth() - mInlineMenu->PreferredWidth())));
        // On a surface 400 high, a panel of 150 asked for at 300 moves to 250. One of 500 would
        // give -100 and is set to 0, so its top stays visible.
        mInlineMenuY = std::max(0.f, std::min(y, float(WindowHeight() - mInlineMenu->PreferredHeight())));
        mDirtyOverlay = true;
    }
}

void IGraphics::deliverPopup(IPopupMenu* chosen)
{
    // The state is copied and cleared before the control is called, because its handler may open
    // another menu, which clearing afterwards would wipe out. chosen must not belong to the panel,
    // which is destroyed first.
    IControl* control = mPopupControl;
    const int valIdx = mPopupValIdx;
    mPopupControl = nullptr;
    mInlineMenu.reset();
    mDirtyOverlay = true;
    if (control) control->OnPopupMenuSelection(chosen, valIdx);
    invalidate();
}
