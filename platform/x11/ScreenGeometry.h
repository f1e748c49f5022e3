#pragma once
// Where on the screen our own windows may go.

#include <X11/Xlib.h>

#include "IGraphicsStructs.h"

// The monitor (XRandR) that holds the point, else the nearest one; the whole screen when the
// server tells of no monitors.
IRECT MonitorAt(Display* display, int x, int y);
