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
    // Draws into the current framebuffer of w x h pixels the part of the panel whose top-left
    // corner is at origin (a window that shows one part of a larger panel).
    void Draw(int w, int h, float originX = 0.f, float originY = 0.f);
    // The same for one of several windows, each with a NanoVG context of its own made with
    // NewDrawContext in its GL context.
    void DrawInto(NVGcontext* vg, int w, int h, float originX, float originY);
    static NVGcontext* NewDrawContext();
    static void DeleteDrawContext(NVGcontext* vg);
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
    virtual void OnMouseWheel(float x, float y, float delta) { (void)x, (void)y, (void)delta; }

    // The clipboard, for panels with text fields: the text copied and a paste asked for, each
    // taken once by the window, which answers a paste with OnPaste.
    bool TakeCopiedText(std::string& text);
    bool TakePasteRequest();
    virtual void OnPaste(const std::string& text) { (void)text; }

    // Draws into another NanoVG frame that has the interface font under fontName (the editor's
    // own surface, when a menu opens inside it).
    void DrawWith(NVGcontext* vg, const char* fontName);

    // The interface font's advance width of the text at the size (pixels), without GL.
    static float TextWidth(const char* str, float size);
    // The scale of the panels that an editor at this scale shows: their normal size at the
    // editor's default scale, larger with larger editors, at most double.
    static float ScaleForEditor(float editorScale);

protected:
    virtual void drawContents(NVGcontext* vg) = 0;
    // A push button; the default one (Enter's) has the stronger outline. The font is set.
    void drawButton(NVGcontext* vg, const IRECT& r, const char* label, bool pressed, bool hovered,
                    bool isDefault) const;
    const char* fontName() const { return mFontName.c_str(); }

    float mScale;
    bool mDirty = true;
    std::string mCopied;
    bool mCopyPending = false;
    bool mPastePending = false;

private:
    NVGcontext* mVG = nullptr;
    std::string mFontName;
};
