/*
 * Derives both outputs from one phase, then advances and wraps it.
 */
#include "mg.h"

void MG::update()
{
    const double p = phase;
    triangle = std::fabs(p);
    sine = std::sin(3.141592653589793 * p);
    phase = wrapPhase(p + increment);
}
