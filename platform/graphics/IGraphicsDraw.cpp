// Drawing through NanoVG: layout units scaled to window pixels by one transform, so that
// shapes and text are drawn at the window's resolution and bitmaps are sampled from their
// full-resolution pixels.
#include <fstream>
#include <iterator>

// Must stand before gl.h: with it defined, the header also declares the newer GL functions as
// prototypes that can be called directly.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>

#include "IGraphics.h"
#include "Panel.h"
#include "PopupMenuPanel.h"
#include "RetainedFrame.h"
#include "nanovg.h"
#include "nanovg_gl.h"

namespace {
// Folds a blend weight into the colour's alpha, so A = 200 at 0.5 becomes 100. The components are
// ints and may lie outside 0..255; without the clamp the cast to unsigned char would wrap, turning
// 256 into 0.
NVGcolor toNVG(const IColor& c, float alpha = 1.f)
{
    return nvgRGBA(static_cast<unsigned char>(std::clamp(c.R, 0, 255)),
                   static_cast<unsigned char>(std::clamp(c.G, 0, 255)),
                   static_cast<unsigned char>(std::clamp(c.B, 0, 255)),
                   static_cast<unsigned char>(std::clamp(int(std::lround(c.A * alpha)), 0, 255)));
}

// CreateDrawContext registers this font in each new context. It is the last fallback in nvgFontFor
// and the font used for the tooltip and the inline menu.
constexpr const char* kInterfaceFontName = "__interface";

// Whether a fill or stroke of the colour leaves any trace.
bool paints(const IColor& c, const IBlend* blend)
{
    // Rounds the same way as toNVG, so that a shape is left out of the digest just when its
    // painted alpha would be 0. With A = 1, a weight of 0.4 gives 0 and leaves no trace, while 0.5
    // rounds up to 1 and counts.
    return std::lround(std::clamp(c.A, 0, 255) * BlendWeight(blend)) > 0;
}
}  // namespace

// Reads the font file into memory and, if a context exists, registers it there at once. Without a
// context the bytes wait in mFonts until CreateDrawContext registers them, so true then means only
// that the file was read. The first font loaded under an id wins: a repeated id returns true
// without opening the file.
bool IGraphics::LoadFont(const char* fontID, const char* fileNameOrResID)
{
    if (!fontID || !fileNameOrResID) return false;
    for (const Font& font : mFonts)
        if (font.id == fontID) return true;
    Font font;
    font.id = fontID;
    const std::string file = fileNameOrResID;
    // A name that starts with a slash is taken as a full path. Any other is appended to
    // mResourcePath as it stands, with no separator put between them.
    std::ifstream in(file.find('/') == 0 ? file : mResourcePath + file, std::ios::binary);
    if (!in) return false;
    font.data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (font.data.empty()) return false;
    mFonts.push_back(std::move(font));
    if (mVG) {
        Font& added = mFonts.back();
        // The final 0 tells NanoVG not to free the bytes. They belong to mFonts and have to stay
        // in place as long as the context uses the font.
        if (nvgCreateFontMem(mVG, added.id.c_str(), added.data.data(), int(added.data.size()), 0) < 0) {
            // Removing the entry keeps mFonts to fonts that the context accepted, and lets a later
            // call with the same id try again.
            mFonts.pop_back();
            return false;
        }
    }
    return true;
}

// Needs a current GL context, as does every method here that reaches NanoVG's GL side. Calling it
// again while a context exists changes nothing. Fonts loaded earlier are registered anew, because
// font handles belong to one NanoVG context and end with it.
bool IGraphics::CreateDrawContext()
{
    if (mVG) return true;
    // Stencil strokes keep a translucent outline even where its own segments overlap. They need a
    // stencil buffer, which is why Draw clears the stencil along with the colour.
    mVG = nvgCreateGL3(NVG_ANTIALIAS | NVG_STENCIL_STROKES);
    if (!mVG) return false;
    for (auto it = mFonts.begin(); it != mFonts.end();) {
        // A font that the new context refuses is dropped, so nvgFontFor can rely on the first
        // entry of mFonts being a registered one.
        if (nvgCreateFontMem(mVG, it->id.c_str(), it->data.data(), int(it->data.size()), 0) < 0)
            it = mFonts.erase(it);
        else
            ++it;
    }
    nvgCreateFont(mVG, kInterfaceFontName, InterfaceFontPath());
    SetAllControlsDirty();
    // Nothing has been painted in the new context yet, so damage relative to earlier frames would
    // not be enough.
    mFullRedraw = true;
    return true;
}

// Frees what depends on the context before the context itself: nvgDeleteImage needs a live mVG.
// The fonts' bytes stay in mFonts, so that CreateDrawContext can be called again afterwards.
void IGraphics::ReleaseDrawContext()
{
    if (!mVG) return;
    mRetained->Release();
    mFullRedraw = true;
    for (auto& [pixels, texture] : mTextures) nvgDeleteImage(mVG, texture.second);
    mTextures.clear();
    nvgDeleteGL3(mVG);
    mVG = nullptr;
}

// Returns the NanoVG image for the bitmap's pixels, uploading them on first use, or -1 if there is
// no context, no pixels or the upload fails. Bitmaps that share pixels share one texture, since
// the cache is keyed by the address of the pixels.
int IGraphics::nvgImageFor(const IBitmap& bitmap)
{
    const BitmapPixels* pixels = bitmap.GetPixels();
    if (!mVG || !pixels || pixels->width <= 0) return -1;
    auto found = mTextures.find(pixels);
    if (found != mTextures.end()) return found->second.second;
    // Mipmaps keep a bitmap smooth when it is drawn much smaller than its pixel size.
    const int image =
        nvgCreateImageRGBA(mVG, pixels->width, pixels->height, NVG_IMAGE_GENERATE_MIPMAPS, pixels->rgba.data());
    if (image <= 0) return -1;
    // The shared pointer stored beside the image keeps the pixels alive. Otherwise their address
    // could be reused by another bitmap, which would then be given this texture.
    mTextures.emplace(pixels, std::make_pair(bitmap.GetSharedPixels(), image));
    return image;
}

// Tries the requested id, then the first loaded font, then the interface font. The result is -1 if
// there is no context or none of the three is found, and callers then draw no text.
int IGraphics::nvgFontFor(const std::string& id) const
{
    if (!mVG) return -1;
    int font = id.empty() ? -1 : nvgFindFont(mVG, id.c_str());
    if (font < 0 && !mFonts.empty()) font = nvgFindFont(mVG, mFonts.front().id.c_str());
    if (font < 0) font = nvgFindFont(mVG, kInterfaceFontName);
    return font;
}

// Paints one frame in three stages: bring the controls up to date and find the damage, paint the
// whole window or just the damaged parts into the retained frame, then present it. If nothing
// changed, the retained picture is presented again without painting.
void IGraphics::Draw()
{
    if (!mVG) return;
    const int w = WindowWidth(), h = WindowHeight();
    // Has to precede findDamage, so that what the delegate's values change in the controls is
    // compared in this same frame.
    followDelegateValues();
    findDamage();
    bool lost = false;
    const bool retained = mRetained->Begin(w, h, lost);
    // Partial painting relies on the previous picture still being there. If it was lost or cannot
    // be retained, everything is painted. The overlays (text entry, tooltip, menu) are not part of
    // the controls' digests, so a change in them also asks for a full frame.
    if (lost || !retained || mDirtyOverlay) mFullRedraw = true;
    long painted = 0;
    // For a window of 1000 by 500, damage adding up to more than 250000 pixels turns the frame
    // into a full one; exactly half is still painted in parts.
    for (const IRECT& d : mDamage) painted += long(d.W()) * long(d.H());
    // Painting most of the window costs as much as painting all of it.
    if (2 * painted > long(w) * h) mFullRedraw = true;

    glViewport(0, 0, w, h);
    glClearColor(0.f, 0.f, 0.f, 1.f);
    const char* kind = "copy";
    if (mFullRedraw) {
        glDisable(GL_SCISSOR_TEST);
        glClear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        drawScene(nullptr);
        kind = "full";
        painted = long(w) * h;
    } else if (!mDamage.empty()) {
        // Each changed part on its own: cleared and painted again from the bottom control up,
        // as the whole window would be, and nothing outside it touched.
        glEnable(GL_SCISSOR_TEST);
        for (const IRECT& d : mDamage) {
            // GL counts rows from the bottom, while the boxes count from the top. In a window 600
            // high, a part from T = 100 to B = 150 gets its lower edge at 600 - 150 = 450 and a
            // height of 50.
            glScissor(int(d.L), h - int(d.B), int(d.W()), int(d.H()));
            glClear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
            drawScene(&d);
        }
        glDisable(GL_SCISSOR_TEST);
        kind = "part";
    }
    // The requests are dropped only after painting, since drawScene and the choice above still
    // read them.
    mDamage.clear();
    mFullRedraw = false;
    mDirtyOverlay = false;
    if (retained) mRetained->Present();
    mFrameLog.Count(kind, painted);
}

// Paints the controls from the bottom up, then the corner resizer, then the overlays on top. With
// a clip, given in window pixels, a control is skipped if the box it drew last does not meet the
// clip; one without a recorded box is always drawn.
void IGraphics::drawScene(const IRECT* clip)
{
    nvgBeginFrame(mVG, float(WindowWidth()), float(WindowHeight()), 1.f);
    nvgSave(mVG);
    nvgScale(mVG, mDrawScale, mDrawScale);
    auto draw = [&](IControl& control) {
        if (!control.IsHidden()) {
            const auto drawn = mDrawn.find(&control);
            if (!clip || drawn == mDrawn.end() || toWindowBox(drawn->second.box).Intersects(*clip)) {
                // Saved around each control, so that a transform, alpha or blend mode it leaves
                // set does not reach the next one.
                nvgSave(mVG);
                control.Draw(*this);
                nvgRestore(mVG);
            }
        }
        // Hidden controls are cleared too, or they would stay dirty for as long as they are
        // hidden.
        control.ClearDirty();
    };
    for (auto& control : mControls) draw(*control);
    if (mCornerResizer) draw(*mCornerResizer);
    // Ends the layout scale: the tooltip and the inline menu are placed in window pixels.
    nvgRestore(mVG);
    if (mTextEntryControl) drawTextEntry();
    if (!mTooltipShown.empty()) drawTooltip();
    if (mInlineMenu) {
        nvgSave(mVG);
        nvgTranslate(mVG, mInlineMenuX, mInlineMenuY);
        mInlineMenu->DrawWith(mVG, kInterfaceFontName);
        nvgRestore(mVG);
    }
    nvgEndFrame(mVG);
}

// Changes the alpha and composite operation of the current NanoVG state, so callers put it between
// nvgSave and nvgRestore. A null blend, or a method not listed, composites as source over.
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

// Draws one frame of a strip at the top left of bounds, without stretching: the bounds can cut the
// frame but not enlarge it. Frames count from 1, and a number outside the strip is clamped to its
// first or last frame.
void IGraphics::DrawBitmap(const IBitmap& bitmap, const IRECT& bounds, int frame, const IBlend* blend)
{
    frame = std::clamp(frame, 1, bitmap.N());
    const float fw = float(bitmap.FW()), fh = float(bitmap.FH());
    // While findDamage runs, mDigest is set and each drawing method records its call instead of
    // painting. The first argument of Call tells the kinds of call apart. Whatever alters the
    // picture has to be among the arguments, or a change in it would go unnoticed and the old
    // picture would stay.
    if (mDigest) {
        if (!bitmap.GetPixels() || bitmap.GetPixels()->width <= 0) return;
        const IRECT painted = IRECT::MakeXYWH(bounds.L, bounds.T, std::min(fw, bounds.W()), std::min(fh, bounds.H()));
        mDigest->Call(1, bitmap.GetPixels(), frame, bitmap.N(), int(bitmap.GetFramesAreHorizontal()), painted, blend)
            .Cover(painted);
        return;
    }
    const int image = nvgImageFor(bitmap);
    if (image < 0) return;
    // The pattern spans the whole strip and is shifted back so that the wanted frame lands on
    // bounds. With frames 100 wide side by side, frame 3 gives ox = 200, and the strip starts 200
    // units left of bounds.L.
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

// Stretches the whole bitmap over bounds, with no regard to frames or proportions.
void IGraphics::DrawFittedBitmap(const IBitmap& bitmap, const IRECT& bounds, const IBlend* blend)
{
    if (mDigest) {
        if (bitmap.GetPixels() && bitmap.GetPixels()->width > 0)
            mDigest->Call(2, bitmap.GetPixels(), bounds, blend).Cover(bounds);
        return;
    }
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

// Here, as in the other shapes, the blend counts only through its weight, which goes into the
// colour's alpha. No global alpha is set, so nothing has to be saved and restored.
void IGraphics::FillRect(const IColor& color, const IRECT& bounds, const IBlend* blend)
{
    if (mDigest) {
        if (paints(color, blend)) mDigest->Call(3, color, bounds, BlendWeight(blend)).Cover(bounds);
        return;
    }
    if (!mVG) return;
    nvgBeginPath(mVG);
    nvgRect(mVG, bounds.L, bounds.T, bounds.W(), bounds.H());
    nvgFillColor(mVG, toNVG(color, BlendWeight(blend)));
    nvgFill(mVG);
}

void IGraphics::DrawRect(const IColor& color, const IRECT& bounds, const IBlend* blend, float thickness)
{
    if (mDigest) {
        if (paints(color, blend)) mDigest->Call(4, color, bounds, BlendWeight(blend), thickness).Cover(bounds);
        return;
    }
    if (!mVG) return;
    // Inside the rectangle, so that the outline keeps to the bounds.
    const float half = 0.5f * thickness;
    nvgBeginPath(mVG);
    // A stroke lies half on each side of its path. For bounds from 10 to 110 and a thickness of 2,
    // the path runs from 11 to 109 and the stroke covers exactly 10 to 110.
    nvgRect(mVG, bounds.L + half, bounds.T + half, bounds.W() - thickness, bounds.H() - thickness);
    nvgStrokeColor(mVG, toNVG(color, BlendWeight(blend)));
    nvgStrokeWidth(mVG, thickness);
    nvgStroke(mVG);
}

void IGraphics::FillRoundRect(const IColor& color, const IRECT& bounds, float cornerRadius, const IBlend* blend)
{
    if (mDigest) {
        if (paints(color, blend)) mDigest->Call(5, color, bounds, cornerRadius, BlendWeight(blend)).Cover(bounds);
        return;
    }
    if (!mVG) return;
    nvgBeginPath(mVG);
    nvgRoundedRect(mVG, bounds.L, bounds.T, bounds.W(), bounds.H(), cornerRadius);
    nvgFillColor(mVG, toNVG(color, BlendWeight(blend)));
    nvgFill(mVG);
}

void IGraphics::FillCircle(const IColor& color, float cx, float cy, float r, const IBlend* blend)
{
    if (mDigest) {
        if (paints(color, blend))
            mDigest->Call(6, color, cx, cy, r, BlendWeight(blend)).Cover(IRECT(cx - r, cy - r, cx + r, cy + r));
        return;
    }
    if (!mVG) return;
    nvgBeginPath(mVG);
    nvgCircle(mVG, cx, cy, r);
    nvgFillColor(mVG, toNVG(color, BlendWeight(blend)));
    nvgFill(mVG);
}

void IGraphics::DrawCircle(const IColor& color, float cx, float cy, float r, const IBlend* blend, float thickness)
{
    if (mDigest) {
        // The stroke is centred on the radius, so r = 10 with a thickness of 4 reaches out to 12.
        // The covered box must include that outer half, or a rim of the old circle would remain
        // when it moves.
        const float outer = r + 0.5f * thickness;
        if (paints(color, blend))
            mDigest->Call(7, color, cx, cy, r, BlendWeight(blend), thickness)
                .Cover(IRECT(cx - outer, cy - outer, cx + outer, cy + outer));
        return;
    }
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
    if (mDigest) {
        const IRECT box(std::min({x1, x2, x3}), std::min({y1, y2, y3}), std::max({x1, x2, x3}), std::max({y1, y2, y3}));
        if (paints(color, blend)) mDigest->Call(8, color, x1, y1, x2, y2, x3, y3, BlendWeight(blend)).Cover(box);
        return;
    }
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
    if (mDigest) {
        const IRECT box(std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2));
        if (paints(color, blend))
            mDigest->Call(9, color, x1, y1, x2, y2, BlendWeight(blend), thickness).Cover(box.GetPadded(thickness));
        return;
    }
    if (!mVG) return;
    nvgBeginPath(mVG);
    nvgMoveTo(mVG, x1, y1);
    nvgLineTo(mVG, x2, y2);
    nvgStrokeColor(mVG, toNVG(color, BlendWeight(blend)));
    nvgStrokeWidth(mVG, thickness);
    nvgStroke(mVG);
}

namespace {
// Has to agree with anchorOf: this says which edge of the text sits on the anchor, and anchorOf
// puts the anchor on the same edge of the bounds. Any alignment other than the two named ones is
// centred.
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

// Draws one line of text anchored in bounds, without wrapping or clipping it, so long text can run
// past them. That is why the digest covers the box from textCover and not the bounds.
void IGraphics::DrawText(const IText& text, const char* str, const IRECT& bounds, const IBlend* blend)
{
    if (mDigest) {
        if (!str || !*str || !paints(text.mFGColor, blend)) return;
        mDigest->Call(10, str, text.mFont.c_str(), text.mSize, text.mFGColor, int(text.mAlign), int(text.mVAlign),
                      text.mAngle, bounds, BlendWeight(blend));
        mDigest->Cover(textCover(text, str, bounds));
        return;
    }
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
        // Moving the origin to the anchor first makes the text turn about its anchor and not about
        // the window's corner. The text is then drawn at 0, 0 in the turned system.
        nvgTranslate(mVG, x, y);
        nvgRotate(mVG, nvgDegToRad(text.mAngle));
        x = y = 0.f;
    }
    nvgText(mVG, x, y, str, nullptr);
    nvgRestore(mVG);
}

// Takes bounds as the area to align in and replaces it with the box of the text; the width is also
// returned. A text 40 wide centred in 0..100 gives 30..70, and aligned to the far side 60..100.
// The height is the font size, not the glyphs' real extent. Without a context or a font the width
// comes from Panel::TextWidth.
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

// Returns, in layout units, a box meant to hold all the ink that DrawText leaves. It errs on the
// large side: too large costs some repainting, too small leaves remains of old text.
IRECT IGraphics::textCover(const IText& text, const char* str, const IRECT& bounds) const
{
    float x = 0.f, y = 0.f;
    anchorOf(text, bounds, x, y);
    float box[4] = {x - 2.f * text.mSize, y - text.mSize, x + 2.f * text.mSize, y + text.mSize};
    const int font = mVG ? nvgFontFor(text.mFont) : -1;
    if (font >= 0) {
        nvgSave(mVG);
        nvgFontFaceId(mVG, font);
        nvgFontSize(mVG, text.mSize);
        nvgTextAlign(mVG, nvgAlignOf(text));
        nvgTextBounds(mVG, x, y, str, nullptr, box);
        nvgRestore(mVG);
    } else {
        const float w = Panel::TextWidth(str, text.mSize);
        // Without a font to measure with, the alignment is left aside and the full width is
        // allowed on both sides of the anchor.
        box[0] = std::min(box[0], x - w);
        box[2] = std::max(box[2], x + w);
    }
    // Glyphs reach a little beyond their advance and the line's extent.
    const float pad = 0.25f * text.mSize;
    IRECT r(box[0] - pad, box[1] - pad, box[2] + pad, box[3] + pad);
    if (text.mAngle != 0.f) {
        // Turned about the anchor: every corner stays within the farthest corner's distance.
        const float reach =
            std::hypot(std::max(std::abs(r.L - x), std::abs(r.R - x)), std::max(std::abs(r.T - y), std::abs(r.B - y)));
        r = IRECT(x - reach, y - reach, x + reach, y + reach);
    }
    return r;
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
    // The mouse position is kept in layout units and is scaled back to window pixels here.
    float x = mMouseX * mDrawScale + 12.f, y = mMouseY * mDrawScale + 16.f;
    // The lower limit is applied last, so a tooltip wider than the window starts at 0 and loses
    // its end, not its beginning. In a window 300 wide, one 80 wide that would start at 250 is
    // moved to 220.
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
