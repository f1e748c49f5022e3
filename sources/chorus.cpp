#include "chorus.h"

#include <algorithm>
#include <cmath>

namespace {

// Far beyond any delay a chorus uses; keeps a wild rate from asking for gigabytes.
constexpr double kLongestLine = 1 << 24;

// Catmull-Rom between h[1] and h[2], a in 0..1.
inline double interpolate(const double* h, double a)
{
    const double c1 = 0.5 * (h[2] - h[0]);
    const double c2 = h[0] - 2.5 * h[1] + 2.0 * h[2] - 0.5 * h[3];
    const double c3 = 0.5 * (h[3] - h[0]) + 1.5 * (h[1] - h[2]);
    return h[1] + c1 * a + c2 * a * a + c3 * a * a * a;
}

inline void push(double* h, double v)
{
    h[0] = h[1];
    h[1] = h[2];
    h[2] = h[3];
    h[3] = v;
}

}  // namespace

Chorus::Chorus()
{
    init(44100.0, 0.04);
}

void Chorus::init(double sampleRate, double maxDelay)
{
    const double cells = maxDelay * sampleRate;
    const int newLength = cells > 0.0 ? static_cast<int>(std::min(cells, kLongestLine)) : 0;
    if (newLength != length || !buffer) {
        buffer.reset();
        if (newLength > 0) buffer = std::make_unique<double[]>(newLength);
        length = newLength;
    }
    std::fill_n(buffer.get(), length, 0.0);
    index = 0;
    clockPhase = 0.0;
    clockStep = 1.0;
    invClockStep = 1.0;
    inputFilter.init(sampleRate, 7000.0);
    outputFilter.init(sampleRate, 7000.0);
    mg.setRate(0.13);
    mg.update();
    setClockStep();
}

void Chorus::setClockStep()
{
    const double r = mg.triangle;
    double step = ((std::exp2(r) - 1.0 - offset) * depth + offset) * 0.875 + 0.125;
    // Offsets and depths beyond their ranges must neither stall the clock nor stop it:
    // one to eight ticks per sample, as the full depth gives.
    if (!(step >= 0.125))
        step = 0.125;
    else if (step > 1.0)
        step = 1.0;
    clockStep = step;
    invClockStep = 1.0 / step;
}

void Chorus::update()
{
    mg.update();
    setClockStep();
}

double Chorus::process(double input)
{
    if (length <= 0) return 0.0;
    push(inHistory, inputFilter.process(input));
    double* const line = buffer.get();
    while (clockPhase < 1.0) {
        if (--index < 0) index = length - 1;
        const double v = interpolate(inHistory, clockPhase);
        push(outHistory, outputFilter.process(line[index]));
        line[index] = v;
        clockPhase += clockStep;
    }
    clockPhase -= 1.0;
    return interpolate(outHistory, 1.0 - clockPhase * invClockStep);
}
