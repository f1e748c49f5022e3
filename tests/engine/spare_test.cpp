/*
 * Tests the two LFOs and the four-footage oscillator. The LFO tests step the phase with update()
 * and watch its range and the values derived from it. The oscillator tests set offsets and gains,
 * call update() to choose the phase increment and the wave tables, then read those fields or let
 * process() add samples to a buffer. Two helpers measure a table's harmonics and give the expected
 * amplitudes.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "lfo.h"
#include "oscillator.h"
#include "ratetables.h"

namespace {

using std::numbers::pi;

TEST(LFO, HalfCyclePerUpdateAlternates)
{
    LFO lfo;
    // Rate 500 moves the phase by 1, half its span of 2, so the value only visits the two peaks.
    lfo.setRate(500);
    for (int i = 0; i < 8; ++i) {
        lfo.update();
        ASSERT_EQ(lfo.value, i % 2 ? -1.0 : 1.0) << i;
    }
}

TEST(LFO, PhaseStaysInRangeForAnyRate)
{
    // On the scale where 500 is half a cycle, 2500 asks for two and a half cycles per update, more
    // than a single subtraction of 2 could bring back; -700 asks for a backward step.
    for (double x : {-700.0, 2500.0, 1e9}) {
        LFO lfo;
        PhaseLFO three;
        lfo.setRate(x);
        three.setRate(x);
        for (int i = 0; i < 1000; ++i) {
            lfo.update();
            three.update();
            ASSERT_GE(lfo.phase, -1.0);
            ASSERT_LT(lfo.phase, 1.0);
            ASSERT_LE(std::fabs(lfo.value), 1.0);
            for (double p : three.phase) {
                ASSERT_GE(p, -1.0);
                ASSERT_LT(p, 1.0);
            }
        }
    }
}

TEST(PhaseLFO, ThreeTrianglesAThirdApart)
{
    PhaseLFO lfo;
    lfo.update();
    EXPECT_EQ(lfo.value[0], 1.0);
    EXPECT_EQ(lfo.value[1], 0.33333333333333337);
    EXPECT_EQ(lfo.value[2], 0.33333333333333326);

    lfo.setRate(1.0);  // 0.05 per update
    EXPECT_DOUBLE_EQ(lfo.rate, 0.05);
    for (int i = 0; i < 1000; ++i) {
        lfo.update();
        // Each phase leads the previous by two thirds of the range, modulo its span of 2.
        for (int k = 1; k < 3; ++k) {
            // Adding 4 keeps the argument of fmod positive after a wrap: from 0.9 to -0.4333 the
            // difference is -1.3333, then 2.6667, then 0.6667.
            const double lead = std::fmod(lfo.phase[k] - lfo.phase[k - 1] + 4.0, 2.0);
            ASSERT_NEAR(lead, 0.6666666666666666, 1e-9) << i << " " << k;
        }
    }
}

// Sine amplitude of harmonic h in one 2048-entry cycle.
double harmonic(const double* table, int h)
{
    double s = 0.0;
    for (int j = 0; j < 2048; ++j) s += table[j] * std::sin(2.0 * pi * h * j / 2048);
    // A unit sine correlated with itself over 2048 entries sums to 1024, while other whole
    // harmonics cancel out, so the quotient is the amplitude of h alone.
    return s / 1024.0;
}

double taper(int h, int n)
{
    // The cosine falls from 1 at h = 1 to 0 at h = n, so the weight on the 1/h series drops from 1
    // to 0.54. The separate case for h = 1 also avoids 0 / 0 when n is 1.
    return h == 1 ? 0.5 : 0.5 * (0.54 + 0.46 * std::cos((h - 1) * (pi / 2) / (n - 1))) / h;
}

TEST(Oscillator, NothingIsAddedBeforeTheFirstUpdate)
{
    Oscillator osc;
    // Footages are switched on so that zero gains cannot be what leaves the buffer unchanged.
    osc.footOn[0] = osc.footOn[3] = true;
    osc.setGains();
    std::vector<double> buffer(64, 0.25);
    osc.process(buffer.data(), 64);
    for (double v : buffer) ASSERT_EQ(v, 0.25);

    osc.update(6000, 0);
    osc.process(buffer.data(), 0);
    osc.process(buffer.data(), -3);
    for (double v : buffer) ASSERT_EQ(v, 0.25);
}

// Index 0 steps 24883 phase units per sample at 44100 Hz: table 0 for 16', 8' and 4', and
// for 2' (x = 24883 >> 13 = 3) the table with harmonics up to 256.
TEST(Oscillator, TablesHoldOddHarmonicsUnderTheTaper)
{
    Oscillator osc;
    osc.setTranspose(12);  // offset 0
    osc.update(0, 0);
    // A cycle is 2^27 phase units: 8.176 * 2^27 / 44100 = 24883.5, held as 24883.
    ASSERT_EQ(osc.phaseInc, 24883u);
    EXPECT_EQ(osc.table[0], osc.table[1]);
    EXPECT_EQ(osc.table[0], osc.table[2]);
    for (int h : {1, 2, 3, 4, 5, 1023}) EXPECT_NEAR(harmonic(osc.table[0], h), h % 2 ? taper(h, 1024) : 0.0, 1e-9) << h;
    for (int h : {1, 3, 255}) EXPECT_NEAR(harmonic(osc.table[3], h), taper(h, 256), 1e-9) << h;
    // 2 and 256 are absent as even harmonics, 257 and 259 because they lie above the limit.
    for (int h : {2, 256, 257, 259}) EXPECT_NEAR(harmonic(osc.table[3], h), 0.0, 1e-9) << h;
}

// Each footage reads at 2, 4, 8 times the 16' rate, so its band limit is the one the 16'
// footage gets one, two, three octaves higher.
TEST(Oscillator, FootagesAreBandLimitedForTheirOwnRate)
{
    for (int pitch : {3000, 5000, 7000, 9000, 11000}) {
        Oscillator osc;
        osc.setTranspose(12);
        osc.update(pitch, 0);
        for (int f = 1; f < 4; ++f) {
            Oscillator higher;
            higher.setTranspose(12);
            // 1536 = 12 * 128 is one octave. The highest index reached, 11000 + 3 * 1536 = 15608,
            // stays below the clamp at 17280, which would make the comparison meaningless.
            higher.update(pitch + f * 1536, 0);
            EXPECT_EQ(osc.table[f], higher.table[0]) << pitch << " footage " << f;
        }
    }
}

TEST(Oscillator, PitchOutsideTheTableClampsToItsEnds)
{
    const RateTables& rates = RateTables::forRate(44100);
    const struct {
        double pitch;
        uint32_t increment;
    } cases[] = {{-5000, rates.freq2PhInc[0]},
                 {40000, rates.freq2PhInc[kHighestPitch]},
                 {1e300, rates.freq2PhInc[kHighestPitch]},
                 {std::nan(""), rates.freq2PhInc[0]}};
    for (const auto& c : cases) {
        Oscillator osc;
        osc.update(c.pitch, 0);
        EXPECT_EQ(osc.phaseInc, c.increment) << c.pitch;
    }
}

TEST(Oscillator, OffsetGainsAndPhase)
{
    Oscillator osc;
    osc.setTranspose(7);
    osc.setTuning(-5);
    // Transpose 12 is neutral, hence the -1536; here 896 - 5 - 1536 = -645.
    EXPECT_EQ(osc.pitchOffset, 7 * 128 - 5 - 1536);

    const struct {
        bool waveform;
        bool on[4];
        double gain[4];
    } cases[] = {
        {true, {true, true, true, true}, {1, 0.75, 0.5, 0.25}},
        {false, {true, true, true, true}, {1, 1, 1, 1}},
        {true, {false, true, false, true}, {0, 0.75, 0, 0.25}},
    };
    for (const auto& c : cases) {
        osc.waveform = c.waveform;
        for (int f = 0; f < 4; ++f) osc.footOn[f] = c.on[f];
        osc.setGains();
        for (int f = 0; f < 4; ++f) EXPECT_EQ(osc.gain[f], c.gain[f]) << f;
    }

    // Adds to the buffer and wraps the phase in 27 bits.
    osc.update(9000 - osc.pitchOffset, 0);
    const uint32_t inc = osc.phaseInc;
    std::vector<double> buffer(1000, 1.0);
    osc.process(buffer.data(), 1000);
    EXPECT_EQ(osc.phase, (1000ull * inc) & ((1u << 27) - 1));
    // The buffer started at 1.0, so the oscillator's own part is the difference from 1.
    double peak = 0.0;
    for (double v : buffer) peak = std::max(peak, std::fabs(v - 1.0));
    EXPECT_GT(peak, 0.1);
    EXPECT_LT(peak, 2.0);
}

// Below 1000 Hz the increments pass 2^31; the phase arithmetic stays defined.
TEST(Oscillator, LowRatesKeepThePhaseInRange)
{
    Oscillator osc;
    osc.init(500);
    osc.footOn[0] = true;
    osc.setGains();
    osc.update(17000, 0);
    std::vector<double> buffer(256, 0.0);
    osc.process(buffer.data(), 256);
    EXPECT_LT(osc.phase, 1u << 27);
    for (double v : buffer) ASSERT_TRUE(std::isfinite(v));
}

}  // namespace
