#pragma once
// Keeps the host's current GL context across our drawing: pugl makes its own context current
// and leaves none current afterwards, which would break a host that draws with GL itself.

#include <GL/glx.h>

class GlContextGuard {
public:
    GlContextGuard()
        : mDisplay(glXGetCurrentDisplay())
        , mContext(glXGetCurrentContext())
        , mDraw(glXGetCurrentDrawable())
        , mRead(glXGetCurrentReadDrawable())
    {
    }
    ~GlContextGuard()
    {
        if (mContext && mDisplay)
            glXMakeContextCurrent(mDisplay, mDraw, mRead, mContext);
        else if (Display* d = glXGetCurrentDisplay())
            glXMakeContextCurrent(d, None, None, nullptr);
    }
    GlContextGuard(const GlContextGuard&) = delete;
    GlContextGuard& operator=(const GlContextGuard&) = delete;

private:
    Display* mDisplay;
    GLXContext mContext;
    GLXDrawable mDraw;
    GLXDrawable mRead;
};
