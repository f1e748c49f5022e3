/*
 * Finds the monitor that contains a point of the root window, or else the nearest one, falling
 * back to the whole screen when monitors can't be listed.
 */
#include "ScreenGeometry.h"

#include <X11/extensions/Xrandr.h>

#include <limits>

IRECT MonitorAt(Display* display, int x, int y)
{
    const int screen = DefaultScreen(display);
    IRECT best(0.f, 0.f, float(DisplayWidth(display, screen)), float(DisplayHeight(display, screen)));
    int event = 0, error = 0, major = 0, minor = 0;
    // Monitors came with RandR 1.5; asking an older server would be an X error.
    if (!XRRQueryExtension(display, &event, &error) || !XRRQueryVersion(display, &major, &minor) ||
        major * 100 + minor < 105)
        return best;
    int n = 0;
    XRRMonitorInfo* monitors = XRRGetMonitors(display, RootWindow(display, screen), True, &n);
    if (!monitors) return best;
    double bestDistance = std::numeric_limits<double>::max();
    for (int i = 0; i < n; ++i) {
        const XRRMonitorInfo& m = monitors[i];
        if (m.width <= 0 || m.height <= 0) continue;
        const IRECT r(float(m.x), float(m.y), float(m.x + m.width), float(m.y + m.height));
        // The right and bottom edges are exclusive: with a monitor from 0 to 1920, x 1919 has
        // distance 0 and x 1920 has 1, so a neighbour starting at 1920 wins.
        const double dx = x < r.L ? r.L - x : x >= r.R ? x - r.R + 1 : 0.0;
        const double dy = y < r.T ? r.T - y : y >= r.B ? y - r.B + 1 : 0.0;
        const double distance = dx * dx + dy * dy;
        // On a tie, as with mirrored monitors, the first one listed stays.
        if (distance < bestDistance) {
            bestDistance = distance;
            best = r;
        }
    }
    XRRFreeMonitors(monitors);
    return best;
}
