/*
 * Checks the envelope generator, which start() sends through Attack to 1, Decay to the break point
 * and Slope towards the sustain level, and which stop() sends through Release to 0 and Off.
 * update() moves it by one sample, under either of two laws: the current one approaches a target
 * exponentially, the legacy one moves in equal steps. Segment times are measured by counting
 * updates until the state changes. Several tests also read or set the level and state directly to
 * begin in the middle of a course.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "deg.h"

namespace {

// An exponential approach covers 9/10 of its distance in ln 10 time constants, so this factor
// turns such a time into a per-sample coefficient.
constexpr double kLn10 = 2.302585092994046;

DEG makeDeg(double rate, bool legacy)
{
    DEG d;
    d.setSampleRate(rate);
    d.setLegacyMode(legacy);
    return d;
}

// Samples spent in `state` from now on (the update that leaves it included).
long samplesIn(DEG& d, int state)
{
    // The cap turns a segment that never ends, such as a held legacy slope, into a wrong count
    // instead of a hang.
    long n = 0;
    while (d.state == state && n < 100000000) {
        d.update();
        ++n;
    }
    return n;
}

// Seconds of a current-timing segment that covers 9/10 of its distance to the target.
double currentSeconds(double x)
{
    // For x 0.4 the power is 5^0.3 = 1.62, giving about 0.6 s. The added 0.05 keeps even the
    // longest time below 20 s.
    return 1.0 / (std::pow(5.0, 3.3 - 7.5 * x) + 0.05);
}

}  // namespace

TEST(Deg, SegmentTimesInSecondsUnderBothLawsAtTwoRates)
{
    struct Case {
        bool legacy;
        double attack, decay, release, attackS, decayS, releaseS;
    };
    // Legacy times are for a full unit of level, so a release from 0.5 takes half of its 13.4 s. A
    // current attack of 0 has a time of its own, 10^-2.3 or about 5 ms, not the one
    // currentSeconds() gives.
    const Case cases[] = {
        // Break point 0: the decay covers 1 to 0; the release starts from 1 (current) or 0.5 (legacy).
        {false, 0.4, 0.6, 0.2, currentSeconds(0.4), currentSeconds(0.6), currentSeconds(0.2)},
        {false, 0.0, 1.0, 0.9, std::pow(10.0, -2.3), currentSeconds(1.0), currentSeconds(0.9)},
        {true, 0.0, 0.5, 1.0, 0.004, 0.118, 0.5 * 13.4},
        {true, 1.0, 11 / 31.0, 22 / 31.0, 13.4, 0.08, 0.5 * 0.4},
    };
    for (double rate : {44100.0, 96000.0}) {
        for (const Case& c : cases) {
            DEG d = makeDeg(rate, c.legacy);
            d.setAttack(c.attack);
            d.setDecay(c.decay);
            d.setRelease(c.release);
            d.setBreakPoint(0.0);
            d.setSustain(0.0);
            d.start();
            const double attack = samplesIn(d, DEG::Attack) / rate;
            EXPECT_EQ(d.level, 1.0);
            const double decay = samplesIn(d, DEG::Decay) / rate;
            EXPECT_EQ(d.level, 0.0);
            // Release: from a level held by a quick attack and decay.
            DEG r = makeDeg(rate, c.legacy);
            // A second envelope is needed because the first has decayed to 0, where stop() goes
            // straight to Off without a release to time.
            r.setRelease(c.release);
            const double held = c.legacy ? 0.5 : 1.0;
            // Legacy mode stores levels times 0.99, so dividing first makes the stored level
            // exactly 0.5.
            r.setBreakPoint(c.legacy ? held / 0.99 : held);
            r.setSustain(c.legacy ? held / 0.99 : held);
            r.start();
            while (r.state != DEG::Slope) r.update();
            ASSERT_NEAR(r.level, held, 1e-15);
            r.stop();
            const double release = samplesIn(r, DEG::Release) / rate;
            EXPECT_EQ(r.state, DEG::Off);
            // Current timing is an exponential approach: within 1% of 9/10 of the way per time.
            // Legacy timing is linear: within three samples (the end test comes before the step).
            const double tol = 3.0 / rate;
            const auto near = [&](double want) { return c.legacy ? tol : 0.01 * want + tol; };
            EXPECT_NEAR(attack, c.attackS, near(c.attackS)) << rate << " legacy " << c.legacy;
            EXPECT_NEAR(decay, c.decayS, near(c.decayS)) << rate << " legacy " << c.legacy;
            EXPECT_NEAR(release, c.releaseS, near(c.releaseS)) << rate << " legacy " << c.legacy;
        }
    }
}

TEST(Deg, AttackZeroAndItsRetiming)
{
    DEG d = makeDeg(44100, false);
    d.start();
    EXPECT_DOUBLE_EQ(d.coef, std::pow(10.0, 2.3) * kLn10 / 44100);
    // Setting the attack while it runs retimes it at once, and by the general formula: 5^3.3 +
    // 0.05 = 202.6 per second instead of the 199.5 that start() used.
    d.setAttack(0.0);
    EXPECT_DOUBLE_EQ(d.coef, (std::pow(5.0, 3.3) + 0.05) * kLn10 / 44100);
    // The linear step is kept up to date under the current law as well, ready for a change of
    // mode.
    EXPECT_DOUBLE_EQ(d.legacyInc, 1.0 / 44100 / 0.004);
    // Setters of other segments leave the running one alone.
    const double coef = d.coef;
    d.setDecay(0.9);
    d.setRelease(0.9);
    EXPECT_EQ(d.coef, coef);
}

TEST(Deg, RestartContinuesFromTheCurrentLevel)
{
    for (bool legacy : {false, true}) {
        DEG d = makeDeg(44100, legacy);
        d.setAttack(0.5);
        d.level = 0.6;
        d.state = DEG::Slope;
        d.start();
        EXPECT_EQ(d.state, DEG::Attack);
        d.update();
        // The legacy step is a full unit spread over 0.118 s. The current step is a fraction of
        // the way to 10/9, a target above 1 so that the level reaches 1 after 9/10 of the
        // distance.
        const double expected = legacy ? 0.6 + 1.0 / 44100 / 0.118 : 0.6 + (10.0 / 9 - 0.6) * d.coef;
        EXPECT_DOUBLE_EQ(d.level, expected) << legacy;
    }
}

TEST(Deg, StopAtZeroEndsAtOnceAndAtAnyPositiveLevelReleases)
{
    for (bool legacy : {false, true}) {
        DEG d = makeDeg(44100, legacy);
        d.start();
        // No update has run since start(), so the level is still 0 and there is nothing to
        // release.
        d.stop();
        EXPECT_EQ(d.state, DEG::Off);
        EXPECT_FALSE(d.isOn());
        d.start();
        d.update();
        ASSERT_GT(d.level, 0.0);
        d.stop();
        EXPECT_EQ(d.state, DEG::Release);
        // The target lies below zero because an exponential approach to zero itself would never
        // arrive.
        EXPECT_DOUBLE_EQ(d.target, -1.0 / 9);
        samplesIn(d, DEG::Release);
        EXPECT_EQ(d.level, 0.0);
        EXPECT_FALSE(d.isOn());
    }
}

TEST(Deg, LegacyLevelsAreStoredTimesPointNinetyNine)
{
    DEG d = makeDeg(44100, true);
    d.setBreakPoint(1.0);
    d.setSustain(1.0);
    EXPECT_DOUBLE_EQ(d.breakPoint, 0.99);
    EXPECT_DOUBLE_EQ(d.sustain, 0.99);
    // The factor is applied when a level is set, not when it is used, so only the next
    // setSustain() stores a plain 1.0.
    d.setLegacyMode(false);
    EXPECT_DOUBLE_EQ(d.breakPoint, 0.99);  // stored values stay
    d.setSustain(1.0);
    EXPECT_EQ(d.sustain, 1.0);
}

TEST(Deg, LegacyTimeInterpolatesBetweenTablePoints)
{
    EXPECT_EQ(DEG::legacySeconds(0.0), 0.004);
    EXPECT_EQ(DEG::legacySeconds(1.0), 13.4);
    EXPECT_DOUBLE_EQ(DEG::legacySeconds(3 / 31.0), 0.018);
    // The table has 31 intervals; 29.25 is a quarter of the way from 7.6 s to 10 s, giving 8.2 s.
    EXPECT_DOUBLE_EQ(DEG::legacySeconds(29.25 / 31), 7.6 + 0.25 * 2.4);
    EXPECT_EQ(DEG::legacySeconds(-1.0), 0.004);  // out of range: the table's ends
    EXPECT_EQ(DEG::legacySeconds(7.0), 13.4);
}

TEST(Deg, CurrentTimingTurnsOffInTheSlopeAtZero)
{
    DEG d = makeDeg(44100, false);
    d.setBreakPoint(0.0);
    d.setSustain(0.0);
    d.start();
    samplesIn(d, DEG::Attack);
    samplesIn(d, DEG::Decay);
    EXPECT_EQ(d.state, DEG::Slope);
    // The decay ends in Slope even at level 0; it takes one more update to notice that and turn
    // off.
    d.update();
    EXPECT_EQ(d.state, DEG::Off);
}

TEST(Deg, LegacySlopeStepsTowardTheSustainLevelAndHolds)
{
    struct Case {
        double breakPoint, sustain, end;
    };
    // A falling slope, a rising one and one already at its goal.
    const Case cases[] = {{0.8, 0.3, 0.3 * 0.99}, {0.3, 0.8, 0.8 * 0.99}, {0.5, 0.5, 0.5 * 0.99}};
    for (const Case& c : cases) {
        DEG d = makeDeg(44100, true);
        d.setBreakPoint(c.breakPoint);
        d.setSustain(c.sustain);
        d.setSlope(0.0);  // 4 ms per unit
        d.start();
        samplesIn(d, DEG::Attack);
        samplesIn(d, DEG::Decay);
        // The longest way, about 0.5 of a unit at 4 ms per unit, takes some 88 samples, so the
        // rest of the 1000 show that the level holds.
        for (int i = 0; i < 1000; ++i) d.update();
        EXPECT_EQ(d.state, DEG::Slope);
        EXPECT_NEAR(d.level, c.end, d.legacyInc) << c.breakPoint << " " << c.sustain;
    }
}

TEST(Deg, SwitchingTheLawMidSegmentKeepsItsDirection)
{
    // Each segment is prepared for both laws, so a switch mid-segment moves on the right way.
    struct Case {
        int segment;
        bool from;
    };
    const Case cases[] = {
        {DEG::Attack, true},  {DEG::Decay, true},  {DEG::Slope, true},  {DEG::Release, true},
        {DEG::Attack, false}, {DEG::Decay, false}, {DEG::Slope, false}, {DEG::Release, false},
    };
    for (const Case& c : cases) {
        DEG d = makeDeg(44100, c.from);
        d.setAttack(0.3);
        d.setDecay(0.8);
        d.setSlope(0.8);
        d.setRelease(0.8);
        d.setBreakPoint(0.7);
        // With the sustain below the break point the slope falls, so the attack is the only
        // segment expected to rise.
        d.setSustain(0.2);
        d.start();
        while (d.state != c.segment) {
            // Slope is left through stop(), the way into Release; a case that tests Slope itself
            // ends the loop before reaching this.
            if (d.state == DEG::Slope) d.stop();
            d.update();
        }
        for (int i = 0; i < 200; ++i) d.update();
        d.setLegacyMode(!c.from);
        const double before = d.level;
        for (int i = 0; i < 2000; ++i) {
            d.update();
            // The exponential attack aims above 1, and that overshoot must not show in the level
            // after the switch.
            ASSERT_LE(d.level, 1.0);
        }
        // The direction means something only if the segment is still running after all these
        // updates.
        ASSERT_EQ(d.state, c.segment) << c.segment << " from legacy " << c.from;
        if (c.segment == DEG::Attack)
            EXPECT_GT(d.level, before) << "from legacy " << c.from;
        else
            EXPECT_LT(d.level, before) << c.segment << " from legacy " << c.from;
    }
}
