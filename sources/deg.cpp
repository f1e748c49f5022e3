/*
 * Moves an envelope from segment to segment: start() enters the attack, which leads to decay and
 * then slope; stop() enters release or, at level zero, goes straight to off. Entering a segment
 * prepares the target, coefficient and end levels of the exponential law and the step of the
 * linear one, which the per-sample code then uses. setSampleRate() must come before start(), since
 * the rates are scaled by it.
 */
#include "deg.h"

#include <cmath>

const double DEG::legacyTime[32] = {
    0.004, 0.008, 0.012, 0.018, 0.024, 0.032, 0.04, 0.048, 0.056, 0.064, 0.072, 0.08, 0.088, 0.094, 0.102, 0.112,
    0.124, 0.15,  0.175, 0.2,   0.24,  0.3,   0.4,  0.6,   1.2,   2.4,   3.6,   4.8,  6.2,   7.6,   10.0,  13.4,
};

namespace {
constexpr double kTop = 1.1111111111111112;    // 10/9: the attack aims past 1
constexpr double kNinth = 0.1111111111111111;  // decay and release aim 1/9 past their end
}  // namespace

void DEG::setSampleRate(double sampleRate)
{
    invSampleRate = 1.0 / sampleRate;
    coefScale = invSampleRate * 2.302585092994046;
    enterOff();
}

// Times outside 0..1 (or not a number) are read at the nearer end of the range.
static double clampTime(double x)
{
    return x >= 1.0 ? 1.0 : x > 0.0 ? x : 0.0;
}

double DEG::rate(double x) const
{
    x = clampTime(x);
    // The bracket is in decades per second, as coefScale includes ln 10. A release from 1 shrinks
    // its distance to the target from 10/9 to 1/9, one decade, so x = 0 takes about 1 / 202.6 s (5
    // ms) and x = 1 about 1 / 0.0512 s (19.5 s).
    return (std::pow(5.0, 3.3 - 7.5 * x) + 0.05) * coefScale;
}

double DEG::legacySeconds(double x)
{
    // x = 0.5 gives u = 15.5, midway between 0.112 and 0.124: 0.118 s. x = 1 gives 31, the last
    // entry.
    const double u = 31.0 * clampTime(x);
    const double lo = std::floor(u);
    const double hi = std::ceil(u);
    const int l = static_cast<int>(lo);
    if (lo == hi) return legacyTime[l];
    return legacyTime[l] + (legacyTime[static_cast<int>(hi)] - legacyTime[l]) * (u - lo);
}

double DEG::getPhInc(double x) const
{
    return invSampleRate / legacySeconds(x);
}

void DEG::start()
{
    // The level is left alone, so a retrigger rises from where the envelope stands.
    state = Attack;
    lowEnd = -1e300;
    highEnd = 1.0;
    target = kTop;
    const double a = clampTime(attack);
    coef = a > 0.0 ? rate(a) : std::pow(10.0, 2.3 - 4.5 * a) * coefScale;
    legacyInc = getPhInc(attack);
}

void DEG::stop()
{
    if (level > 0.0) {
        state = Release;
        lowEnd = 0.0;
        highEnd = 1e300;
        target = -kNinth;
        coef = rate(release);
        legacyInc = getPhInc(release);
    } else {
        enterOff();
    }
}

void DEG::enterOff()
{
    state = Off;
    level = 0.0;
    coef = 0.0;
    target = 0.0;
    lowEnd = -1e300;
    highEnd = 1e300;
}

void DEG::endSegment()
{
    switch (state) {
    // A slope ends only by falling to 0, as when break point and sustain are both 0; toward a
    // higher sustain it holds.
    case Slope:
    case Release: enterOff(); break;
    case Decay: enterSlope(); break;
    case Attack: enterDecay(); break;
    }
}

void DEG::enterDecay()
{
    level = 1.0;
    state = Decay;
    lowEnd = breakPoint;
    highEnd = 1e300;
    coef = rate(decay);
    target = breakPoint - kNinth;
    legacyInc = getPhInc(decay);
}

void DEG::enterSlope()
{
    level = breakPoint;
    state = Slope;
    lowEnd = 0.0;
    highEnd = 1e300;
    coef = rate(slope);
    target = sustain;
    legacyInc = getPhInc(slope);
}

void DEG::updateLegacy()
{
    if (level < 0.0) level = 0.0;
    if (level > 1.0) level = 1.0;
    switch (state) {
    case Attack:
        // The end is tested before stepping, so a segment can overshoot by one step; the next
        // call's clamp or segment change corrects that.
        if (level >= 1.0)
            enterDecay();
        else
            level += legacyInc;
        break;
    case Decay:
        if (level <= breakPoint)
            enterSlope();
        else
            level -= legacyInc;
        break;
    case Slope:
        // Break point against sustain fixes the direction. The level steps until it has passed
        // sustain, then rests there; when the two are equal it does not move.
        if (level <= sustain && breakPoint < sustain)
            level += legacyInc;
        else if (level >= sustain && breakPoint > sustain)
            level -= legacyInc;
        break;
    case Release:
        if (level <= 0.0) {
            enterOff();
        } else {
            level -= legacyInc;
        }
        break;
    }
}

void DEG::retime(int segment, double x)
{
    // Other segments read their stored time when entered. Level and target stay as they are, so
    // the level does not jump.
    if (state != segment) return;
    coef = rate(x);
    legacyInc = getPhInc(x);
}

void DEG::setAttack(double x)
{
    attack = x;
    retime(Attack, x);
}

void DEG::setDecay(double x)
{
    decay = x;
    retime(Decay, x);
}

void DEG::setSlope(double x)
{
    slope = x;
    retime(Slope, x);
}

void DEG::setRelease(double x)
{
    release = x;
    retime(Release, x);
}

void DEG::setBreakPoint(double x)
{
    // The mode at the time of this call decides the scale; setLegacyMode() does not rescale a
    // stored value.
    breakPoint = legacy ? x * 0.99 : x;
    if (state == Decay) {
        target = breakPoint - kNinth;
        lowEnd = breakPoint;
    }
}

void DEG::setSustain(double x)
{
    sustain = legacy ? x * 0.99 : x;
    // Before the slope, storing the value is enough, since enterSlope() takes its target from it.
    if (state == Slope) target = sustain;
}
