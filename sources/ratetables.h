#pragma once

#include <cstdint>

#include "pitch.h"

// The tables that depend on the sample rate, built once per rate and never changed
// afterwards, so that instances running at different rates never disturb each other.
struct RateTables {
    double sampleRate;
    // Phase increment per sample for each pitch index; one cycle of the 16' footage is 2^27.
    uint32_t freq2PhInc[kPitchTableSize];
    // Angular frequency per sample for each pitch index.
    double freq2rad[kPitchTableSize];
    // The largest pitch index whose frequency is below 62 Hz.
    int index62Hz;

    // The set for `sampleRate`, built on first request. Not for the audio thread: the
    // first request for a rate allocates and takes a lock.
    static const RateTables& forRate(double sampleRate);
};
