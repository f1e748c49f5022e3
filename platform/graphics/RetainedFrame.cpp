/*
 * Redirects drawing into a kept framebuffer and copies the result out. Begin records the
 * framebuffer bound at that moment and Present writes to the recorded one, so Present needs a
 * successful Begin before it.
 */
#include "RetainedFrame.h"

#include "GlFramebuffer.h"

RetainedFrame::RetainedFrame() : mBuffer(std::make_unique<GlFramebuffer>()) {}

RetainedFrame::~RetainedFrame() = default;

bool RetainedFrame::Begin(int w, int h, bool& lost)
{
    GLint target = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &target);
    lost = false;
    // A new size drops the old buffer, so the branch below makes another and reports the picture
    // lost.
    if (mBuffer->framebuffer && (w != mWidth || h != mHeight)) Release();
    if (!mBuffer->framebuffer) {
        lost = true;
        if (!mBuffer->Make(w, h)) {
            glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(target));
            return false;
        }
        mWidth = w;
        mHeight = h;
    }
    mTarget = target;
    glBindFramebuffer(GL_FRAMEBUFFER, mBuffer->framebuffer);
    return true;
}

void RetainedFrame::Present()
{
    const auto target = static_cast<GLuint>(mTarget);
    glBindFramebuffer(GL_FRAMEBUFFER, target);
    // What lies beyond the picture (a window larger than the editor) shows black.
    glClearColor(0.f, 0.f, 0.f, 1.f);
    glClear(GL_COLOR_BUFFER_BIT);
    // Only the read binding changes; the draw binding is still the target, which the blit writes
    // to.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, mBuffer->framebuffer);
    glBlitFramebuffer(0, 0, mWidth, mHeight, 0, 0, mWidth, mHeight, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_FRAMEBUFFER, target);
}

void RetainedFrame::Release()
{
    mBuffer->Delete();
    mWidth = mHeight = 0;
}
