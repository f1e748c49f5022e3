/*
 * Gives a panel its own NanoVG context and wraps each redraw around the derived class's
 * drawContents. Draw paints nothing until CreateDrawContext has succeeded; it then clears the
 * framebuffer, opens a NanoVG frame and goes through DrawWith, which can equally be handed another
 * owner's context. Text is measured with a separate fontstash, so layout needs no GL.
 */
#include "Panel.h"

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

Panel::Panel(float scale) : mScale(scale > 0.f ? scale : 1.f), mFontName(kPanelFont) {}

Panel::~Panel()
{
    // Deletes GL objects if the context still exists, so the GL context it was created in must be
    // current here unless ReleaseDrawContext ran earlier.
    ReleaseDrawContext();
}

bool Panel::CreateDrawContext()
{
    if (mVG) return true;
    mVG = nvgCreateGL3(NVG_ANTIALIAS | NVG_STENCIL_STROKES);
    if (!mVG) return false;
    nvgCreateFont(mVG, kPanelFont, InterfaceFontPath());
    mDirty = true;
    return true;
}

void Panel::ReleaseDrawContext()
{
    if (!mVG) return;
    nvgDeleteGL3(mVG);
    mVG = nullptr;
}

void Panel::Draw(int w, int h)
{
    if (!mVG) return;
    glViewport(0, 0, w, h);
    glClearColor(0.f, 0.f, 0.f, 0.f);
    // NanoVG uses the stencil buffer for fills and for the stencil strokes requested at creation,
    // so it must start at zero.
    glClear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    nvgBeginFrame(mVG, float(w), float(h), 1.f);
    DrawWith(mVG, kPanelFont);
    nvgEndFrame(mVG);
}

void Panel::DrawWith(NVGcontext* vg, const char* fontName)
{
    // Stored before drawing because drawContents selects its face through fontName().
    mFontName = fontName ? fontName : kPanelFont;
    nvgSave(vg);
    drawContents(vg);
    nvgRestore(vg);
    mDirty = false;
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
