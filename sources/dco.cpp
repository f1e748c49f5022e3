/*
 * Plays one pitch at four footages an octave apart from shared band-limited square tables. The
 * setters fold octave, transpose and tuning into pitchOffset; update() adds the played pitch and
 * bend, looks up the phase increment and picks a table per footage. The sample loop reads only
 * tables, gains and phase, so pitch settings wait for update(), and waveform and levels for
 * setGains().
 */
#include "dco.h"

#include <climits>
#include <cmath>
#include <vector>

namespace {

const double kZeroPitchBend = 0.0;

struct SquareTables {
    std::vector<double> data;
    std::vector<double> zeros;

    SquareTables() : data(DCO::kTableCount * DCO::kTableLength), zeros(DCO::kTableLength, 0.0)
    {
        const double pi = 3.141592653589793;
        for (int k = 0; k < DCO::kTableCount; ++k) {
            // The highest harmonic falls by the square root of 2 per table: 1024, 724, 512, down
            // to 1 for table 19, a plain sine.
            const int top = static_cast<int>(std::round(1024.0 / std::pow(1.4142135623730951, k)));
            // With fewer than three harmonics the taper is never evaluated; the guard keeps
            // its divisor away from zero all the same.
            const double taperSpan = top > 1 ? (top - 1) : 1.0;
            std::vector<double> amplitude(top + 1, 0.0);
            for (int h = 1; h <= top; h += 2)
                amplitude[h] = h == 1 ? 0.5 : 0.5 * (0.54 + 0.46 * std::cos((h - 1) * (pi / 2) / taperSpan)) / h;
            double* wave = &data[k * DCO::kTableLength];
            for (int j = 0; j < DCO::kTableLength; ++j) {
                double sum = 0.0;
                for (int h = 1; h <= top; h += 2) sum += amplitude[h] * std::sin(j * h * 2 * pi / 2048);
                wave[j] = sum;
            }
        }
    }
};

const SquareTables& squareTables()
{
    // Built once, by the first caller. The DCO constructor gets here through silence(), so the
    // long sums are done before update() asks for a table.
    static const SquareTables tables;
    return tables;
}

// Pitch sums far outside the table still have to become an int safely.
int truncateIndex(double v)
{
    // The negated test sends NaN here too.
    if (!(v > -1e9)) return -1000000000;
    if (v > 1e9) return 1000000000;
    return static_cast<int>(v);
}

}  // namespace

const double* DCO::square(int k)
{
    return &squareTables().data[k * kTableLength];
}

const double* DCO::silence()
{
    return squareTables().zeros.data();
}

namespace {

// Table for x = increment >> footage shift (0..1023): the number of multiplications by
// 0.7071067811865476 that bring x to 1 or below, at most 19; x below 2 takes table 0.
struct TableChoice {
    uint8_t table[1024] = {};

    constexpr TableChoice()
    {
        table[0] = table[1] = 0;
        for (int x = 2; x < 1024; ++x) {
            // x counts table cells stepped per sample, so harmonic 1024 / x lies at half the
            // sample rate. For x = 3 the products are 2.12, 1.5, 1.06 and 0.75: table 4, harmonics
            // up to 256 against a limit of 341.
            double product = x;
            int m = 0;
            while (product > 1.0) {
                product *= 0.7071067811865476;
                ++m;
            }
            table[x] = uint8_t(m < 19 ? m : 19);
        }
    }
};

constexpr TableChoice tableChoice;

}  // namespace

int DCO::tableFor(uint32_t inc, int shift)
{
    // At 1024 cells per sample, half a table, the fundamental reaches half the sample rate. The
    // test also keeps the index below within its 1024 entries.
    if (inc >= (1u << (shift + 10))) return -1;
    return tableChoice.table[inc >> shift];
}

// truncateIndex() cannot return INT_MIN, so the first update() always picks tables.
DCO::DCO() : pitchBendSource(&kZeroPitchBend), lastIndex(INT_MIN), rates(&RateTables::forRate(44100.0))
{
    const double* zero = silence();
    for (auto& t : table) t = zero;
}

void DCO::init(double rate)
{
    if (rate != sampleRate) {
        sampleRate = rate;
        rates = &RateTables::forRate(rate);
    }
    phase = 0;
    phaseInc = 0;
}

void DCO::update(double pitch)
{
    const int index = truncateIndex(pitchOffset + pitch + *pitchBendSource);
    phaseInc = rates->freq2PhInc[index < 0 ? 0 : index > kHighestPitch ? kHighestPitch : index];
    if (index == lastIndex) return;
    lastIndex = index;
    const double* zero = silence();
    bool silent = false;
    for (int f = 0; f < kFootages; ++f) {
        // Each footage doubles the frequency of the one before, so once one is silent the rest are
        // too.
        const int k = silent ? -1 : tableFor(phaseInc, 16 - f);
        silent = k < 0;
        table[f] = silent ? zero : square(k);
    }
}

void DCO::setOctave(int o)
{
    octave = o - 3;
    setFreqOffset();
}

void DCO::setTranspose(int semitones)
{
    interval = semitones;
    setFreqOffset();
}

void DCO::setTuning(double d)
{
    detune = d;
    setFreqOffset();
}

void DCO::setLegacyMode(bool on)
{
    legacy = on;
    setFreqOffset();
}

void DCO::setFreqOffset()
{
    int units;
    // Both laws lower the pitch, in units of 1/128 semitone: detune 0.5 takes off 12 in legacy
    // mode (y = 1.5) and 13 otherwise (12.5 rounded).
    if (legacy) {
        const double y = 3 * detune;
        units = truncateIndex(y <= 2 ? std::floor(8 * y) : std::floor(18 * (y - 1)));
    } else {
        units = truncateIndex(std::round(50 * detune * detune));
    }
    pitchOffset = octave * 1536 + interval * 128 - units;
}

void DCO::setGains()
{
    // At waveform 0 all four footages weigh 0.46875; at 1 they weigh 1, 0.5, 0.25 and 0.125, the
    // octave-stacked squares that approximate a sawtooth.
    const double w = waveform;
    gain[0] = footLevel[0] * (0.53125 * w + 0.46875);
    gain[1] = footLevel[1] * (0.03125 * w + 0.46875);
    gain[2] = footLevel[2] * (-0.21875 * w + 0.46875);
    gain[3] = footLevel[3] * (-0.34375 * w + 0.46875);
}
