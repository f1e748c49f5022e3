/*
 * Designs the filter coefficients and runs the filter one sample at a time. Both kinds share the
 * feedback design in `restart` and add their own feed-forward pair, after which `process` works
 * from the stored coefficients and history.
 */
#include "filter.h"

#include <cmath>

namespace {

// Not-a-number restarts from 0; anything else gets the offset that keeps it off denormals.
inline double guard(double v, double offset)
{
    return std::isnan(v) ? 0.0 : v + offset;
}

}  // namespace

Filter::Design Filter::restart(double sampleRate, double frequency)
{
    x1 = x2 = y1 = y2 = 0.0;
    denormalOffset = 1e-13;
    double w = 0.0;
    if (sampleRate > 0.0) {
        const double highest = 0.45 * sampleRate;
        // Written as a negation so that a not-a-number frequency also ends up as 0. At 48000 Hz
        // the upper limit is 21600 Hz.
        if (!(frequency > 0.0))
            frequency = 0.0;  // a negative corner would put a pole outside the unit circle
        else if (frequency > highest)
            frequency = highest;
        w = 6.283185307179586 / sampleRate * frequency;
    }
    // This is sin w / 2Q, where 2Q is the square root of 2.
    const double alpha = std::sin(w) / 1.4142135623730951;
    const double d = 1.0 / (1.0 + alpha);
    const double c = std::cos(w);
    feedback1 = 2.0 * c * d;
    feedback2 = (alpha - 1.0) * d;
    return {c, d};
}

void LowPass::init(double sampleRate, double frequency)
{
    const auto [c, d] = restart(sampleRate, frequency);
    b0 = 0.5 * (1.0 - c) * d;
    b1 = (1.0 - c) * d;
}

void HighPass::init(double sampleRate, double frequency)
{
    const auto [c, d] = restart(sampleRate, frequency);
    b0 = 0.5 * (1.0 + c) * d;
    b1 = -(1.0 + c) * d;
}

double Filter::process(double input)
{
    const double offset = denormalOffset;
    const double x = guard(input, offset);
    x1 = guard(x1, offset);
    x2 = guard(x2, offset);
    y1 = guard(y1, offset);
    y2 = guard(y2, offset);
    // Alternating the sign keeps the added offsets from building up as a constant level.
    denormalOffset = -offset;
    const double y = (x + x2) * b0 + b1 * x1 + feedback1 * y1 + feedback2 * y2;
    x2 = x1;
    x1 = x;
    y2 = y1;
    y1 = y;
    return y;
}
