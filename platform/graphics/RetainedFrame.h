#pragma once
// The editor's picture kept between frames in a framebuffer of its own, so that a frame can
// draw only what changed; every frame is then copied whole into the framebuffer that was
// bound when it began (the window's, or an offscreen target's). Needs the GL context current
// in every call.

#include <memory>

struct GlFramebuffer;

class RetainedFrame {
public:
    RetainedFrame();
    ~RetainedFrame();
    RetainedFrame(const RetainedFrame&) = delete;
    RetainedFrame& operator=(const RetainedFrame&) = delete;

    // Binds the kept framebuffer, w x h pixels, for drawing; remembers the framebuffer bound
    // before. lost is set when the kept picture is gone (first use, a new size). False when the
    // driver gives no such framebuffer: then nothing changed and the caller draws directly.
    bool Begin(int w, int h, bool& lost);
    // Copies the picture into the framebuffer bound before Begin, and binds that again.
    void Present();
    // Deletes the framebuffer; the next Begin reports the picture lost.
    void Release();

private:
    std::unique_ptr<GlFramebuffer> mBuffer;
    int mTarget = 0;
    int mWidth = 0, mHeight = 0;
};
