#include "oscillator.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <numbers>
#include <vector>

#include "ratetables.h"

namespace {

using std::numbers::pi;

constexpr int kTables = 20;
constexpr int kTableLength = 2048;
constexpr uint32_t kPhaseMask = (1u << 27) - 1;

// Band-limited square waves: table k holds harmonics up to 1024 / sqrt(2)^k under a raised
// cosine taper. Separate from the DCO's: the taper runs over every harmonic, not the odd ones.
struct SquareTables {
    double square[kTables][kTableLength];

    SquareTables()
    {
        // sin(j h 2 pi / 2048) is periodic in j h: reducing it exactly first lets one
        // cycle of sine serve every harmonic.
        std::vector<double> sine(kTableLength);
        for (int j = 0; j < kTableLength; ++j) sine[j] = std::sin(j * 2.0 * pi / kTableLength);
        std::vector<double> sum(kTableLength);
        for (int k = 0; k < kTables; ++k) {
            const int n = static_cast<int>(std::round(1024.0 / std::pow(1.4142135623730951, k)));
            std::fill(sum.begin(), sum.end(), 0.0);
            for (int h = 1; h <= n; ++h) {
                const double a = h == 1 ? 0.5 : 0.5 * (0.54 + 0.46 * std::cos((h - 1) * (pi / 2.0) / (n - 1))) / h;
                for (int j = 0; j < kTableLength; ++j) sum[j] += a * sine[(j * h) % kTableLength];
            }
            // Less itself half a cycle on: the even harmonics cancel.
            for (int i = 0; i < kTableLength; ++i)
                square[k][i] = (sum[i] - sum[(i + kTableLength / 2) % kTableLength]) * 0.5;
        }
    }
};

const SquareTables& waves()
{
    static const SquareTables tables;  // built once per process, on first use
    return tables;
}

const double kNoBend = 0.0;

// The table for x = increment >> shift: one more for every factor sqrt(2) above 1.
int tableFor(uint32_t x)
{
    double product = x;
    int m = 0;
    while (product > 1.0 && m < kTables - 1) {
        product *= 0.7071067811865476;
        ++m;
    }
    return m;
}

}  // namespace

Oscillator::Oscillator() : pitchBendSource(&kNoBend), lastIndex(INT_MIN), rates(&RateTables::forRate(44100.0))
{
    waves();
}

void Oscillator::init(double sampleRate)
{
    rates = &RateTables::forRate(sampleRate);
    phase = 0;
    phaseInc = 0;
}

void Oscillator::update(double pitch, double)
{
    double sum = pitchOffset + pitch + *pitchBendSource;
    sum = std::isnan(sum) ? 0.0 : std::clamp(sum, -1e9, 1e9);
    const int index = static_cast<int>(sum);
    phaseInc = rates->freq2PhInc[std::clamp(index, 0, kHighestPitch)];
    if (index == lastIndex) return;
    lastIndex = index;
    const SquareTables& w = waves();
    for (int f = 0; f < 4; ++f) {
        // Each footage reads the table for its own pitch, one octave up per footage, as the
        // DCO does; counting the shift the other way would give the higher footages the
        // richer tables and let them alias.
        const int shift = 16 - f;
        const int k = phaseInc < (2u << shift) ? 0 : tableFor(phaseInc >> shift);
        table[f] = w.square[k];
    }
}

void Oscillator::setGains()
{
    gain[0] = footOn[0] ? 1.0 : 0.0;
    gain[1] = footOn[1] ? (waveform ? 0.75 : 1.0) : 0.0;
    gain[2] = footOn[2] ? (waveform ? 0.5 : 1.0) : 0.0;
    gain[3] = footOn[3] ? (waveform ? 0.25 : 1.0) : 0.0;
}

void Oscillator::setTranspose(int semitones)
{
    transpose = semitones;
    pitchOffset = transpose * 128 + tuning - 1536;
}

void Oscillator::setTuning(int units)
{
    tuning = units;
    pitchOffset = transpose * 128 + tuning - 1536;
}

void Oscillator::process(double* buffer, int count)
{
    if (count < 1 || !buffer || !table[3]) return;
    for (int i = 0; i < count; ++i) {
        double out = 0.0;
        for (int f = 0; f < 4; ++f) out += gain[f] * table[f][(phase >> (16 - f)) & (kTableLength - 1)];
        buffer[i] += out;
        phase = (phase + phaseInc) & kPhaseMask;
    }
}
