#pragma once

#include <cstdint>

#include "ratetables.h"

// One oscillator of a voice: the same pitch at 16', 8', 4' and 2', read from band-limited
// square tables at one, two, four and eight times a common 27-bit phase.
class DCO {
public:
    static constexpr int kTableCount = 20;
    static constexpr int kTableLength = 2048;
    static constexpr int kFootages = 4;
    static constexpr uint32_t kPhaseMask = (1u << 27) - 1;

    DCO();

    // process() over a stretch of samples with the phase, tables and gains in locals, so they
    // stay in registers; finish() stores the phase.
    class Run;

    void init(double sampleRate);
    void update(double pitch);
    inline double process();

    void setOctave(int octave);
    void setTranspose(int semitones);
    void setTuning(double detune);
    void setLegacyMode(bool legacy);
    void setFreqOffset();
    void setGains();

    // The process-wide square tables, built on first use.
    static const double* square(int table);
    // A table of zeros that silent footages read, so the sample loop needs no test.
    static const double* silence();
    // The square table for phase increment `inc` at the footage of shift `shift`
    // (16, 15, 14, 13), or -1 when that footage is silent.
    static int tableFor(uint32_t inc, int shift);
    bool isSilent(int footage) const { return table[footage] == silence(); }

    // What process() reads come first, so a voice's sample touches few cache lines.
    const double* table[kFootages];
    double gain[kFootages] = {0.0, 0.0, 0.0, 0.0};
    uint32_t phase = 0;
    uint32_t phaseInc = 0;

    bool legacy = false;
    const double* pitchBendSource;
    double waveform = 0.0;
    double detune = 0.0;
    double footLevel[kFootages] = {0.0, 0.0, 0.0, 0.0};
    int octave = -1;
    int interval = 0;
    int pitchOffset = 0;
    int lastIndex;
    double sampleRate = 44100.0;
    const RateTables* rates;
};

inline double DCO::process()
{
    // Silent footages read the zero table; gains are finite, so adding their
    // product of 0 leaves the sum exactly as if they were skipped.
    const uint32_t p = phase;
    const double out = gain[0] * table[0][(p >> 16) & 2047] + gain[1] * table[1][(p >> 15) & 2047] +
                       gain[2] * table[2][(p >> 14) & 2047] + gain[3] * table[3][(p >> 13) & 2047];
    phase = (p + phaseInc) & kPhaseMask;
    return out;
}

class DCO::Run {
public:
    explicit Run(DCO& dco)
        : d(dco)
        , t0(dco.table[0])
        , t1(dco.table[1])
        , t2(dco.table[2])
        , t3(dco.table[3])
        , g0(dco.gain[0])
        , g1(dco.gain[1])
        , g2(dco.gain[2])
        , g3(dco.gain[3])
        , phase(dco.phase)
        , phaseInc(dco.phaseInc)
    {
    }
    double next()
    {
        const uint32_t p = phase;
        const double out = g0 * t0[(p >> 16) & 2047] + g1 * t1[(p >> 15) & 2047] + g2 * t2[(p >> 14) & 2047] +
                           g3 * t3[(p >> 13) & 2047];
        phase = (p + phaseInc) & kPhaseMask;
        return out;
    }
    void finish() { d.phase = phase; }

private:
    DCO& d;
    const double *t0, *t1, *t2, *t3;
    double g0, g1, g2, g3;
    uint32_t phase, phaseInc;
};
