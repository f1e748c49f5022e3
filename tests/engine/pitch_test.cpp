/*
 * Checks the conversion from a pitch index to Hz, with 128 index steps per note, and compares two
 * note tables with equal temperament, one going up from note 0 and one going down.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>

#include "pitch.h"

namespace {

TEST(Convert2Hz, KnownIndices)
{
    struct Case {
        int index;
        double hz;
    };
    // Between notes the result is linear: index 64 lies halfway from 8.176 to 8.662, giving 8.419.
    // Beyond 17280 = 135 * 128, in either direction, the end value holds.
    const Case cases[] = {
        {0, 8.176},
        {1, 8.179796875},
        {64, 8.419},
        {7680, 261.626},
        {8832, 440.0},
        {17279, 19903.395890625},
        {17280, 19912.127},
        {17281, 19912.127},
        {INT_MAX, 19912.127},
        {-64, 7.94655819025},
        {-128, 7.7171163805},
        {-17279, 0.00335857571953125},
        {-17280, 0.0033570162},
        {INT_MIN, 0.0033570162},
    };
    for (const Case& c : cases) EXPECT_NEAR(convert2Hz(c.index), c.hz, c.hz * 1e-13) << c.index;
}

// The pitch search relies on the conversion rising with every step of the index.
TEST(Convert2Hz, RisesStrictlyOverTheWholeRange)
{
    double previous = convert2Hz(-kHighestPitch);
    for (int i = -kHighestPitch + 1; i <= kHighestPitch; ++i) {
        const double hz = convert2Hz(i);
        ASSERT_GT(hz, previous) << i;
        previous = hz;
    }
}

TEST(PitchTables, FollowEqualTemperament)
{
    for (int n = 0; n < 136; ++n) {
        const double exact = 440.0 * std::pow(2.0, (n - 69) / 12.0);
        // Notes 124 to 127 are expected with two decimals, the rest with three.
        const double scale = n >= 124 && n <= 127 ? 100.0 : 1000.0;
        EXPECT_NEAR(MIDI2Hz[n], std::round(exact * scale) / scale, 1e-9) << n;
        // Starts from the rounded 8.176, not the exact note 0.
        const double below = 8.176 * std::pow(2.0, -n / 12.0);
        EXPECT_NEAR(AntiMIDI2Hz[n], std::round(below * 1e10) / 1e10, 1e-13) << n;
    }
}

}  // namespace
