#pragma once

#include <cmath>

#include "ratetables.h"

// Feedback limiter of the ladder: slope 1 at 0, settling at +-5 from |x| = 15.
inline double clamp(double x)
{
    const double v = 0.2 * x;
    if (v < -3.0) return -5.0;
    if (v > 3.0) return 5.0;
    return (v * v + 27.0) * 5.0 * v / (9.0 * v * v + 27.0);
}

// Four-pole resonant ladder low-pass: four bilinear one-pole stages with feedback from the
// last through `clamp`. The cutoff is a pitch index; a sounding voice's filter glides one
// pitch unit per sample toward a new cutoff.
class VCF {
public:
    VCF();

    // A voice's filter at a new rate: the rate's tables, and a cleared filter.
    void setSampleRate(double sampleRate);
    // Points the filter at the tables of `sampleRate` and keeps its states: the shared
    // filter, which is never cleared, follows the instance's rate through this at each reset.
    // The coefficients follow at the next sample.
    void useRate(double sampleRate);
    void setLegacyMode(bool legacy);
    void setCutoff(double x, bool glide);
    inline double process(double input, int cutoffMod);
    bool isOn() const;

    double sampleRate = 44100.0;
    double cutoff = 0.0;
    double resonance = 0.0;
    double gain4 = 0.0;
    double stageGain = 0.0;
    double stageFeedback = 0.0;
    double feedback = 0.0;
    double outputGain = 0.0;
    double normalizer = 0.0;
    double cutoffScale = 1.0;
    double feedbackScale = 3.6;
    int targetIndex = 0;
    int currentIndex = 0;
    int coeffIndex = -1;
    int glideStep = 0;
    int minIndex = 0;
    int index62Hz;
    double state[4] = {0.0, 0.0, 0.0, 0.0};
    double denormalOffset = 1e-13;
    const RateTables* rates;

private:
    void computeTarget();
    void computeCoefficients(int index);
};

inline double VCF::process(double input, int cutoffMod)
{
    if (currentIndex != targetIndex) {
        currentIndex += glideStep;
        if (glideStep < 0 ? currentIndex < targetIndex : currentIndex > targetIndex) currentIndex = targetIndex;
    }
    const int idx = currentIndex + cutoffMod;
    if (idx != coeffIndex) computeCoefficients(idx);

    const double offset = denormalOffset;
    input = std::isnan(input) ? 0.0 : input + offset;
    double s1 = std::isnan(state[0]) ? 0.0 : state[0] + offset;
    double s2 = std::isnan(state[1]) ? 0.0 : state[1] + offset;
    double s3 = std::isnan(state[2]) ? 0.0 : state[2] + offset;
    double s4 = std::isnan(state[3]) ? 0.0 : state[3] + offset;
    denormalOffset = -offset;

    const double g = stageGain;
    const double c = stageFeedback;
    const double sum = ((s1 * g + s2) * g + s3) * g + s4;
    const double y = (gain4 * input + sum) * normalizer;

    double u = (input - feedback * clamp(y)) * g;
    double lp = u + s1;
    s1 = u - c * lp;
    u = g * lp;
    lp = u + s2;
    s2 = u - c * lp;
    u = g * lp;
    lp = u + s3;
    s3 = u - c * lp;
    u = g * lp;
    lp = u + s4;
    s4 = u - c * lp;
    state[0] = s1;
    state[1] = s2;
    state[2] = s3;
    state[3] = s4;
    return y * outputGain;
}
