/*
 * Holds what every panel shares: one NanoVG context, the set-up and end of a frame, and small
 * hand-over flags for the clipboard, while the drawing itself is left to the subclass's
 * drawContents. Draw and DrawInto both end in DrawWith, which clears the dirty flag. Draw uses the
 * panel's own context and does nothing until CreateDrawContext has succeeded; DrawInto takes its
 * context from the caller. Text is measured apart from this, by a fontstash instance that needs no
 * GL.
 */
#include "Panel.h"

#include <algorithm>
#include <cmath>

#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>

#include "fontstash.h"
#include "nanovg.h"
#include "nanovg_gl.h"

namespace {
constexpr const char* kPanelFont = "interface";

// Text measuring without GL: fontstash's glyph metrics alone.
struct Measurer {
    FONScontext* stash = nullptr;
    int font = FONS_INVALID;

    Measurer()
    {
        // The render callbacks stay null, so fontstash keeps its glyph atlas in memory and makes
        // no GL calls.
        FONSparams params{};
        params.width = 256;
        params.height = 256;
        params.flags = FONS_ZERO_TOPLEFT;
        stash = fonsCreateInternal(&params);
        if (stash) font = fonsAddFont(stash, kPanelFont, InterfaceFontPath(), 0);
    }
    ~Measurer()
    {
        if (stash) fonsDeleteInternal(stash);
    }
};
}  // namespace

// Zero, a negative scale and NaN all become 1, because each of them fails the comparison.
Panel::Panel(float scale) : mScale(scale > 0.f ? scale : 1.f), mFontName(kPanelFont) {}

Panel::~Panel()
{
    ReleaseDrawContext();
}

NVGcontext* Panel::NewDrawContext()
{
    NVGcontext* vg = nvgCreateGL3(NVG_ANTIALIAS | NVG_STENCIL_STROKES);
    if (vg) nvgCreateFont(vg, kPanelFont, InterfaceFontPath());
    return vg;
}

void Panel::DeleteDrawContext(NVGcontext* vg)
{
    if (vg) nvgDeleteGL3(vg);
}

bool Panel::CreateDrawContext()
{
    if (mVG) return true;
    mVG = NewDrawContext();
    mDirty = true;
    return mVG != nullptr;
}

void Panel::ReleaseDrawContext()
{
    DeleteDrawContext(mVG);
    // The destructor releases again after an explicit release, so the pointer must be null by
    // then.
    mVG = nullptr;
}

void Panel::Draw(int w, int h, float originX, float originY)
{
    if (mVG) DrawInto(mVG, w, h, originX, originY);
}

void Panel::DrawInto(NVGcontext* vg, int w, int h, float originX, float originY)
{
    glViewport(0, 0, w, h);
    glClearColor(0.f, 0.f, 0.f, 0.f);
    glClear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    nvgBeginFrame(vg, float(w), float(h), 1.f);
    // Moves the panel so that the origin lands on the framebuffer's corner: with originX 100, an
    // item at x 130 is drawn at x 30.
    nvgTranslate(vg, -originX, -originY);
    DrawWith(vg, kPanelFont);
    nvgEndFrame(vg);
}

bool Panel::TakeCopiedText(std::string& text)
{
    if (!mCopyPending) return false;
    mCopyPending = false;
    text = mCopied;
    return true;
}

bool Panel::TakePasteRequest()
{
    const bool asked = mPastePending;
    mPastePending = false;
    return asked;
}

float Panel::ScaleForEditor(float editorScale)
{
    constexpr float kDefaultEditorScale = 0.5f;
    // A scale of 0.5 gives 1, 0.75 gives 1.5, and 2 gives 4, which is cut to 2. NaN would pass
    // through the clamp, hence the test before it.
    return std::isfinite(editorScale) ? std::clamp(editorScale / kDefaultEditorScale, 1.f, 2.f) : 1.f;
}

void Panel::DrawWith(NVGcontext* vg, const char* fontName)
{
    mFontName = fontName ? fontName : kPanelFont;
    // The frame may belong to someone else, so its font, colours and transform are put back
    // afterwards.
    nvgSave(vg);
    drawContents(vg);
    nvgRestore(vg);
    mDirty = false;
}

void Panel::drawButton(NVGcontext* vg, const IRECT& r, const char* label, bool pressed, bool hovered,
                       bool isDefault) const
{
    const float s = mScale;
    nvgBeginPath(vg);
    // The inset of half a unit on each side keeps an outline of width s inside r.
    nvgRoundedRect(vg, r.L + 0.5f * s, r.T + 0.5f * s, r.W() - s, r.H() - s, 4.f * s);
    nvgFillColor(vg, pressed   ? nvgRGBA(190, 200, 220, 255)
                     : hovered ? nvgRGBA(225, 232, 245, 255)
                               : nvgRGBA(252, 252, 252, 255));
    nvgFill(vg);
    nvgStrokeColor(vg, isDefault ? nvgRGBA(52, 110, 200, 255) : nvgRGBA(140, 140, 140, 255));
    nvgStrokeWidth(vg, (isDefault ? 2.f : 1.f) * s);
    nvgStroke(vg);
    nvgFillColor(vg, nvgRGBA(20, 20, 20, 255));
    nvgTextAlign(vg, NVG_ALIGN_CENTER | NVG_ALIGN_MIDDLE);
    nvgText(vg, r.MW(), r.MH(), label, nullptr);
}

float Panel::TextWidth(const char* str, float size)
{
    static Measurer measurer;
    if (!str || !*str || !measurer.stash || measurer.font == FONS_INVALID) return 0.f;
    fonsClearState(measurer.stash);
    fonsSetFont(measurer.stash, measurer.font);
    fonsSetSize(measurer.stash, size);
    return fonsTextBounds(measurer.stash, 0.f, 0.f, str, nullptr, nullptr);
}
