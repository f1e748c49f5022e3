#include "RetainedFrame.h"

#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

bool RetainedFrame::Begin(int w, int h, bool& lost)
{
    GLint target = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &target);
    lost = false;
    if (mFramebuffer && (w != mWidth || h != mHeight)) Release();
    if (!mFramebuffer) {
        lost = true;
        glGenFramebuffers(1, &mFramebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, mFramebuffer);
        glGenRenderbuffers(1, &mColor);
        glBindRenderbuffer(GL_RENDERBUFFER, mColor);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, w, h);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, mColor);
        // NanoVG fills through the stencil buffer.
        glGenRenderbuffers(1, &mStencil);
        glBindRenderbuffer(GL_RENDERBUFFER, mStencil);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, w, h);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, mStencil);
        glBindRenderbuffer(GL_RENDERBUFFER, 0);
        const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        if (!complete) {
            Release();
            glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(target));
            return false;
        }
        mWidth = w;
        mHeight = h;
    }
    mTarget = target;
    glBindFramebuffer(GL_FRAMEBUFFER, mFramebuffer);
    return true;
}

void RetainedFrame::Present()
{
    const auto target = static_cast<GLuint>(mTarget);
    glBindFramebuffer(GL_FRAMEBUFFER, target);
    // What lies beyond the picture (a window larger than the editor) shows black.
    glClearColor(0.f, 0.f, 0.f, 1.f);
    glClear(GL_COLOR_BUFFER_BIT);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, mFramebuffer);
    glBlitFramebuffer(0, 0, mWidth, mHeight, 0, 0, mWidth, mHeight, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_FRAMEBUFFER, target);
}

void RetainedFrame::Release()
{
    if (mFramebuffer) glDeleteFramebuffers(1, &mFramebuffer);
    if (mColor) glDeleteRenderbuffers(1, &mColor);
    if (mStencil) glDeleteRenderbuffers(1, &mStencil);
    mFramebuffer = mColor = mStencil = 0;
    mWidth = mHeight = 0;
}
