#pragma once
// Base of the windows' contents that the graphics layer draws for the window layer (popup
// menus, message boxes): a NanoVG context of its own in whatever GL context is current, the
// interface font, and a dirty flag. Coordinates are the panel window's pixels.

#include <string>

#include "GraphicsResources.h"
#include "IGraphicsStructs.h"

struct NVGcontext;

class Panel {
public:
    explicit Panel(float scale);
    virtual ~Panel();
    Panel(const Panel&) = delete;
    Panel& operator=(const Panel&) = delete;

    // With the panel window's GL 3.3 core context (stencil buffer) current.
    bool CreateDrawContext();
    void ReleaseDrawContext();
    // Draws into the current framebuffer of w x h pixels.
    void Draw(int w, int h);
    bool IsDirty() const { return mDirty; }

    // The size the panel wants now, in pixels.
    virtual int PreferredWidth() const = 0;
    virtual int PreferredHeight() const = 0;

    // True once the panel has an answer; the window closes then.
    virtual bool IsDone() const = 0;

    virtual void OnMouseMove(float x, float y) = 0;
    virtual void OnMouseDown(float x, float y, const IMouseMod& mod) = 0;
    virtual void OnMouseUp(float x, float y, const IMouseMod& mod) = 0;
    virtual bool OnKeyDown(const IKeyPress& key) = 0;

    // Draws into another NanoVG frame that has the interface font under fontName (the editor's
    // own surface, when a menu opens inside it).
    void DrawWith(NVGcontext* vg, const char* fontName);

    // The interface font's advance width of the text at the size (pixels), without GL.
    static float TextWidth(const char* str, float size);

protected:
    virtual void drawContents(NVGcontext* vg) = 0;
    const char* fontName() const { return mFontName.c_str(); }

    float mScale;
    bool mDirty = true;

private:
    NVGcontext* mVG = nullptr;
    std::string mFontName;
};
