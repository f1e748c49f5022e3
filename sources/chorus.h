#pragma once

#include <memory>

#include "filter.h"
#include "mg.h"

// A clocked analogue delay line: the band-limited input is sampled at a variable clock into
// a circular line, read back one pass later, smoothed and resampled to the audio rate. The
// chorus MG moves the clock and so the delay between about 5 and 40 ms.
class Chorus {
public:
    Chorus();

    // Allocates the delay line (not for the audio thread) and restarts the clock.
    void init(double sampleRate, double maxDelay);
    // Once per control tick.
    void update();
    // The wet sample for one input sample.
    double process(double input);

    MG mg;
    LowPass inputFilter;
    LowPass outputFilter;
    double inHistory[4] = {};   // oldest first
    double outHistory[4] = {};  // oldest first
    std::unique_ptr<double[]> buffer;
    int length = 0;
    int index = 0;  // moves backward, one cell per clock tick
    double clockPhase = 0.0;
    double clockStep = 1.0;  // clock period in audio samples
    double invClockStep = 1.0;
    double offset = 0.0;  // written by the owner
    double depth = 0.0;   // written by the owner

private:
    void setClockStep();
};
