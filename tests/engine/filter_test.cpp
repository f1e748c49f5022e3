/*
 * Checks the low-pass and high-pass filters by their output: gain at DC and at the corner, decay
 * to silence, recovery from NaN and restart after init. AnyFilter lets one test body run either
 * kind, picked by a Design. Where no exact figure is at hand, a test runs a second filter beside
 * the first and compares the two sample by sample, so both must get matching inputs in the same
 * order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>

#include "filter.h"

namespace {

using std::numbers::pi;

enum class Kind { Low, High };

struct Design {
    Kind kind;
    double rate;
    double frequency;
};

// Holds both filters but initialises and runs just the one that kind names. kind is set in the
// constructor, so a later init changes rate and corner while the filter type stays.
struct AnyFilter {
    LowPass low;
    HighPass high;
    Kind kind;

    AnyFilter(const Design& d) : kind(d.kind) { init(d.rate, d.frequency); }
    void init(double rate, double frequency)
    {
        kind == Kind::Low ? low.init(rate, frequency) : high.init(rate, frequency);
    }
    // The cast makes the conditional yield a Filter&, so the result refers to the live filter
    // inside this object and tests can overwrite its state through it.
    Filter& get() { return kind == Kind::Low ? static_cast<Filter&>(low) : high; }
    double process(double x) { return get().process(x); }
};

// Steady-state gain for a sine of `hz`, measured over whole cycles after it has settled.
double gainAt(const Design& d, double hz)
{
    AnyFilter f(d);
    const int settle = static_cast<int>(d.rate) * 2;
    const int n = static_cast<int>(d.rate);  // one second: a whole number of cycles of whole-Hz sines
    double s = 0.0, c = 0.0;
    for (int i = 0; i < settle + n; ++i) {
        const double phase = 2.0 * pi * hz * i / d.rate;
        const double y = f.process(std::sin(phase));
        if (i >= settle) {
            s += y * std::sin(phase);
            c += y * std::cos(phase);
        }
    }
    // A settled output A sin(phase + p) sums to about n/2 * A cos p in s and n/2 * A sin p in c.
    // hypot removes the phase shift p and 2/n leaves A, which is the gain because the input has
    // amplitude 1.
    return 2.0 / n * std::hypot(s, c);
}

// Drives the filter with a constant 1 for two seconds of samples, so the last output is itself the
// gain at 0 Hz.
double dcGain(const Design& d)
{
    AnyFilter f(d);
    double y = 0.0;
    for (int i = 0; i < static_cast<int>(d.rate) * 2; ++i) y = f.process(1.0);
    return y;
}

TEST(Filter, GainsAtDcCornerAndHalfTheRate)
{
    const struct {
        Design design;
        double dc;
        double corner;  // where the corner really is: at most 0.45 x rate
    } cases[] = {
        {{Kind::Low, 44100, 7000}, 1.0, 7000}, {{Kind::Low, 96000, 7000}, 1.0, 7000},
        {{Kind::High, 44100, 16}, 0.0, 16},    {{Kind::High, 48000, 500}, 0.0, 500},
        {{Kind::Low, 8000, 7000}, 1.0, 3600},  {{Kind::Low, 1000, 7000}, 1.0, 450},
        {{Kind::High, 1000, 500}, 0.0, 450},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.design.kind == Kind::Low ? "low" : "high") << " " << c.design.frequency
                                        << " Hz at " << c.design.rate);
        EXPECT_NEAR(dcGain(c.design), c.dc, 1e-9);
        EXPECT_NEAR(gainAt(c.design, c.corner), 1.0 / std::sqrt(2.0), 1e-6);
    }
}

// At and above half the rate the designs are unstable; the corner is held at 0.45 x rate.
TEST(Filter, EveryCornerIsStableFrom1000Hz)
{
    std::mt19937 random(7);
    std::uniform_real_distribution<double> noise(-1.0, 1.0);
    for (Kind kind : {Kind::Low, Kind::High}) {
        for (double rate : {1000.0, 8000.0, 11025.0, 44100.0, 192000.0}) {
            for (double share : {0.01, 0.3, 0.45, 0.5, 0.75, 1.0, 7.0}) {
                SCOPED_TRACE(testing::Message()
                             << (kind == Kind::Low ? "low " : "high ") << share << " x rate at " << rate);
                AnyFilter f({kind, rate, share * rate});
                double peak = 0.0;
                for (int i = 0; i < 20000; ++i) peak = std::max(peak, std::fabs(f.process(noise(random))));
                EXPECT_LT(peak, 4.0);
                double tail = 0.0;
                // tail is overwritten on each pass, so the limit applies to the last of the 20000
                // silent samples; a NaN there fails the comparison too.
                for (int i = 0; i < 20000; ++i) tail = std::fabs(f.process(0.0));
                EXPECT_LT(tail, 1e-11);
            }
        }
    }
}

TEST(Filter, NotANumberIsFilteredAsZero)
{
    for (Kind kind : {Kind::Low, Kind::High}) {
        AnyFilter f({kind, 44100, 1000}), twin({kind, 44100, 1000});
        for (int i = 0; i < 10; ++i) EXPECT_EQ(f.process(i * 0.1), twin.process(i * 0.1));
        // Filtered as 0 without the offset: the twin sees 0 plus 1e-13.
        EXPECT_NEAR(f.process(std::nan("")), twin.process(0.0), 1e-12);
        for (int i = 0; i < 10; ++i) EXPECT_NEAR(f.process(0.5), twin.process(0.5), 1e-12);

        // NaN goes straight into the stored state here, not through the input. The twin gets zeros
        // in the same places, so matching outputs mean the filter recovers as if the bad values
        // were 0.
        f.get().y1 = std::nan("");
        twin.get().y1 = 0.0;
        f.get().x2 = std::nan("");
        twin.get().x2 = 0.0;
        for (int i = 0; i < 10; ++i) EXPECT_NEAR(f.process(0.25), twin.process(0.25), 1e-12);
    }
}

TEST(Filter, SilenceStaysTinyAndNeverDenormal)
{
    for (const Design& d :
         {Design{Kind::Low, 44100, 7000}, Design{Kind::High, 44100, 16}, Design{Kind::High, 44100, 500}}) {
        AnyFilter f(d);
        f.process(1.0);
        for (int i = 0; i < 200000; ++i) {
            const double y = f.process(0.0);
            ASSERT_NE(std::fpclassify(y), FP_SUBNORMAL) << i;
            // The first 100000 silent samples, over two seconds, are left for the impulse to die
            // away; the 16 Hz high-pass is the slowest. The subnormal check applies from the first
            // one, and an exact zero passes it.
            if (i > 100000) {
                ASSERT_LT(std::fabs(y), 1e-12) << i;
            }
        }
    }
}

TEST(Filter, InitStartsFromRest)
{
    for (Kind kind : {Kind::Low, Kind::High}) {
        AnyFilter used({kind, 44100, 7000});
        // Leaves non-zero history behind, so the exact comparison below fails if init keeps any of
        // it.
        for (int i = 0; i < 100; ++i) used.process(std::sin(i * 0.7));
        used.init(48000, 500);
        AnyFilter fresh({kind, 48000, 500});
        for (int i = 0; i < 100; ++i) EXPECT_EQ(used.process(std::cos(i * 0.3)), fresh.process(std::cos(i * 0.3)));
    }
}

TEST(Filter, NoRateGivesAFilterThatStaysBounded)
{
    for (Kind kind : {Kind::Low, Kind::High}) {
        AnyFilter f({kind, 0.0, 1000});
        for (int i = 0; i < 1000; ++i) ASSERT_LE(std::fabs(f.process(i % 2 ? 0.5 : -0.5)), 1.0);
    }
}

}  // namespace
