/*
 * Checks the oscillator from its wavetables up to its output samples, against values worked out
 * here from formulas. A pitch index counts 128 steps to the semitone, so 69 * 128 is 440 Hz;
 * update() turns it into a phase increment and picks one table per footage, and process() then
 * reads those tables and advances the phase. An oscillator therefore needs init(), levels,
 * setGains() and update() before it sounds. Several tests read its fields directly, since a wrong
 * increment or table is easier to pin down there than in the sound.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "dco.h"
#include "pitch.h"

namespace {

constexpr double kPi = 3.141592653589793;

// Sine amplitude of harmonic h in one table.
double harmonic(const double* wave, int h)
{
    // Correlates one period with a sine. Over a whole period the other harmonics cancel out, and
    // the factor 2 / length turns the sum into an amplitude. This holds only for h below half the
    // table length.
    double sum = 0.0;
    for (int j = 0; j < DCO::kTableLength; ++j) sum += wave[j] * std::sin(2 * kPi * h * j / DCO::kTableLength);
    return sum * 2 / DCO::kTableLength;
}

// Harmonic limit of each table, falling by about the square root of two per step. The waves hold
// odd harmonics only, so an even entry means the odd number below it: 1024 stands for 1023.
const int kTop[20] = {1024, 724, 512, 362, 256, 181, 128, 91, 64, 45, 32, 23, 16, 11, 8, 6, 4, 3, 2, 1};

double taperedAmplitude(int table, int h)
{
    // The general formula gives 0.5 here too, except for table 19, where kTop - 1 is zero and it
    // would divide zero by zero.
    if (h == 1) return 0.5;
    // A square wave's 1/h series under a taper that falls from 1 at the fundamental to 0.54 at the
    // limit. In table 11, harmonic 23 has the cosine at zero and comes to 0.5 * 0.54 / 23.
    return 0.5 * (0.54 + 0.46 * std::cos((h - 1) * (kPi / 2) / (kTop[table] - 1))) / h;
}

// A DCO at `rate` sounding only the footages whose levels are given, waveform 1.
DCO makeDco(double rate, std::initializer_list<double> levels)
{
    DCO d;
    d.init(rate);
    d.setOctave(3);
    d.waveform = 1.0;
    int f = 0;
    for (double l : levels) d.footLevel[f++] = l;
    // The gains are derived from the waveform and the levels, so this comes after both are set.
    d.setGains();
    return d;
}

// Counts periods by their upward passes through zero. The first sample only serves as the
// reference, so a wave starting at zero can count one short.
int risingCrossings(DCO& d, int samples)
{
    int count = 0;
    double last = d.process();
    for (int i = 1; i < samples; ++i) {
        const double s = d.process();
        if (last < 0.0 && s >= 0.0) ++count;
        last = s;
    }
    return count;
}

}  // namespace

TEST(DcoTables, IncrementToTableMapForEveryX)
{
    struct Range {
        int first, last, table;
    };
    // x is the increment shifted down to whole table steps per sample. Tables 1 and 2 appear in no
    // range: x jumps from table 0 at 1 to table 3 at 2.
    const Range ranges[] = {
        {0, 1, 0},     {2, 2, 3},      {3, 3, 4},      {4, 5, 5},      {6, 7, 6},      {8, 11, 7},
        {12, 15, 8},   {16, 22, 9},    {23, 31, 10},   {32, 45, 11},   {46, 63, 12},   {64, 90, 13},
        {91, 127, 14}, {128, 181, 15}, {182, 255, 16}, {256, 362, 17}, {363, 511, 18}, {512, 1023, 19},
    };
    for (const Range& r : ranges)
        for (int x = r.first; x <= r.last; ++x)
            for (int shift = 13; shift <= 16; ++shift) {
                // The lowest and highest increments that give this x.
                EXPECT_EQ(DCO::tableFor(uint32_t(x) << shift, shift), r.table) << "x " << x << " shift " << shift;
                // For x 45 and shift 13 this is 376831, one below the increment where x becomes 46
                // and table 12 takes over.
                EXPECT_EQ(DCO::tableFor((uint32_t(x + 1) << shift) - 1, shift), r.table) << "x " << x;
            }
    // At x 1024 the phase crosses half the table per sample, which is half the sample rate, so no
    // table fits and the answer is -1.
    for (int shift = 13; shift <= 16; ++shift) {
        EXPECT_EQ(DCO::tableFor(1u << (shift + 10), shift), -1);
        EXPECT_EQ(DCO::tableFor(4294967295u, shift), -1);
    }
}

TEST(DcoTables, EveryTableIsFiniteAndBandLimitedAtItsTop)
{
    for (int k = 0; k < DCO::kTableCount; ++k) {
        const double* wave = DCO::square(k);
        for (int j = 0; j < DCO::kTableLength; ++j) ASSERT_TRUE(std::isfinite(wave[j])) << k << " " << j;
        const int top = kTop[k] % 2 ? kTop[k] : kTop[k] - 1;  // highest odd harmonic present
        EXPECT_NEAR(harmonic(wave, top), taperedAmplitude(k, top), 1e-12) << "table " << k;
        if (top + 2 < DCO::kTableLength / 2) {  // above that the probe aliases back into the table
            EXPECT_NEAR(harmonic(wave, top + 2), 0.0, 1e-12) << "table " << k;
        }
    }
    // Tables 18 and 19 hold the fundamental alone.
    for (int j = 0; j < DCO::kTableLength; ++j) {
        const double s = 0.5 * std::sin(j * 2 * kPi / 2048);
        EXPECT_NEAR(DCO::square(18)[j], s, 1e-15);
        EXPECT_NEAR(DCO::square(19)[j], s, 1e-15);
    }
    for (int j = 0; j < DCO::kTableLength; ++j) ASSERT_EQ(DCO::silence()[j], 0.0);
}

TEST(DcoTables, HarmonicAmplitudesOfOneTable)
{
    const int k = 11;  // odd harmonics up to 23
    const double* wave = DCO::square(k);
    // Running past 23 and through the even numbers also proves that nothing is present where
    // nothing should be.
    for (int h = 1; h <= 40; ++h) {
        const double expected = (h % 2 && h <= 23) ? taperedAmplitude(k, h) : 0.0;
        EXPECT_NEAR(harmonic(wave, h), expected, 1e-12) << "harmonic " << h;
    }
    EXPECT_NEAR(taperedAmplitude(k, 23) * 23 / 0.5, 0.54, 1e-12);  // the taper's foot
}

TEST(Dco, FootagesFallSilentAtTheirThresholdsAt44100)
{
    // Footage f sounds at 2^f times the pitch, so its limit is 22050 Hz halved f times. A pitch
    // exactly on the limit is already silent.
    const double limits[4] = {22050.0, 11025.0, 5512.5, 2756.25};
    DCO d = makeDco(44100, {1, 1, 1, 1});
    for (int i = 0; i <= kHighestPitch; ++i) {
        d.update(i);
        for (int f = 0; f < 4; ++f)
            ASSERT_EQ(d.isSilent(f), convert2Hz(i) >= limits[f]) << "index " << i << " footage " << f;
    }
    EXPECT_FALSE(d.isSilent(0));  // 19912.127 Hz still sounds at 16'
}

TEST(Dco, OutOfRangeIndicesUseTheTableEnds)
{
    const RateTables& t = RateTables::forRate(44100);
    DCO d = makeDco(44100, {1, 0, 0, 0});
    d.update(-5000);
    EXPECT_EQ(d.phaseInc, t.freq2PhInc[0]);
    d.update(1e12);
    EXPECT_EQ(d.phaseInc, t.freq2PhInc[kHighestPitch]);
    // Not a number compares false with everything, so it needs a defined place too: the lowest
    // entry.
    d.update(std::nan(""));
    EXPECT_EQ(d.phaseInc, t.freq2PhInc[0]);
}

TEST(Dco, A440MeasuredAtTwoRatesAndFootages)
{
    for (double rate : {44100.0, 96000.0}) {
        for (int f = 0; f < 4; ++f) {
            double levels[4] = {0, 0, 0, 0};
            levels[f] = 1;
            DCO d = makeDco(rate, {levels[0], levels[1], levels[2], levels[3]});
            d.update(69 * 128);
            // Ten seconds of 440 Hz are 4400 periods, doubled by each footage up to 35200.
            const int crossings = risingCrossings(d, int(rate) * 10);
            EXPECT_NEAR(crossings, 4400 << f, 1) << rate << " footage " << f;
        }
    }
}

TEST(Dco, InstancesAtOtherRatesDoNotDetuneEachOther)
{
    DCO a = makeDco(44100, {1, 0, 0, 0});
    a.update(69 * 128);
    const uint32_t inc = a.phaseInc;
    DCO b = makeDco(48000, {1, 0, 0, 0});
    b.init(22050);
    // update() keeps its choice while the index stays the same, so the detour by one step forces
    // the increment to be looked up again.
    a.update(69 * 128 + 1);
    a.update(69 * 128);
    EXPECT_EQ(a.phaseInc, inc);
    // 134217728 is 2^27, one full turn of the phase. The result, 1339133.79, is cut to 1339133.
    EXPECT_EQ(inc, uint32_t(440.0 * 134217728 / 44100));
}

TEST(Dco, PitchOffsetFromOctaveIntervalAndDetune)
{
    struct Case {
        int octave, interval;
        bool legacy;
        double detune;
        int offset;
    };
    // A semitone is 128 and an octave 1536, with octave 3 as the zero point. Detune only lowers
    // the pitch, by up to 50 steps, or 36 in legacy mode.
    const Case cases[] = {
        {1, 0, false, 0, -3072},
        {2, 0, false, 0, -1536},
        {3, 0, false, 0, 0},
        {3, 7, false, 0, 896},
        {3, 0, false, 0.5, -13},
        {3, 0, false, 1, -50},
        {2, 12, false, 1, -1536 + 1536 - 50},
        {3, 0, true, 0, 0},
        {3, 0, true, 1 / 3.0, -8},
        {3, 0, true, 0.5, -12},
        {3, 0, true, 2 / 3.0, -16},
        {3, 0, true, 2.5 / 3, -27},
        {3, 0, true, 1, -36},
    };
    for (const Case& c : cases) {
        DCO d;
        d.setOctave(c.octave);
        d.setTranspose(c.interval);
        d.setTuning(c.detune);
        // Called after setTuning(), so switching the mode has to recompute the offset from the
        // detune already set.
        d.setLegacyMode(c.legacy);
        EXPECT_EQ(d.pitchOffset, c.offset) << c.octave << " " << c.interval << " " << c.legacy << " " << c.detune;
    }
    // The offset and the pitch-bend source move the index the oscillator plays.
    const double bend = 128.0;
    DCO d = makeDco(44100, {1, 0, 0, 0});
    d.setTuning(0.5);
    // The oscillator reads the bend through this pointer at update(), so the variable must outlive
    // its use.
    d.pitchBendSource = &bend;
    d.update(8832);
    EXPECT_EQ(d.lastIndex, 8832 - 13 + 128);
    EXPECT_EQ(d.phaseInc, RateTables::forRate(44100).freq2PhInc[8832 - 13 + 128]);
}

TEST(Dco, GainsFromWaveformAndFootages)
{
    struct Case {
        double waveform;
        double levels[4];
        double gains[4];
    };
    // Waveform 1 halves the gain with each footage, 1.875 in total. Waveform 0 shares that same
    // total equally, 1.875 / 4 = 0.46875.
    const Case cases[] = {
        {1, {1, 1, 1, 1}, {1, 0.5, 0.25, 0.125}},
        {0, {1, 1, 1, 1}, {0.46875, 0.46875, 0.46875, 0.46875}},
        {1, {0, 1, 0, 1}, {0, 0.5, 0, 0.125}},
    };
    for (const Case& c : cases) {
        DCO d;
        d.waveform = c.waveform;
        for (int f = 0; f < 4; ++f) d.footLevel[f] = c.levels[f];
        d.setGains();
        for (int f = 0; f < 4; ++f) EXPECT_DOUBLE_EQ(d.gain[f], c.gains[f]) << c.waveform << " footage " << f;
    }
}

TEST(Dco, SampleIsTheGainWeightedSumOfTheChosenTables)
{
    DCO d = makeDco(44100, {1, 1, 1, 1});
    d.update(60 * 128);  // 261.626 Hz: every footage sounds
    const double* t[4] = {d.table[0], d.table[1], d.table[2], d.table[3]};
    for (int f = 0; f < 4; ++f) EXPECT_EQ(t[f], DCO::square(DCO::tableFor(d.phaseInc, 16 - f)));
    for (int i = 0; i < 1000; ++i) {
        // Taken before process(), which reads the tables at the current phase and only then
        // advances it.
        const uint32_t p = d.phase;
        // The top 11 of the 27 phase bits index the 2048 entries. Each shift one smaller runs
        // through the table twice as fast, an octave higher, and the mask wraps it round.
        const double expected = 1.0 * t[0][(p >> 16) & 2047] + 0.5 * t[1][(p >> 15) & 2047] +
                                0.25 * t[2][(p >> 14) & 2047] + 0.125 * t[3][(p >> 13) & 2047];
        ASSERT_EQ(d.process(), expected);
        ASSERT_EQ(d.phase, (p + d.phaseInc) & DCO::kPhaseMask);
    }
}

TEST(Dco, TablesAreChosenOnlyWhenTheIndexChanges)
{
    // 3000 Hz: the 2' footage is silent at 44.1 kHz and sounds at 96 kHz.
    int index = 0;
    while (convert2Hz(index) < 3000) ++index;
    DCO d = makeDco(44100, {1, 1, 1, 1});
    d.update(index);
    EXPECT_TRUE(d.isSilent(3));
    // init() clears the phase and increment but not the remembered index, which is why the next
    // update() changes nothing.
    d.init(96000);
    EXPECT_EQ(d.phase, 0u);
    EXPECT_EQ(d.phaseInc, 0u);
    d.update(index);
    EXPECT_TRUE(d.isSilent(3));  // same index: the old choice stays
    d.update(index + 1);
    EXPECT_FALSE(d.isSilent(3));
}

TEST(Dco, PhaseStaysInRangeAtTheLowestRates)
{
    // 19912 Hz at a rate of 500 would need an increment of about 5.3e9, more than 32 bits hold.
    DCO d = makeDco(500, {1, 1, 1, 1});
    d.update(kHighestPitch);
    EXPECT_EQ(d.phaseInc, 4294967295u);  // clamped
    for (int f = 0; f < 4; ++f) EXPECT_TRUE(d.isSilent(f));
    for (int i = 0; i < 100; ++i) {
        EXPECT_EQ(d.process(), 0.0);
        ASSERT_LT(d.phase, 1u << 27);
    }
}

TEST(Dco, ConstructedSilentWithAZeroPitchBend)
{
    DCO d;
    // A new oscillator points at a zero value rather than at null, so the bend can be read before
    // any source is connected.
    ASSERT_NE(d.pitchBendSource, nullptr);
    EXPECT_EQ(*d.pitchBendSource, 0.0);
    EXPECT_EQ(d.octave, -1);
    for (int f = 0; f < 4; ++f) EXPECT_TRUE(d.isSilent(f));
    EXPECT_EQ(d.process(), 0.0);
}
