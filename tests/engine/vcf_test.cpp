/*
 * Checks the filter's cutoff mapping, glide, gain, stability, NaN handling, limiter, ring-out and
 * rate changes by driving process() one sample at a time and reading its public fields. makeVcf()
 * leaves currentIndex at 0, so the second argument of process(), a modulation of that index, is
 * then the cutoff index itself; gainAt() and the stability sweep rely on this. Expected values are
 * fixed pitch indices and gains, so a change to the pitch scale or the resonance factors has to be
 * carried into the tables here.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "pitch.h"
#include "vcf.h"

namespace {

// The product is taken unsigned because signed overflow is undefined. Factor and first seed are
// odd, so the seed never becomes 0, and next() stays within about -1 to 1. The fixed seed repeats
// the same noise on each run.
struct Lcg {
    int32_t seed = 1;
    double next()
    {
        seed = int32_t(uint32_t(seed) * 16807u);
        return seed * 4.6566129e-10;
    }
};

VCF makeVcf(double rate, double resonance, bool legacy = false)
{
    VCF f;
    f.setSampleRate(rate);
    f.setLegacyMode(legacy);
    f.resonance = resonance;
    // -1 is no table index, so coefficients worked out before resonance was written cannot pass as
    // current.
    f.coeffIndex = -1;
    return f;
}

// Steady-state gain for a small sine at the frequency of pitch index `index`.
double gainAt(VCF& f, int index, double rate)
{
    const double w = RateTables::forRate(rate).freq2rad[index];
    // Small enough for the limiter to act as a gain of 1, which makes the measured gain the linear
    // one.
    const double a = 1e-3;
    // Two seconds let the start-up transient die before one second is measured. i runs on through
    // both loops, so the sine has no phase jump between them.
    const int settle = int(rate) * 2, n = int(rate);
    for (int i = 0; i < settle; ++i) f.process(a * std::sin(w * i), index);
    double s = 0.0, c = 0.0;
    for (int i = settle; i < settle + n; ++i) {
        const double y = f.process(a * std::sin(w * i), index);
        s += y * std::sin(w * i);
        c += y * std::cos(w * i);
    }
    // Correlating with sine and cosine finds the amplitude whatever the phase shift: y = A sin(wi
    // + p) sums to about s = A cos(p) n/2 and c = A sin(p) n/2, so hypot(s, c) times 2/n is A.
    return 2.0 / n * std::hypot(s, c) / a;
}

}  // namespace

TEST(Vcf, CutoffToIndexInBothModes)
{
    struct Case {
        bool legacy;
        double cutoff;
        int index;
    };
    // Legacy mode maps 0..1 onto 4489..16769, the other mode onto 0..17281, and the fraction is
    // dropped: 0.5 * 17281 = 8640.5 gives 8640, and 4489 + 50/99 * 12280 = 10691.02 gives 10691.
    // Cutoffs outside 0..1 stop at the range's ends, and NaN in legacy mode gives the low end.
    const Case cases[] = {
        {false, 0.0, 0},   {false, 1.0, 17281},      {false, 0.5, 8640},
        {true, 0.0, 4489}, {true, 50 / 99.0, 10691}, {true, 1.0, 16769},
        {false, -3.0, 0},  {false, 7.0, 17281},      {true, std::nan(""), 4489},
    };
    for (const Case& c : cases) {
        VCF f = makeVcf(44100, 0, c.legacy);
        f.setCutoff(c.cutoff, false);
        EXPECT_EQ(f.targetIndex, c.index) << c.legacy << " " << c.cutoff;
        EXPECT_EQ(f.currentIndex, c.index);
    }
    EXPECT_EQ(RateTables::forRate(44100).index62Hz, 4489);
    EXPECT_NEAR(convert2Hz(4489), 61.993, 5e-4);
}

TEST(Vcf, GlidesOnePitchUnitPerSample)
{
    VCF f = makeVcf(44100, 0);
    f.setCutoff(0.0, false);
    f.setCutoff(1.0, true);
    EXPECT_EQ(f.currentIndex, 0);
    int samples = 0;
    while (f.currentIndex != f.targetIndex) {
        f.process(0.0, 0);
        ++samples;
    }
    EXPECT_EQ(samples, 17281);
    f.setCutoff(0.5, true);  // and back down
    samples = 0;
    while (f.currentIndex != f.targetIndex) {
        f.process(0.0, 0);
        ++samples;
    }
    EXPECT_EQ(samples, 17281 - 8640);
    f.setCutoff(0.0, false);  // no glide: at once
    EXPECT_EQ(f.currentIndex, 0);
}

TEST(Vcf, ResonanceScalesFeedbackAndOutput)
{
    struct Case {
        bool legacy;
        double resonance, feedback, output;
    };
    const Case cases[] = {{false, 1, 3.6, 2}, {true, 1, 3.9, 2}, {false, 0.5, 1.8, 1.5}, {false, 0, 0, 1}};
    for (const Case& c : cases) {
        VCF f = makeVcf(44100, c.resonance, c.legacy);
        f.process(0.0, 0);
        // Feedback is 3.6 times the resonance, or 3.9 times in legacy mode; the output gain is 1 +
        // resonance. Both are read after one process() call, which brings them up to date.
        EXPECT_DOUBLE_EQ(f.feedback, c.feedback);
        EXPECT_DOUBLE_EQ(f.outputGain, c.output);
    }
}

TEST(Vcf, SmallSignalGainAtCutoff)
{
    // The linear ladder at its cutoff: each stage -3 dB and -45 degrees, so the gain is
    // (1 + r) / 4 / (1 - 3.6 r / 4): 0.25, 0.68 and 5.
    struct Case {
        double resonance, low, high;
    };
    // The last range is wide because the loop gain of 0.9 leaves a divisor of only 0.1: a loop
    // gain of 0.88 would already lower 5 to 0.5 / 0.12 = 4.2.
    const Case cases[] = {{0.0, 0.23, 0.27}, {0.5, 0.62, 0.75}, {1.0, 4.0, 6.0}};
    for (double rate : {44100.0, 96000.0})
        for (const Case& c : cases) {
            VCF f = makeVcf(rate, c.resonance);
            const int index = 10200;  // about 1 kHz
            const double g = gainAt(f, index, rate);
            EXPECT_GT(g, c.low) << rate << " resonance " << c.resonance;
            EXPECT_LT(g, c.high) << rate << " resonance " << c.resonance;
        }
}

TEST(Vcf, StableAtEveryIndexWithFullResonance)
{
    const double rate = 44100;
    Lcg noise;
    for (int index = 0; index <= kHighestPitch; ++index) {
        VCF f = makeVcf(rate, 1.0);
        for (int i = 0; i < 256; ++i) f.process(10 * noise.next(), index);  // loud: the limiter works
        // Ringing energy over one period of the cutoff, then again two periods later.
        const int period = std::max(64, int(std::ceil(rate / convert2Hz(index))));
        // At index 4489 (61.993 Hz) the period is 712 samples: first sums samples 0 to 711, later
        // 1424 to 2135. The floor of 64 keeps the windows from shrinking to a few samples at high
        // cutoffs.
        double first = 0, later = 0, peak = 0;
        for (int i = 0; i < 3 * period; ++i) {
            const double y = f.process(0.0, index);
            ASSERT_TRUE(std::isfinite(y)) << "index " << index;
            peak = std::max(peak, std::fabs(y));
            if (i < period) first += y * y;
            if (i >= 2 * period) later += y * y;
        }
        ASSERT_LT(peak, 1e3) << "index " << index;
        ASSERT_LT(later, first) << "index " << index;
    }
    // Out-of-range modulated indices read the table's ends.
    VCF a = makeVcf(rate, 1.0), b = makeVcf(rate, 1.0);
    a.process(0.0, -100000);
    b.process(0.0, 0);
    EXPECT_EQ(a.stageGain, b.stageGain);
    a.process(0.0, 100000);
    b.process(0.0, kHighestPitch);
    EXPECT_EQ(a.stageGain, b.stageGain);
}

TEST(Vcf, NotANumberIsFilteredAsZero)
{
    VCF a = makeVcf(44100, 0.7), b = makeVcf(44100, 0.7);
    a.setCutoff(0.6, false);
    b.setCutoff(0.6, false);
    for (int i = 0; i < 100; ++i) {
        const double in = i % 7 == 3 ? std::nan("") : std::sin(i * 0.1);
        // Only the denormal offset, which a number receives and NaN does not, tells them apart.
        ASSERT_NEAR(a.process(in, 0), b.process(std::isnan(in) ? 0.0 : in, 0), 1e-12) << i;
    }
    // A NaN left in a state would feed back into every later output, so the filter has to go on as
    // if that state were 0.
    a.state[2] = std::nan("");
    b.state[2] = 0.0;
    for (int i = 0; i < 100; ++i) ASSERT_NEAR(a.process(0.5, 0), b.process(0.5, 0), 1e-12) << i;
}

TEST(Vcf, LimiterValues)
{
    struct Case {
        double x, y;
    };
    const Case cases[] = {{0, 0}, {15, 5}, {20, 5}, {-20, -5}, {-15, -5}, {1e300, 5}, {5, 140.0 / 36}};
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(clamp(c.x), c.y) << c.x;
    EXPECT_NEAR(clamp(1e-6) / 1e-6, 1.0, 1e-9);  // slope 1 at 0
    EXPECT_NEAR(clamp(15 - 1e-9), 5.0, 1e-8);    // continuous where it settles
}

TEST(Vcf, RingsUntilEveryStateIsBelowTheThreshold)
{
    VCF f = makeVcf(44100, 0.2);
    f.setCutoff(0.8, false);
    EXPECT_FALSE(f.isOn());
    for (int i = 0; i < 200; ++i) f.process(0.0, 0);
    EXPECT_FALSE(f.isOn());  // the denormal offset alone does not count
    f.process(1.0, 0);
    EXPECT_TRUE(f.isOn());
    int samples = 0;
    // The bound ends the loop if the ringing never dies; the check after it then fails.
    while (f.isOn() && samples < 100000) {
        f.process(0.0, 0);
        ++samples;
    }
    EXPECT_GT(samples, 10);
    EXPECT_LT(samples, 100000);
    for (double s : f.state) EXPECT_LT(std::fabs(s), 1e-12);
}

TEST(Vcf, SharedFilterFollowsARateWithoutLosingItsState)
{
    VCF f;
    f.resonance = 0.3;
    f.setCutoff(0.5, false);
    for (int i = 0; i < 50; ++i) f.process(1.0, 0);
    double state[4];
    for (int i = 0; i < 4; ++i) state[i] = f.state[i];
    f.useRate(96000);
    EXPECT_EQ(f.sampleRate, 96000);
    // Compared before the next process() call, which changes the states.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(f.state[i], state[i]);
    f.process(1.0, 0);
    const double w = RateTables::forRate(96000).freq2rad[8640];
    // Index 8640 is cutoff 0.5; the gain must come from the 96000 Hz table, not from the rate used
    // before.
    EXPECT_DOUBLE_EQ(f.stageGain, w / (2 + w));
    // A voice's filter is cleared by a reset.
    f.setSampleRate(48000);
    for (double s : f.state) EXPECT_EQ(s, 0.0);
    EXPECT_EQ(f.currentIndex, 0);
}
