#pragma once

#include <cmath>

#include "lanes.h"
#include "ratetables.h"

// Feedback limiter of the ladder: slope 1 at 0, settling at +-5 from |x| = 15. For one value
// or for lanes of them.
template <class V>
inline V clamp(V x)
{
    const V v = 0.2 * x;
    const V r = (v * v + 27.0) * 5.0 * v / (9.0 * v * v + 27.0);
    return lane::select(v < -3.0, V(-5.0), lane::select(v > 3.0, V(5.0), r));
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

    // One sample of the ladder from its input, states and coefficients: for one filter
    // (V = double) or for several side by side, one to a lane.
    template <class V>
    static V ladder(V input, V (&state)[4], V& offset, V g, V c, V gain4, V normalizer, V feedback, V outputGain);
    // process() for filters side by side over a stretch; finish() stores their states.
    template <class V>
    class Lanes;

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

template <class V>
inline V VCF::ladder(V input, V (&state)[4], V& offset, V g, V c, V gain4, V normalizer, V feedback, V outputGain)
{
    using lane::isNan;
    using lane::select;
    const V o = offset;
    input = select(isNan(input), V(0.0), input + o);
    V s1 = select(isNan(state[0]), V(0.0), state[0] + o);
    V s2 = select(isNan(state[1]), V(0.0), state[1] + o);
    V s3 = select(isNan(state[2]), V(0.0), state[2] + o);
    V s4 = select(isNan(state[3]), V(0.0), state[3] + o);
    offset = -o;

    const V sum = ((s1 * g + s2) * g + s3) * g + s4;
    const V y = (gain4 * input + sum) * normalizer;

    V u = (input - feedback * clamp(y)) * g;
    V lp = u + s1;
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

inline double VCF::process(double input, int cutoffMod)
{
    if (currentIndex != targetIndex) {
        currentIndex += glideStep;
        if (glideStep < 0 ? currentIndex < targetIndex : currentIndex > targetIndex) currentIndex = targetIndex;
    }
    const int idx = currentIndex + cutoffMod;
    if (idx != coeffIndex) computeCoefficients(idx);
    return ladder<double>(input, state, denormalOffset, stageGain, stageFeedback, gain4, normalizer, feedback,
                          outputGain);
}

template <class V>
class VCF::Lanes {
public:
    static constexpr int W = V::width;

    // filter[i] for lane i; only the first `used` lanes are stored back (the others may
    // repeat a filter and are for the arithmetic only).
    Lanes(VCF* const* filter, int used) : used(used)
    {
        int cur[4] = {}, tgt[4] = {}, step[4] = {}, coeff[4] = {};
        double lanes[14][W];
        for (int i = 0; i < W; ++i) {
            VCF& f = *filter[i];
            f_[i] = &f;
            cur[i] = f.currentIndex;
            tgt[i] = f.targetIndex;
            step[i] = f.glideStep;
            coeff[i] = f.coeffIndex;
            const double values[14] = {f.state[0],   f.state[1],      f.state[2],      f.state[3],   f.denormalOffset,
                                       f.stageGain,  f.stageFeedback, f.gain4,         f.normalizer, f.feedback,
                                       f.outputGain, f.resonance,     f.feedbackScale, 0.0};
            for (int k = 0; k < 14; ++k) lanes[k][i] = values[k];
            gliding = gliding || cur[i] != tgt[i];
        }
        current = LaneInts::load(cur);
        target = LaneInts::load(tgt);
        glideStep = LaneInts::load(step);
        coeffIndex = LaneInts::load(coeff);
        for (int k = 0; k < 4; ++k) state[k] = V::load(lanes[k]);
        offset = V::load(lanes[4]);
        g = V::load(lanes[5]);
        c = V::load(lanes[6]);
        gain4 = V::load(lanes[7]);
        normalizer = V::load(lanes[8]);
        feedback = V::load(lanes[9]);
        outputGain = V::load(lanes[10]);
        resonance = V::load(lanes[11]);
        feedbackScale = V::load(lanes[12]);
    }

    V process(V input, LaneInts cutoffMod)
    {
        if (gliding) {
            const LaneInts moving = ~(current == target);
            LaneInts next = current + glideStep;
            const LaneInts beyond = LaneInts::select(glideStep < LaneInts(0), next<target, next> target);
            next = LaneInts::select(beyond, target, next);
            current = LaneInts::select(moving, next, current);
        }
        const LaneInts idx = current + cutoffMod;
        const LaneInts changed = ~(idx == coeffIndex);
        if (changed.bits() & ((1 << W) - 1)) [[unlikely]]
            computeCoefficients(idx, V::fromInts(changed));
        return ladder<V>(input, state, offset, g, c, gain4, normalizer, feedback, outputGain);
    }

    void finish()
    {
        int cur[4], coeff[4];
        current.store(cur);
        coeffIndex.store(coeff);
        double lanes[11][W];
        const V values[11] = {state[0], state[1], state[2],   state[3], offset,    g,
                              c,        gain4,    normalizer, feedback, outputGain};
        for (int k = 0; k < 11; ++k) values[k].store(lanes[k]);
        for (int i = 0; i < W && i < used; ++i) {
            VCF& f = *f_[i];
            f.currentIndex = cur[i];
            f.coeffIndex = coeff[i];
            for (int k = 0; k < 4; ++k) f.state[k] = lanes[k][i];
            f.denormalOffset = lanes[4][i];
            f.stageGain = lanes[5][i];
            f.stageFeedback = lanes[6][i];
            f.gain4 = lanes[7][i];
            f.normalizer = lanes[8][i];
            f.feedback = lanes[9][i];
            f.outputGain = lanes[10][i];
        }
    }

private:
    // computeCoefficients() in the lanes whose index changed.
    void computeCoefficients(LaneInts idx, typename V::Mask changed)
    {
        int index[4];
        idx.store(index);
        double rad[W];
        for (int i = 0; i < W; ++i) {
            const int k = index[i];
            rad[i] = f_[i]->rates->freq2rad[k < 0 ? 0 : k > kHighestPitch ? kHighestPitch : k];
        }
        coeffIndex = idx;
        const V w = V::load(rad);
        const V gain = w / (2.0 + w);
        const V fb = resonance * feedbackScale;
        const V g4 = gain * gain * gain * gain;
        g = V::select(changed, gain, g);
        c = V::select(changed, (w - 2.0) / (2.0 + w), c);
        gain4 = V::select(changed, g4, gain4);
        feedback = V::select(changed, fb, feedback);
        outputGain = V::select(changed, resonance + 1.0, outputGain);
        normalizer = V::select(changed, 1.0 / (1.0 + fb * g4), normalizer);
    }

    VCF* f_[W];
    int used;
    bool gliding = false;
    LaneInts current, target, glideStep, coeffIndex;
    V state[4];
    V offset, g, c, gain4, normalizer, feedback, outputGain, resonance, feedbackScale;
};
