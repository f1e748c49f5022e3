// Drawing through NanoVG: layout units scaled to window pixels by one transform, so that
// shapes and text are drawn at the window's resolution and bitmaps are sampled from their
// full-resolution pixels.
#include <fstream>
#include <iterator>

#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>

#include "IGraphics.h"
#include "Panel.h"
#include "PopupMenuPanel.h"
#include "nanovg.h"
#include "nanovg_gl.h"

namespace {
NVGcolor toNVG(const IColor& c, float alpha = 1.f)
{
    return nvgRGBA(static_cast<unsigned char>(std::clamp(c.R, 0, 255)),
                   static_cast<unsigned char>(std::clamp(c.G, 0, 255)),
                   static_cast<unsigned char>(std::clamp(c.B, 0, 255)),
                   static_cast<unsigned char>(std::clamp(int(std::lround(c.A * alpha)), 0, 255)));
}

constexpr const char* kInterfaceFontName = "__interface";
}  // namespace

bool IGraphics::LoadFont(const char* fontID, const char* fileNameOrResID)
{
    if (!fontID || !fileNameOrResID) return false;
    for (const Font& font : mFonts)
        if (font.id == fontID) return true;
    Font font;
    font.id = fontID;
    const std::string file = fileNameOrResID;
    std::ifstream in(file.find('/') == 0 ? file : mResourcePath + file, std::ios::binary);
    if (!in) return false;
    font.data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (font.data.empty()) return false;
    mFonts.push_back(std::move(font));
    if (mVG) {
        Font& added = mFonts.back();
        if (nvgCreateFontMem(mVG, added.id.c_str(), added.data.data(), int(added.data.size()), 0) < 0) {
            mFonts.pop_back();
            return false;
        }
    }
    return true;
}

bool IGraphics::CreateDrawContext()
{
    if (mVG) return true;
    mVG = nvgCreateGL3(NVG_ANTIALIAS | NVG_STENCIL_STROKES);
    if (!mVG) return false;
    for (auto it = mFonts.begin(); it != mFonts.end();) {
        if (nvgCreateFontMem(mVG, it->id.c_str(), it->data.data(), int(it->data.size()), 0) < 0)
            it = mFonts.erase(it);
        else
            ++it;
    }
    nvgCreateFont(mVG, kInterfaceFontName, InterfaceFontPath());
    SetAllControlsDirty();
    return true;
}

void IGraphics::ReleaseDrawContext()
{
    if (!mVG) return;
    for (auto& [pixels, texture] : mTextures) nvgDeleteImage(mVG, texture.second);
    mTextures.clear();
    nvgDeleteGL3(mVG);
    mVG = nullptr;
}

int IGraphics::nvgImageFor(const IBitmap& bitmap)
{
    const BitmapPixels* pixels = bitmap.GetPixels();
    if (!mVG || !pixels || pixels->width <= 0) return -1;
    auto found = mTextures.find(pixels);
    if (found != mTextures.end()) return found->second.second;
    const int image =
        nvgCreateImageRGBA(mVG, pixels->width, pixels->height, NVG_IMAGE_GENERATE_MIPMAPS, pixels->rgba.data());
    if (image <= 0) return -1;
    mTextures.emplace(pixels, std::make_pair(bitmap.GetSharedPixels(), image));
    return image;
}

int IGraphics::nvgFontFor(const std::string& id) const
{
    if (!mVG) return -1;
    int font = id.empty() ? -1 : nvgFindFont(mVG, id.c_str());
    if (font < 0 && !mFonts.empty()) font = nvgFindFont(mVG, mFonts.front().id.c_str());
    if (font < 0) font = nvgFindFont(mVG, kInterfaceFontName);
    return font;
}

void IGraphics::Draw()
{
    if (!mVG) return;
    const int w = WindowWidth(), h = WindowHeight();
    glViewport(0, 0, w, h);
    glClearColor(0.f, 0.f, 0.f, 1.f);
    glClear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    nvgBeginFrame(mVG, float(w), float(h), 1.f);
    nvgSave(mVG);
    nvgScale(mVG, mDrawScale, mDrawScale);
    for (auto& control : mControls) {
        if (!control->IsHidden()) {
            nvgSave(mVG);
            control->Draw(*this);
            nvgRestore(mVG);
        }
        control->ClearDirty();
    }
    if (mCornerResizer) {
        if (!mCornerResizer->IsHidden()) mCornerResizer->Draw(*this);
        mCornerResizer->ClearDirty();
    }
    if (mTextEntryControl) drawTextEntry();
    nvgRestore(mVG);
    if (!mTooltipShown.empty()) drawTooltip();
    if (mInlineMenu) {
        nvgSave(mVG);
        nvgTranslate(mVG, mInlineMenuX, mInlineMenuY);
        mInlineMenu->DrawWith(mVG, kInterfaceFontName);
        nvgRestore(mVG);
    }
    nvgEndFrame(mVG);
    mDirtyOverlay = false;
    mFrameLog.Count("full", w, h);
}

void IGraphics::setBlendAlpha(const IBlend* blend)
{
    nvgGlobalAlpha(mVG, BlendWeight(blend));
    NVGcompositeOperation op = NVG_SOURCE_OVER;
    if (blend) {
        switch (blend->mMethod) {
        case EBlend::Add: op = NVG_LIGHTER; break;
        case EBlend::SrcIn: op = NVG_SOURCE_IN; break;
        case EBlend::SrcOut: op = NVG_SOURCE_OUT; break;
        case EBlend::SrcAtop: op = NVG_ATOP; break;
        case EBlend::DstOver: op = NVG_DESTINATION_OVER; break;
        case EBlend::DstIn: op = NVG_DESTINATION_IN; break;
        case EBlend::DstOut: op = NVG_DESTINATION_OUT; break;
        case EBlend::DstAtop: op = NVG_DESTINATION_ATOP; break;
        case EBlend::XOR: op = NVG_XOR; break;
        case EBlend::Clear: op = NVG_COPY; break;
        default: break;
        }
    }
    nvgGlobalCompositeOperation(mVG, op);
}

void IGraphics::DrawBitmap(const IBitmap& bitmap, const IRECT& bounds, int frame, const IBlend* blend)
{
    const int image = nvgImageFor(bitmap);
    if (image < 0) return;
    frame = std::clamp(frame, 1, bitmap.N());
    const float fw = float(bitmap.FW()), fh = float(bitmap.FH());
    const float ox = bitmap.GetFramesAreHorizontal() ? fw * (frame - 1) : 0.f;
    const float oy = bitmap.GetFramesAreHorizontal() ? 0.f : fh * (frame - 1);
    nvgSave(mVG);
    setBlendAlpha(blend);
    const float w = std::min(fw, bounds.W()), h = std::min(fh, bounds.H());
    NVGpaint paint =
        nvgImagePattern(mVG, bounds.L - ox, bounds.T - oy, float(bitmap.W()), float(bitmap.H()), 0.f, image, 1.f);
    nvgBeginPath(mVG);
    nvgRect(mVG, bounds.L, bounds.T, w, h);
    nvgFillPaint(mVG, paint);
    nvgFill(mVG);
    nvgRestore(mVG);
}

void IGraphics::DrawFittedBitmap(const IBitmap& bitmap, const IRECT& bounds, const IBlend* blend)
{
    const int image = nvgImageFor(bitmap);
    if (image < 0) return;
    nvgSave(mVG);
    setBlendAlpha(blend);
    NVGpaint paint = nvgImagePattern(mVG, bounds.L, bounds.T, bounds.W(), bounds.H(), 0.f, image, 1.f);
    nvgBeginPath(mVG);
    nvgRect(mVG, bounds.L, bounds.T, bounds.W(), bounds.H());
    nvgFillPaint(mVG, paint);
    nvgFill(mVG);
    nvgRestore(mVG);
}

void IGraphics::FillRect(const IColor& color, const IRECT& bounds, const IBlend* blend)
{
    if (!mVG) return;
    nvgBeginPath(mVG);
    nvgRect(mVG, bounds.L, bounds.T, bounds.W(), bounds.H());
    nvgFillColor(mVG, toNVG(color, BlendWeight(blend)));
    nvgFill(mVG);
}

void IGraphics::DrawRect(const IColor& color, const IRECT& bounds, const IBlend* blend, float thickness)
{
    if (!mVG) return;
    // Inside the rectangle, so that the outline keeps to the bounds.
    const float half = 0.5f * thickness;
    nvgBeginPath(mVG);
    nvgRect(mVG, bounds.L + half, bounds.T + half, bounds.W() - thickness, bounds.H() - thickness);
    nvgStrokeColor(mVG, toNVG(color, BlendWeight(blend)));
    nvgStrokeWidth(mVG, thickness);
    nvgStroke(mVG);
}

void IGraphics::FillRoundRect(const IColor& color, const IRECT& bounds, float cornerRadius, const IBlend* blend)
{
    if (!mVG) return;
    nvgBeginPath(mVG);
    nvgRoundedRect(mVG, bounds.L, bounds.T, bounds.W(), bounds.H(), cornerRadius);
    nvgFillColor(mVG, toNVG(color, BlendWeight(blend)));
    nvgFill(mVG);
}

void IGraphics::FillCircle(const IColor& color, float cx, float cy, float r, const IBlend* blend)
{
    if (!mVG) return;
    nvgBeginPath(mVG);
    nvgCircle(mVG, cx, cy, r);
    nvgFillColor(mVG, toNVG(color, BlendWeight(blend)));
    nvgFill(mVG);
}

void IGraphics::DrawCircle(const IColor& color, float cx, float cy, float r, const IBlend* blend, float thickness)
{
    if (!mVG) return;
    nvgBeginPath(mVG);
    nvgCircle(mVG, cx, cy, r);
    nvgStrokeColor(mVG, toNVG(color, BlendWeight(blend)));
    nvgStrokeWidth(mVG, thickness);
    nvgStroke(mVG);
}

void IGraphics::FillTriangle(const IColor& color, float x1, float y1, float x2, float y2, float x3, float y3,
                             const IBlend* blend)
{
    if (!mVG) return;
    nvgBeginPath(mVG);
    nvgMoveTo(mVG, x1, y1);
    nvgLineTo(mVG, x2, y2);
    nvgLineTo(mVG, x3, y3);
    nvgClosePath(mVG);
    nvgFillColor(mVG, toNVG(color, BlendWeight(blend)));
    nvgFill(mVG);
}

void IGraphics::DrawLine(const IColor& color, float x1, float y1, float x2, float y2, const IBlend* blend,
                         float thickness)
{
    if (!mVG) return;
    nvgBeginPath(mVG);
    nvgMoveTo(mVG, x1, y1);
    nvgLineTo(mVG, x2, y2);
    nvgStrokeColor(mVG, toNVG(color, BlendWeight(blend)));
    nvgStrokeWidth(mVG, thickness);
    nvgStroke(mVG);
}

namespace {
int nvgAlignOf(const IText& text)
{
    int align = text.mAlign == EAlign::Near  ? NVG_ALIGN_LEFT
                : text.mAlign == EAlign::Far ? NVG_ALIGN_RIGHT
                                             : NVG_ALIGN_CENTER;
    align |= text.mVAlign == EVAlign::Top      ? NVG_ALIGN_TOP
             : text.mVAlign == EVAlign::Bottom ? NVG_ALIGN_BOTTOM
                                               : NVG_ALIGN_MIDDLE;
    return align;
}

void anchorOf(const IText& text, const IRECT& bounds, float& x, float& y)
{
    x = text.mAlign == EAlign::Near ? bounds.L : text.mAlign == EAlign::Far ? bounds.R : bounds.MW();
    y = text.mVAlign == EVAlign::Top ? bounds.T : text.mVAlign == EVAlign::Bottom ? bounds.B : bounds.MH();
}
}  // namespace

void IGraphics::DrawText(const IText& text, const char* str, const IRECT& bounds, const IBlend* blend)
{
    if (!mVG || !str || !*str) return;
    const int font = nvgFontFor(text.mFont);
    if (font < 0) return;
    float x = 0.f, y = 0.f;
    anchorOf(text, bounds, x, y);
    nvgSave(mVG);
    nvgFontFaceId(mVG, font);
    nvgFontSize(mVG, text.mSize);
    nvgTextAlign(mVG, nvgAlignOf(text));
    nvgFillColor(mVG, toNVG(text.mFGColor, BlendWeight(blend)));
    if (text.mAngle != 0.f) {
        nvgTranslate(mVG, x, y);
        nvgRotate(mVG, nvgDegToRad(text.mAngle));
        x = y = 0.f;
    }
    nvgText(mVG, x, y, str, nullptr);
    nvgRestore(mVG);
}

float IGraphics::MeasureText(const IText& text, const char* str, IRECT& bounds) const
{
    if (!str) str = "";
    float w = 0.f;
    const float h = text.mSize;
    if (mVG && nvgFontFor(text.mFont) >= 0) {
        nvgSave(mVG);
        nvgFontFaceId(mVG, nvgFontFor(text.mFont));
        nvgFontSize(mVG, text.mSize);
        w = nvgTextBounds(mVG, 0.f, 0.f, str, nullptr, nullptr);
        nvgRestore(mVG);
    } else {
        w = Panel::TextWidth(str, text.mSize);
    }
    float x = 0.f, y = 0.f;
    anchorOf(text, bounds, x, y);
    const float l = text.mAlign == EAlign::Near ? x : text.mAlign == EAlign::Far ? x - w : x - 0.5f * w;
    const float t = text.mVAlign == EVAlign::Top ? y : text.mVAlign == EVAlign::Bottom ? y - h : y - 0.5f * h;
    bounds = IRECT(l, t, l + w, t + h);
    return w;
}

void IGraphics::drawTextEntry()
{
    const IRECT& r = mTextEntryBounds;
    FillRect(mTextEntryText.mTextEntryBGColor, r);
    const int font = nvgFontFor(mTextEntryText.mFont);
    if (font < 0) return;
    IText style = mTextEntryText;
    style.mFGColor = mTextEntryText.mTextEntryFGColor;
    style.mAngle = 0.f;
    const IRECT inner = r.GetPadded(-2.f);
    IRECT box = inner;
    MeasureText(style, mTextEntryStr.c_str(), box);
    if (mTextEntrySelectAll && !mTextEntryStr.empty()) {
        IColor selection = style.mFGColor;
        selection.A = 64;
        FillRect(selection, box);
    }
    nvgSave(mVG);
    nvgScissor(mVG, r.L, r.T, r.W(), r.H());
    DrawText(style, mTextEntryStr.c_str(), inner);
    // The caret after the text before it.
    nvgFontFaceId(mVG, font);
    nvgFontSize(mVG, style.mSize);
    const float before =
        nvgTextBounds(mVG, 0.f, 0.f, mTextEntryStr.c_str(), mTextEntryStr.c_str() + mTextEntryCursor, nullptr);
    const float caretX = box.L + before;
    DrawLine(style.mFGColor, caretX, box.T, caretX, box.B, nullptr, std::max(1.f, 1.f / mDrawScale));
    nvgRestore(mVG);
}

void IGraphics::drawTooltip()
{
    // In window pixels, readable at every scale, below and right of the pointer, kept inside.
    const int font = nvgFindFont(mVG, kInterfaceFontName);
    if (font < 0) return;
    const float size = 14.f, pad = 4.f;
    nvgFontFaceId(mVG, font);
    nvgFontSize(mVG, size);
    const float w = nvgTextBounds(mVG, 0.f, 0.f, mTooltipShown.c_str(), nullptr, nullptr) + 2.f * pad;
    const float h = size + 2.f * pad;
    float x = mMouseX * mDrawScale + 12.f, y = mMouseY * mDrawScale + 16.f;
    x = std::max(0.f, std::min(x, float(WindowWidth()) - w));
    y = std::max(0.f, std::min(y, float(WindowHeight()) - h));
    nvgBeginPath(mVG);
    nvgRect(mVG, x, y, w, h);
    nvgFillColor(mVG, nvgRGBA(255, 255, 225, 240));
    nvgFill(mVG);
    nvgStrokeColor(mVG, nvgRGBA(0, 0, 0, 160));
    nvgStrokeWidth(mVG, 1.f);
    nvgStroke(mVG);
    nvgFillColor(mVG, nvgRGBA(0, 0, 0, 255));
    nvgTextAlign(mVG, NVG_ALIGN_LEFT | NVG_ALIGN_MIDDLE);
    nvgText(mVG, x + pad, y + 0.5f * h, mTooltipShown.c_str(), nullptr);
}
