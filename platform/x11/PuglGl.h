#pragma once
// The GL set-up every editor window asks pugl for: a 3.3 core context with a stencil
// buffer (NanoVG needs one), double buffered, and swaps that never wait for the display,
// since they run inside the host's event loop.

#include "Pugl.h"

inline void UseEditorGl(PuglView* view)
{
    puglSetBackend(view, puglGlBackend());
    puglSetViewHint(view, PUGL_USE_COMPAT_PROFILE, PUGL_FALSE);
    puglSetViewHint(view, PUGL_CONTEXT_VERSION_MAJOR, 3);
    puglSetViewHint(view, PUGL_CONTEXT_VERSION_MINOR, 3);
    puglSetViewHint(view, PUGL_STENCIL_BITS, 8);
    puglSetViewHint(view, PUGL_DEPTH_BITS, 0);
    puglSetViewHint(view, PUGL_DOUBLE_BUFFER, PUGL_TRUE);
    puglSetViewHint(view, PUGL_SWAP_INTERVAL, 0);
    puglSetViewHint(view, PUGL_RESIZABLE, PUGL_FALSE);
}
