/*
 * Draws without a window, through a surfaceless EGL context and a framebuffer object, and moves
 * the pixels to and from PNG files. Init has to succeed first; Begin then prepares and clears a
 * buffer of the wanted size, the caller draws, and ReadPixels fetches the result at the size Begin
 * recorded. Failed steps in Init, and a buffer that cannot be made, leave their reason in mError.
 * Pixels are four bytes each, RGBA, top row first.
 */
#include "OffscreenTarget.h"

// Has to come before the GL headers, which declare the newer functions only when it is defined.
#define GL_GLEXT_PROTOTYPES 1
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstring>

#include "AtomicFile.h"
#include "GlFramebuffer.h"
#include "stb/stb_image.h"
#include "stb/stb_image_write.h"

namespace {
EGLDisplay surfacelessDisplay()
{
    auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    // The entry point belongs to an EGL extension and is looked up at run time; without it there
    // is no display to offer.
    if (!getPlatformDisplay) return EGL_NO_DISPLAY;
    return getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
}
}  // namespace

OffscreenTarget::OffscreenTarget() : mBuffer(std::make_unique<GlFramebuffer>()) {}

OffscreenTarget::~OffscreenTarget()
{
    // No display means Init never got past eglInitialize, so there is nothing to release.
    if (!mDisplay) return;
    auto display = static_cast<EGLDisplay>(mDisplay);
    if (mContext) {
        // GL deletions act on the current context, so this one is made current before the buffer
        // goes, then released before it is destroyed. The thread is left with no current context.
        eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, static_cast<EGLContext>(mContext));
        mBuffer->Delete();
        eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        eglDestroyContext(display, static_cast<EGLContext>(mContext));
    }
    // The display stays initialised: terminating it unloads the driver, which other contexts
    // of the process may still use, and leaves its allocations without a name.
}

bool OffscreenTarget::Init()
{
    // A repeated call builds nothing new and only makes the existing context current again.
    if (mContext)
        return eglMakeCurrent(static_cast<EGLDisplay>(mDisplay), EGL_NO_SURFACE, EGL_NO_SURFACE,
                              static_cast<EGLContext>(mContext)) == EGL_TRUE;
    EGLDisplay display = surfacelessDisplay();
    if (display == EGL_NO_DISPLAY) {
        mError = "EGL has no surfaceless platform";
        return false;
    }
    EGLint major = 0, minor = 0;
    if (!eglInitialize(display, &major, &minor)) {
        mError = "eglInitialize failed";
        return false;
    }
    mDisplay = display;
    // EGL creates OpenGL ES contexts by default, so desktop OpenGL must be bound before
    // eglCreateContext.
    if (!eglBindAPI(EGL_OPENGL_API)) {
        mError = "EGL offers no desktop OpenGL";
        return false;
    }
    // The surface type is named because EGL otherwise looks for configs that support windows.
    const EGLint configAttribs[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_NONE};
    EGLConfig config = nullptr;
    EGLint nConfigs = 0;
    // Surfaceless contexts may have no config at all; the framebuffer object carries the buffers.
    if (!eglChooseConfig(display, configAttribs, &config, 1, &nConfigs) || nConfigs < 1) config = EGL_NO_CONFIG_KHR;
    const EGLint contextAttribs[] = {
        EGL_CONTEXT_MAJOR_VERSION,           3,       EGL_CONTEXT_MINOR_VERSION, 3, EGL_CONTEXT_OPENGL_PROFILE_MASK,
        EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_NONE};
    EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, contextAttribs);
    if (context == EGL_NO_CONTEXT) {
        mError = "no OpenGL 3.3 core context";
        return false;
    }
    // Stored before it is made current, so that the destructor frees it even if that step fails,
    // and a later Init retries just that step.
    mContext = context;
    if (!eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context)) {
        mError = "eglMakeCurrent failed";
        return false;
    }
    return true;
}

bool OffscreenTarget::Begin(int w, int h)
{
    if (!mContext || w <= 0 || h <= 0) return false;
    // The buffer is kept while the size stays the same. A new size is recorded only once Make has
    // succeeded.
    if (w != mWidth || h != mHeight || !mBuffer->framebuffer) {
        if (!mBuffer->Make(w, h)) {
            mError = "framebuffer incomplete";
            return false;
        }
        mWidth = w;
        mHeight = h;
    }
    // Begin does not make the context current itself; it must already be current on this thread.
    glBindFramebuffer(GL_FRAMEBUFFER, mBuffer->framebuffer);
    glViewport(0, 0, w, h);
    glClearColor(0.f, 0.f, 0.f, 0.f);
    glClearStencil(0);
    glClear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    return true;
}

std::vector<std::uint8_t> OffscreenTarget::ReadPixels() const
{
    // Widened to size_t before multiplying, so large sizes do not overflow int. Without a
    // framebuffer the zero-filled vector is returned as it is.
    std::vector<std::uint8_t> pixels(static_cast<size_t>(mWidth) * mHeight * 4);
    if (!mBuffer->framebuffer) return pixels;
    glBindFramebuffer(GL_FRAMEBUFFER, mBuffer->framebuffer);
    // Rows must arrive without padding, since the flip below steps by exactly four bytes per
    // pixel.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, mWidth, mHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    // GL's first row is the bottom one.
    const size_t row = static_cast<size_t>(mWidth) * 4;
    std::vector<std::uint8_t> swap(row);
    // Swaps rows from both ends inwards. With 5 rows, 0 and 4 then 1 and 3 change places, and row
    // 2 stays.
    for (int y = 0; y < mHeight / 2; ++y) {
        std::uint8_t* a = pixels.data() + row * y;
        std::uint8_t* b = pixels.data() + row * (mHeight - 1 - y);
        std::memcpy(swap.data(), a, row);
        std::memcpy(a, b, row);
        std::memcpy(b, swap.data(), row);
    }
    return pixels;
}

bool WritePNG(const char* path, const std::vector<std::uint8_t>& rgba, int w, int h)
{
    // A 2 x 2 image needs at least 16 bytes; anything beyond the needed size is ignored.
    if (w <= 0 || h <= 0 || rgba.size() < static_cast<size_t>(w) * h * 4) return false;
    // Encoded in memory, then written whole or not at all.
    std::vector<std::uint8_t> png;
    // Appending keeps the output whole however many pieces the encoder delivers.
    const auto append = [](void* to, void* data, int size) {
        auto& out = *static_cast<std::vector<std::uint8_t>*>(to);
        const auto* bytes = static_cast<const std::uint8_t*>(data);
        out.insert(out.end(), bytes, bytes + size);
    };
    if (stbi_write_png_to_func(append, &png, w, h, 4, rgba.data(), w * 4) == 0) return false;
    return WriteFileAtomically(path, png.data(), png.size());
}

bool ReadPNG(const char* path, std::vector<std::uint8_t>& rgba, int& w, int& h)
{
    int n = 0;
    // The final 4 asks for RGBA whatever the file holds; n receives the file's own channel count
    // and is not used. On failure rgba is left untouched.
    unsigned char* data = stbi_load(path, &w, &h, &n, 4);
    if (!data) return false;
    rgba.assign(data, data + static_cast<size_t>(w) * h * 4);
    stbi_image_free(data);
    return true;
}
