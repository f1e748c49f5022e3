/*
 * Steps triangle generators, each output taken before its phase moves.
 */
#include "lfo.h"

#include <cmath>

#include "mg.h"

void LFO::update()
{
    value = 2.0 * std::fabs(phase) - 1.0;
    phase = wrapPhase(phase + rate);
}

void PhaseLFO::update()
{
    for (int i = 0; i < 3; ++i) value[i] = std::fabs(phase[i]);
    const double p = phase[0] + rate;
    // All three derive from phase[0], so rounding cannot drift them apart.
    phase[0] = wrapPhase(p);
    phase[1] = wrapPhase(p + 0.6666666666666666);
    phase[2] = wrapPhase(p + 1.3333333333333333);
}
