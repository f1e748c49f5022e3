/*
 * Checks how IParam takes a value, keeps it in range, turns it into text and reads text back.
 * Setting rounds to a step for int, enum and bool kinds and then clamps; a plain double is only
 * clamped, unless it was flagged as stepped. Normalised values run linearly from 0 to 1 over the
 * range and go through the same rules. Text comes from a display function, a label list or a
 * number whose decimals follow the step, and parsing does the reverse. The last tests cover two
 * threads sharing one parameter and a locale with a decimal comma.
 */
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "IPlugParameter.h"
#include "german_locale.h"
#include "scratch.h"

namespace {
// The false marks the value as plain; true would mean normalised.
std::string display(const IParam& p, double plain)
{
    WDL_String text;
    p.GetDisplay(plain, false, text);
    return text.Get();
}

enum class Kind { Double, Int, Enum, Bool };

// Only the double kind uses all the arguments. An int ignores the step, an enum always has three
// labels and so the range 0 to 2, and a bool has 0 to 1; table rows for those kinds must state
// matching ranges.
IParam make(Kind kind, double def, double min, double max, double step)
{
    IParam p;
    switch (kind) {
    case Kind::Double: p.InitDouble("p", def, min, max, step); break;
    case Kind::Int: p.InitInt("p", static_cast<int>(def), static_cast<int>(min), static_cast<int>(max)); break;
    case Kind::Enum: p.InitEnum("p", static_cast<int>(def), {"A", "B", "C"}); break;
    case Kind::Bool: p.InitBool("p", def != 0.0); break;
    }
    return p;
}
}  // namespace

TEST(IParam, SetStepsOnlySteppedKindsHalvesAwayFromZeroThenClamps)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        Kind kind;
        double min, max, step, set, expected;
    };
    // The double rows show that a step does not round the value. For 1 to 3 the order matters: 0.4
    // is first rounded to 0 and then raised to 1. NaN becomes 0 before clamping, so it ends at the
    // minimum only where the range excludes 0.
    const Case cases[] = {
        {Kind::Double, 0, 31, 1, 12.4, 12.4},  // between steps stays
        {Kind::Double, 0, 1, 0.01, 0.123456, 0.123456},
        {Kind::Double, 0, 31, 1, 40, 31},
        {Kind::Double, 0, 31, 1, -3, 0},
        {Kind::Double, 1, 240, 1.0 / 240, nan, 1},  // NaN -> 0, then clamped
        {Kind::Double, -1, 1, 0.01, nan, 0},
        {Kind::Double, -1, 1, 0.01, inf, 1},
        {Kind::Int, 0, 12, 1, 1.6, 2},
        {Kind::Int, 0, 12, 1, 1.5, 2},
        {Kind::Int, 0, 12, 1, 1.49, 1},
        {Kind::Int, -5, 5, 1, -1.5, -2},  // away from zero, not up
        {Kind::Int, -5, 5, 1, -2.5, -3},
        {Kind::Int, 1, 3, 1, 0.4, 1},  // stepped to 0, then clamped
        {Kind::Int, 1, 3, 1, nan, 1},
        {Kind::Int, 0, 12, 1, -inf, 0},
        {Kind::Enum, 0, 2, 1, 2.7, 2},
        {Kind::Enum, 0, 2, 1, 0.5, 1},
        {Kind::Bool, 0, 1, 1, 0.5, 1},
        {Kind::Bool, 0, 1, 1, 0.49, 0},
    };
    for (const Case& c : cases) {
        // The minimum is also passed as the default, so that it lies in range for each row.
        IParam p = make(c.kind, c.min, c.min, c.max, c.step);
        p.Set(c.set);
        EXPECT_DOUBLE_EQ(p.Value(), c.expected) << "kind " << static_cast<int>(c.kind) << " set " << c.set;
        // Negative zero compares equal to zero, so the check above cannot see it, and the sign bit
        // has to be tested on its own.
        EXPECT_FALSE(std::signbit(p.Value()) && p.Value() == 0.0) << "negative zero stored for " << c.set;
    }
}

TEST(IParam, DefaultIsSteppedAndClampedAndNormalisedLinearly)
{
    IParam seq;
    seq.InitDouble("Seq. Frequency", 120, 1, 240, 1.0 / 240);
    EXPECT_DOUBLE_EQ(seq.GetDefault(), 120);
    // Normalising is (value - min) / (max - min), here (120 - 1) / (240 - 1).
    EXPECT_NEAR(seq.GetDefault(true), 119.0 / 239.0, 1e-15);
    EXPECT_NEAR(seq.GetNormalized(), 119.0 / 239.0, 1e-15);

    IParam octave;
    octave.InitInt("DCO1 Octave", 2, 1, 3);
    EXPECT_DOUBLE_EQ(octave.GetDefault(true), 0.5);
    IParam mg;
    mg.InitDouble("MG Frequency", 8, 0, 15, 1);
    EXPECT_DOUBLE_EQ(mg.GetDefault(true), 8.0 / 15.0);
    IParam stepped;
    // The flag is what makes this double round its default of 2.6 to 3.
    stepped.InitDouble("stepped double", 2.6, 0, 10, 1, "", IParam::kFlagStepped);
    EXPECT_DOUBLE_EQ(stepped.GetDefault(), 3);
    IParam wide;
    // The default is clamped like any other value, from 20 to 12.
    wide.InitInt("Bend", 20, 0, 12);
    EXPECT_DOUBLE_EQ(wide.Value(), 12);

    // max is raised to min + step when smaller.
    IParam narrow;
    // Equal limits would leave a range of zero width, by which normalising would have to divide.
    // An enum with a single label gets the range 0 to 1 for the same reason.
    narrow.InitDouble("narrow", 0, 5, 5, 1);
    EXPECT_DOUBLE_EQ(narrow.GetMax(), 6);
    IParam single;
    single.InitEnum("one", 0, {"only"});
    EXPECT_DOUBLE_EQ(single.GetMax(), 1);

    // Normalised round trip and out-of-range normalised values.
    octave.SetNormalized(1.0);
    EXPECT_DOUBLE_EQ(octave.Value(), 3);
    octave.SetNormalized(0.74);
    EXPECT_DOUBLE_EQ(octave.Value(), 2);  // 2.48 stepped
    octave.SetNormalized(0.76);
    EXPECT_DOUBLE_EQ(octave.Value(), 3);  // 2.52 stepped
    octave.SetNormalized(7.0);
    EXPECT_DOUBLE_EQ(octave.Value(), 3);
    // NaN counts as normalised 0 and so gives the minimum, 1.
    octave.SetNormalized(std::numeric_limits<double>::quiet_NaN());
    EXPECT_DOUBLE_EQ(octave.Value(), 1);
    EXPECT_DOUBLE_EQ(octave.ToNormalized(-100), 0);
    EXPECT_DOUBLE_EQ(octave.FromNormalized(0.5), 2);
}

TEST(IParam, StepCountsAndKinds)
{
    IParam d, i, e, b;
    d.InitDouble("d", 0, 0, 31, 1);
    i.InitInt("i", 2, 0, 12);
    e.InitEnum("e", 0, {"Poly", "Chord"});
    b.InitBool("b", true);
    // A double reports 0 steps, meaning continuous, although it was given a step of 1. For the
    // others the count is max - min, one less than the number of values: 12 for the range 0 to 12.
    EXPECT_EQ(d.NSteps(), 0);
    EXPECT_FALSE(d.GetStepped());
    EXPECT_EQ(i.NSteps(), 12);
    EXPECT_EQ(e.NSteps(), 1);
    EXPECT_EQ(b.NSteps(), 1);
    EXPECT_TRUE(i.GetStepped() && e.GetStepped() && b.GetStepped());
    EXPECT_EQ(d.Type(), IParam::kTypeDouble);
    EXPECT_EQ(i.Type(), IParam::kTypeInt);
    EXPECT_EQ(e.Type(), IParam::kTypeEnum);
    EXPECT_EQ(b.Type(), IParam::kTypeBool);
    EXPECT_DOUBLE_EQ(b.Value(), 1);
    EXPECT_STREQ(b.GetLabel(), "");
    EXPECT_EQ(d.Unit(), IParam::kUnitCustom);
}

TEST(IParam, DisplayTable)
{
    struct Case {
        double step;
        double value;
        const char* text;
    };
    // The number of decimals follows the step: none for 1, two for 0.01, three for 0.001. The step
    // 1/240 has no finite decimal form, so the count stops at 6.
    const Case doubles[] = {
        {1, 31, "31"},         {1, 12.4, "12"},       {0.01, 0.5, "0.50"},
        {0.01, 0.126, "0.13"}, {0.001, 0.5, "0.500"}, {1.0 / 240, 120, "120.000000"},
        {0.1, 2.25, "2.2"},  // round-half-even of the binary value, as printf does
        {0.5, 1.5, "1.5"},
    };
    for (const Case& c : doubles) {
        IParam p;
        p.InitDouble("p", c.value, 0, 1000, c.step);
        EXPECT_EQ(display(p, c.value), c.text) << "step " << c.step;
    }
    IParam precision;
    precision.InitDouble("p", 0, 0, 1, 1.0 / 240);
    EXPECT_EQ(precision.GetDisplayPrecision(), 6);

    IParam bend;
    bend.InitInt("Bend", 2, 0, 12);
    EXPECT_EQ(display(bend, 2), "2");
    // An int is rounded for display as well, so 7.6 shows as 8.
    EXPECT_EQ(display(bend, 7.6), "8");

    IParam mode;
    mode.InitEnum("Mode", 0, {"Poly", "Chord"});
    EXPECT_EQ(display(mode, 0), "Poly");
    EXPECT_EQ(display(mode, 1), "Chord");
    WDL_String withoutTexts;
    // The last argument switches the labels off, leaving the bare index.
    mode.GetDisplay(1, false, withoutTexts, false);
    EXPECT_STREQ(withoutTexts.Get(), "1");

    IParam legacy;
    legacy.InitBool("Legacy Mode", true);
    EXPECT_EQ(display(legacy, 0), "off");
    EXPECT_EQ(display(legacy, 1), "on");
    WDL_String host;
    // The host passes a normalised value; 0.2 steps to 0 and shows as off.
    legacy.GetDisplayForHost(0.2, host);
    EXPECT_STREQ(host.Get(), "off");

    // Count form with texts set afterwards.
    IParam list;
    list.InitEnum("list", 1, 3);
    list.SetDisplayText(0, "zero");
    list.SetDisplayText(1, "one");
    EXPECT_EQ(display(list, 1), "one");
    // Value 2 was given no label and falls back to its number, and only the two labels that were
    // set are counted.
    EXPECT_EQ(display(list, 2), "2");
    EXPECT_EQ(list.NDisplayTexts(), 2);

    // Current value.
    WDL_String current;
    mode.Set(1);
    mode.GetDisplay(current);
    EXPECT_STREQ(current.Get(), "Chord");
}

TEST(IParam, DisplayFunctionGetsThePlainValueAndItsTextIsUsedUnchanged)
{
    // Declared before the parameter because the display function holds a reference to it. It
    // starts at -1, outside the range, so a call that never happened would show.
    double seen = -1;
    IParam volume;
    volume.InitDouble("Volume", 0.5, 0, 1, 0.01, "", 0, "", IParam::ShapeLinear{}, IParam::kUnitCustom,
                      [&](double value, WDL_String& text) {
                          seen = value;
                          if (value <= 0)
                              text.Set("-oo");
                          else
                              text.SetFormatted(8, "%.1f", 20 * std::log10(value));
                      });
    // 20 * log10(0.5) is about -6.02, written with one decimal.
    EXPECT_EQ(display(volume, 0.5), "-6.0");
    EXPECT_DOUBLE_EQ(seen, 0.5);
    EXPECT_EQ(display(volume, 0), "-oo");
    EXPECT_EQ(display(volume, 0.123), "-18.2");  // unstepped: the value goes through as it is
    EXPECT_DOUBLE_EQ(seen, 0.123);
    WDL_String host;
    // The host's value is turned into a plain one before the function sees it; 1.0 is full gain,
    // hence 0.0 dB.
    volume.GetDisplayForHost(1.0, host);
    EXPECT_STREQ(host.Get(), "0.0");
    EXPECT_TRUE(volume.HasDisplayFunc());
}

TEST(IParam, StringToValue)
{
    IParam mode;
    mode.InitEnum("Voices", 0, {"4/8", "64"});
    double v = -1;
    // The label gives its index, 1, and not the number it spells.
    EXPECT_TRUE(mode.StringToValue("64", v));
    EXPECT_DOUBLE_EQ(v, 1);
    IParam onOff;
    onOff.InitBool("b", false);
    // Spaces around the text and the case of the letters do not matter.
    EXPECT_TRUE(onOff.StringToValue("  ON ", v));
    EXPECT_DOUBLE_EQ(v, 1);
    EXPECT_TRUE(onOff.StringToValue("0", v));
    EXPECT_DOUBLE_EQ(v, 0);

    IParam level;
    level.InitDouble("DCO1 Level", 31, 0, 31, 1);
    EXPECT_TRUE(level.StringToValue("12.4", v));
    EXPECT_DOUBLE_EQ(v, 12.4);
    EXPECT_TRUE(level.StringToValue("+99 dB", v));  // trailing unit allowed, clamped
    EXPECT_DOUBLE_EQ(v, 31);
    // A marker value: the three refused texts below must leave it alone.
    v = 7;
    EXPECT_FALSE(level.StringToValue("abc", v));
    EXPECT_FALSE(level.StringToValue("", v));
    EXPECT_FALSE(level.StringToValue(nullptr, v));
    EXPECT_DOUBLE_EQ(v, 7);

    IParam octave;
    octave.InitInt("o", 2, 1, 3);
    // Parsing applies the stepping too, so 2.6 comes back as 3 and not as typed.
    EXPECT_TRUE(octave.StringToValue("2.6", v));
    EXPECT_DOUBLE_EQ(v, 3);

    IParam tune;
    tune.InitDouble("Tune", 0, -1, 1, 0.01);
    // A function set here replaces the built-in parsing, here reading cents: 25 / 50 = 0.5.
    tune.SetTextToValueFunc([](const char* text, double& value) {
        value = std::atof(text) / 50.0;
        return true;
    });
    EXPECT_TRUE(tune.StringToValue("25", v));
    EXPECT_DOUBLE_EQ(v, 0.5);
}

TEST(IParam, CopyKeepsDefinitionAndValue)
{
    IParam a;
    a.InitEnum("Mode", 0, {"Poly", "Chord"});
    a.Set(1);
    // Copied after Set, so the copy must hold 1 and not the default 0, along with its own labels.
    const IParam b(a);
    EXPECT_DOUBLE_EQ(b.Value(), 1);
    EXPECT_STREQ(b.GetName(), "Mode");
    EXPECT_EQ(display(b, 0), "Poly");
}

TEST(IParam, ValueIsSafeToSetAndReadFromTwoThreads)
{
    IParam p;
    p.InitInt("p", 0, 0, 100);
    std::thread writer([&] {
        // The writer alternates between the two ends of the range, so a half-written or in-between
        // value would show up as something other than 0 or 100.
        for (int i = 0; i < 100000; ++i) p.Set(i % 2 ? 100 : 0);
    });
    for (int i = 0; i < 100000; ++i) {
        const double v = p.Value();
        ASSERT_TRUE(v == 0 || v == 100) << v;
    }
    // The writer uses p by reference and must finish before p goes out of scope.
    writer.join();
}

// Numbers are written and read with '.' whatever the process locale says.
TEST(LocaleIndependence, FormattingAndParsingUnderAGermanLocale)
{
    kestreltest::GermanLocale german;
    ASSERT_TRUE(german.made()) << "localedef cannot make a German locale (package locales)";
    ASSERT_TRUE(std::setlocale(LC_ALL, kestreltest::GermanLocale::kName));
    char probe[32];
    std::snprintf(probe, sizeof probe, "%.1f", 0.5);
    // Proves that the locale really took effect: printf must write a comma here. Without this, the
    // checks below would pass even if nothing had changed.
    const bool active = std::string(probe) == "0,5";

    WDL_String s;
    s.SetFormatted(64, "%f", 0.5);
    EXPECT_STREQ(s.Get(), "0.500000");
    s.AppendFormatted(64, " %.2f", 1.25);
    EXPECT_STREQ(s.Get(), "0.500000 1.25");

    IParam p;
    p.InitDouble("p", 0.5, 0, 1, 0.01);
    EXPECT_EQ(display(p, 0.5), "0.50");
    double v = 0;
    EXPECT_TRUE(p.StringToValue("0.25", v));
    EXPECT_DOUBLE_EQ(v, 0.25);

    // The locale belongs to the whole process, so it is put back before the final check. The
    // checks between here and the switch are EXPECTs, which carry on after a failure, so this line
    // is still reached; an ASSERT among them could leave later tests in the German locale.
    std::setlocale(LC_ALL, "C");
    EXPECT_TRUE(active) << "the locale was made but printf did not follow it";
}
