#pragma once

#include <cmath>

// A phase in -1..1 advanced by `step` and brought back into -1..1. A rate beyond a whole
// cycle per update, or a negative one, still keeps the phase in range; not-a-number restarts.
inline double wrapPhase(double phase)
{
    if (phase >= 1.0 || phase < -1.0) phase -= 2.0 * std::floor((phase + 1.0) * 0.5);
    return std::isnan(phase) ? -1.0 : phase;
}

// Modulation generator: a phase from -1 to 1 giving a sine and a unipolar triangle,
// stepped once per control tick. The outputs describe the phase before the step.
struct MG {
    double sine = 0.0;
    double triangle = 0.0;
    double phase = -1.0;
    double increment = 0.0;

    // 0..1; at 1000 updates per second, 24.99 x + 0.005 Hz.
    void setRate(double x) { increment = (2.0 * x * 24.99 + 0.01) / 1000.0; }
    void update();
};
