// NanoVG's OpenGL 3 back end, compiled once for the graphics layer.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include "nanovg.h"

namespace {
// The back end switches the scissor test off as it flushes a frame; the graphics layer sets
// the test itself, so that a frame that redraws part of the window paints only that part.
void glDisableButScissor(GLenum capability)
{
    if (capability != GL_SCISSOR_TEST) glDisable(capability);
}
}  // namespace

#define glDisable glDisableButScissor
#define NANOVG_GL3_IMPLEMENTATION
#include "nanovg_gl.h"
#undef glDisable
