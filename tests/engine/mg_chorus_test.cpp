#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "chorus.h"
#include "filter.h"
#include "mg.h"

namespace {

TEST(MG, RateGivesStepPerUpdate)
{
    const struct {
        double x;
        double step;
    } cases[] = {{0.0, 0.00001}, {0.5, 0.025}, {1.0, 0.04999}};
    for (const auto& c : cases) {
        MG mg;
        mg.setRate(c.x);
        EXPECT_NEAR(mg.increment, c.step, 1e-15) << c.x;
    }
}

TEST(MG, FirstUpdateDescribesThePhaseBeforeTheStep)
{
    MG mg;
    mg.setRate(0.5);
    mg.update();
    EXPECT_EQ(mg.triangle, 1.0);
    EXPECT_NEAR(mg.sine, 0.0, 1e-15);
    EXPECT_DOUBLE_EQ(mg.phase, -1.0 + 0.025);
    mg.update();
    EXPECT_DOUBLE_EQ(mg.triangle, 0.975);
    EXPECT_DOUBLE_EQ(mg.sine, std::sin(3.141592653589793 * -0.975));
}

TEST(MG, PhaseWrapsFromJustBelowOneToJustAboveMinusOne)
{
    MG mg;
    mg.setRate(1.0);
    mg.phase = 0.99;
    mg.update();
    EXPECT_DOUBLE_EQ(mg.triangle, 0.99);
    EXPECT_DOUBLE_EQ(mg.phase, 0.99 + 0.04999 - 2.0);

    // The slowest rate takes 200000 updates for one cycle (give or take the rounding of
    // the sum).
    MG slow;
    slow.setRate(0.0);
    int updates = 0;
    double before;
    do {
        before = slow.phase;
        slow.update();
        ++updates;
    } while (slow.phase > before);
    EXPECT_NEAR(updates, 200000, 1);
    EXPECT_NEAR(slow.phase, -1.0, 1e-5);
}

TEST(MG, PhaseStaysInRangeForAnyRate)
{
    for (double x : {-3.0, 7.0, 1000.0, std::nan("")}) {
        MG mg;
        mg.setRate(x);
        for (int i = 0; i < 1000; ++i) {
            mg.update();
            ASSERT_GE(mg.phase, -1.0) << x;
            ASSERT_LT(mg.phase, 1.0) << x;
            ASSERT_LE(mg.triangle, 1.0) << x;
        }
    }
}

TEST(Chorus, DelayLineHolds40Milliseconds)
{
    Chorus chorus;
    EXPECT_EQ(chorus.length, 1764);
    const struct {
        double rate, maxDelay;
        int length;
    } cases[] = {{48000, 0.04, 1920}, {96000, 0.04, 3840}, {1000, 0.04, 40},
                 {44100, 0.0, 0},     {44100, -1.0, 0},    {44100, std::nan(""), 0}};
    for (const auto& c : cases) {
        chorus.init(c.rate, c.maxDelay);
        EXPECT_EQ(chorus.length, c.length) << c.rate << " " << c.maxDelay;
    }
}

TEST(Chorus, WithoutADelayLineItIsSilent)
{
    Chorus chorus;
    chorus.init(44100, 0.0);
    for (int i = 0; i < 100; ++i) {
        chorus.update();
        ASSERT_EQ(chorus.process(1.0), 0.0);
    }
}

// The clock runs one cell per tick; at step 1 one tick per audio sample, at 0.125 eight.
TEST(Chorus, ClockTicksPerSample)
{
    const struct {
        double offset, depth, step;
        int ticks;
    } cases[] = {{1.0, 0.0, 1.0, 1}, {0.0, 0.0, 0.125, 8}};
    for (const auto& c : cases) {
        Chorus chorus;
        chorus.offset = c.offset;
        chorus.depth = c.depth;
        chorus.init(44100, 0.04);
        EXPECT_EQ(chorus.clockStep, c.step);
        chorus.process(0.0);
        EXPECT_EQ(chorus.index, chorus.length - c.ticks);
        chorus.process(0.0);
        EXPECT_EQ(chorus.index, chorus.length - 2 * c.ticks);
    }
}

// At step 1 a sample written at tick n is read at tick n + length; the input interpolation
// trails the newest input by two samples and the output one by one more: an impulse comes
// out length + 3 samples later, shaped by the two low-passes.
TEST(Chorus, ImpulseComesOutLengthPlusThreeSamplesLater)
{
    Chorus chorus;
    chorus.offset = 1.0;
    chorus.init(44100, 0.04);
    ASSERT_EQ(chorus.clockStep, 1.0);
    const int delay = chorus.length + 3;
    ASSERT_EQ(delay, 1767);

    LowPass in, out;
    in.init(44100, 7000);
    out.init(44100, 7000);
    for (int i = 0; i < delay + 200; ++i) {
        const double y = chorus.process(i == 0 ? 1.0 : 0.0);
        if (i < delay) {
            ASSERT_LT(std::fabs(y), 1e-11) << i;
        } else {
            const int k = i - delay;
            ASSERT_NEAR(y, out.process(in.process(k == 0 ? 1.0 : 0.0)), 1e-11) << i;
        }
    }
}

TEST(Chorus, SilenceStaysTinyWhileTheClockMoves)
{
    Chorus chorus;
    chorus.offset = 0.0;
    chorus.depth = 1.0;
    chorus.init(44100, 0.04);
    for (int i = 0; i < 44100 * 2; ++i) {
        if (i % 44 == 0) chorus.update();
        ASSERT_LT(std::fabs(chorus.process(0.0)), 1e-11) << i;
    }
}

// Before the corner was held below half the rate, the 7000 Hz low-passes blew up here.
TEST(Chorus, StaysBoundedAtLowRates)
{
    std::mt19937 random(3);
    std::uniform_real_distribution<double> noise(-0.5, 0.5);
    for (double rate : {1000.0, 8000.0, 11025.0}) {
        for (double depth : {0.06, 1.0}) {
            Chorus chorus;
            chorus.offset = 0.36;
            chorus.depth = depth;
            chorus.init(rate, 0.04);
            const int tick = std::max(1, static_cast<int>(rate / 1000));
            double peak = 0.0;
            for (int i = 0; i < static_cast<int>(rate) * 4; ++i) {
                if (i % tick == 0) chorus.update();
                const double y = chorus.process(noise(random));
                ASSERT_TRUE(std::isfinite(y)) << rate << " " << i;
                peak = std::max(peak, std::fabs(y));
            }
            EXPECT_LT(peak, 2.0) << rate << " " << depth;
            EXPECT_GT(peak, 0.01) << rate << " " << depth;
        }
    }
}

// Offsets and depths beyond their ranges must neither stall the clock (a step of 0 or below
// would tick forever) nor stop it (an infinite step).
TEST(Chorus, ClockNeverStalls)
{
    const struct {
        double offset, depth;
    } cases[] = {{0.0, -1.0}, {-2.0, 5.0}, {std::nan(""), 1.0}, {0.5, 1e300}};
    for (const auto& c : cases) {
        Chorus chorus;
        chorus.offset = c.offset;
        chorus.depth = c.depth;
        chorus.init(44100, 0.04);
        for (int i = 0; i < 1000; ++i) {
            chorus.update();
            ASSERT_GE(chorus.clockStep, 0.125);
            ASSERT_LE(chorus.clockStep, 1.0);
            ASSERT_TRUE(std::isfinite(chorus.process(0.1)));
        }
    }
}

}  // namespace
