#pragma once
// Spectrum measurements of exported audio, shared by the Ardour checks.

#include <algorithm>
#include <cmath>
#include <vector>

namespace tone {
// Magnitude of the Hann-windowed signal's spectrum at frequency f. The analysis phasor and
// the window's cosine advance by rotation: two complex products a sample instead of three
// trigonometric calls (the drift over a second of samples is far below what is measured).
inline double magnitude(const std::vector<double>& x, double f, double rate)
{
    const double n = static_cast<double>(x.size());
    const double w = 2.0 * M_PI * f / rate, v = 2.0 * M_PI / (n - 1);
    const double stepRe = std::cos(w), stepIm = -std::sin(w);
    const double windowStepRe = std::cos(v), windowStepIm = std::sin(v);
    double re = 0.0, im = 0.0;
    double phRe = 1.0, phIm = 0.0, winRe = 1.0, winIm = 0.0;
    for (double sample : x) {
        const double weighted = sample * (0.5 - 0.5 * winRe);
        re += weighted * phRe;
        im += weighted * phIm;
        const double nextRe = phRe * stepRe - phIm * stepIm;
        phIm = phRe * stepIm + phIm * stepRe;
        phRe = nextRe;
        const double nextWinRe = winRe * windowStepRe - winIm * windowStepIm;
        winIm = winRe * windowStepIm + winIm * windowStepRe;
        winRe = nextWinRe;
    }
    return std::hypot(re, im);
}

// The peak of the spectrum within f +- halfWidth, by golden-section search.
inline double refinePeak(const std::vector<double>& x, double f, double halfWidth, double rate)
{
    double a = f - halfWidth, b = f + halfWidth;
    const double g = (std::sqrt(5.0) - 1.0) / 2.0;
    for (int k = 0; k < 60; ++k) {
        const double c = b - g * (b - a), d = a + g * (b - a);
        if (magnitude(x, c, rate) > magnitude(x, d, rate))
            b = d;
        else
            a = c;
    }
    return (a + b) / 2.0;
}

// The lowest strong partial: the first peak of a 1 Hz scan that reaches a third of the largest.
inline double lowestPartial(const std::vector<double>& x, double rate, double* top)
{
    std::vector<double> scan;
    const double lo = 40.0, hi = 2500.0;
    for (double f = lo; f <= hi; f += 1.0) scan.push_back(magnitude(x, f, rate));
    *top = 0.0;
    for (double m : scan) *top = std::max(*top, m);
    for (size_t i = 1; i + 1 < scan.size(); ++i)
        if (scan[i] >= *top / 3.0 && scan[i] >= scan[i - 1] && scan[i] >= scan[i + 1])
            return refinePeak(x, lo + static_cast<double>(i), 1.0, rate);
    return 0.0;
}

inline double centsBetween(double f, double reference)
{
    return f > 0.0 ? 1200.0 * std::log2(f / reference) : 1e9;
}
}  // namespace tone
