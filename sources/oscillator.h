#pragma once

#include <cstdint>

struct RateTables;

// An earlier form of the DCO: four footages of one phase, every footage always sounding,
// with its own wave tables. Kept beside the engine; nothing plays it.
class Oscillator {
public:
    Oscillator();

    // Picks the increments of `sampleRate` (not for the audio thread); restarts the phase.
    void init(double sampleRate);
    // Once per control tick; `pitch` in pitch units, the second argument unused.
    void update(double pitch, double);
    void setGains();
    void setTranspose(int semitones);
    void setTuning(int units);
    // Adds `count` samples to `buffer`; nothing before the first update.
    void process(double* buffer, int count);

    const double* pitchBendSource;  // the owner's pitch-bend offset, in pitch units
    bool waveform = false;
    bool footOn[4] = {};  // 16', 8', 4', 2'
    int transpose = 0;    // semitones
    int tuning = 0;       // pitch units
    int pitchOffset = 0;  // pitch units
    int lastIndex;        // pitch index of the last table choice
    const double* table[4] = {};
    double gain[4] = {};
    uint32_t phase = 0;  // 27 bits: 2^27 is one cycle of the 16' footage
    uint32_t phaseInc = 0;

private:
    const RateTables* rates;
};
