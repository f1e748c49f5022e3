// The built Kestrel bundle through its binary interface. Compiled in when the bundle
// target exists (KESTREL_BUNDLE names its folder).

#ifdef KESTREL_BUNDLE

#include <cmath>
#include <thread>

#include "host_support.h"

using hosttest::kestrelModule;
using hosttest::running;

namespace {
// The tests load the built bundle as a host would, create instances and compare what comes back
// with fixed expectations. A row holds a parameter's range and default in plain units, while the
// host interface works in normalized 0..1, so the tests convert with (plain - min) / (max - min).
// The row's position in the table is the parameter id. Tests that process audio take an instance
// from running(), which has already been set up and activated; the ones that only query or restore
// use a bare createPlugin().
struct Row {
    const char* name;
    // The kind decides the expected step count: 'd' is continuous and reports 0, the others report
    // max - min.
    char kind;  // d double, i int, e enum, b bool
    double def, min, max;
};

// The 80 parameters as the host must see them.
const Row kTable[] = {
    {"Volume", 'd', 0.5, 0, 1},
    {"Tune", 'd', 0, -1, 1},
    {"Bend", 'i', 2, 0, 12},
    {"Seq. Frequency", 'd', 120, 1, 240},
    {"Mode", 'e', 0, 0, 1},
    {"DCO1 Octave", 'i', 2, 1, 3},
    {"DCO1 Waveform", 'd', 2, 1, 2},
    {"DCO1 16'", 'd', 1, 0, 1},
    {"DCO1 8'", 'd', 1, 0, 1},
    {"DCO1 4'", 'd', 1, 0, 1},
    {"DCO1 2'", 'd', 1, 0, 1},
    {"DCO1 Level", 'd', 31, 0, 31},
    {"DCO Mode", 'i', 1, 1, 2},
    {"DCO2 Octave", 'i', 2, 1, 3},
    {"DCO2 Waveform", 'd', 2, 1, 2},
    {"DCO2 16'", 'd', 1, 0, 1},
    {"DCO2 8'", 'd', 1, 0, 1},
    {"DCO2 4'", 'd', 1, 0, 1},
    {"DCO2 2'", 'd', 1, 0, 1},
    {"DCO2 Level", 'd', 31, 0, 31},
    {"DCO2 Interval", 'i', 0, 0, 12},
    {"DCO2 Detune", 'd', 0, 0, 3},
    {"Noise Level", 'd', 0, 0, 15},
    {"VCF Cutoff", 'd', 99, 0, 99},
    {"VCF Resonance", 'd', 0, 0, 15},
    {"VCF KBD Track", 'd', 0, 0, 2},
    {"VCF EG Polarity", 'i', 2, 1, 2},
    {"VCF EG Intensity", 'd', 0, 0, 15},
    {"VCF Trigger", 'i', 2, 1, 2},
    {"Chorus", 'd', 0, 0, 1},
    {"DEG1 Attack", 'd', 0, 0, 31},
    {"DEG1 Decay", 'd', 0, 0, 31},
    {"DEG1 Break Point", 'd', 31, 0, 31},
    {"DEG1 Slope", 'd', 0, 0, 31},
    {"DEG1 Sustain", 'd', 31, 0, 31},
    {"DEG1 Release", 'd', 0, 0, 31},
    {"DEG2 Attack", 'd', 0, 0, 31},
    {"DEG2 Decay", 'd', 0, 0, 31},
    {"DEG2 Break Point", 'd', 31, 0, 31},
    {"DEG2 Slope", 'd', 0, 0, 31},
    {"DEG2 Sustain", 'd', 31, 0, 31},
    {"DEG2 Release", 'd', 0, 0, 31},
    {"DEG3 Attack", 'd', 0, 0, 31},
    {"DEG3 Decay", 'd', 0, 0, 31},
    {"DEG3 Break Point", 'd', 0, 0, 31},
    {"DEG3 Slope", 'd', 0, 0, 31},
    {"DEG3 Sustain", 'd', 0, 0, 31},
    {"DEG3 Release", 'd', 0, 0, 31},
    {"MG Frequency", 'd', 8, 0, 15},
    {"MG Delay", 'd', 0, 0, 15},
    {"MG DCO", 'd', 0, 0, 15},
    {"MG VCF", 'd', 0, 0, 15},
    {"Seq. Clock", 'i', 1, 1, 2},
    {"Seq. Play On Note", 'i', 0, 0, 1},
    {"Seq. Transpose", 'i', 0, 0, 1},
    {"Voices", 'e', 0, 0, 1},
    {"God Mode", 'e', 0, 0, 1},
    {"Stereo Chorus", 'e', 0, 0, 1},
    {"Mod.Wheel to DCO", 'd', 0, 0, 1},
    {"Mod.Wheel to VCF", 'd', 0, 0, 1},
    {"Velocity", 'd', 0, 0, 1},
    {"Chorus Rate", 'd', 0.13, 0, 1},
    {"Legacy Mode", 'b', 1, 0, 1},
    {"Gain Boost", 'b', 1, 0, 1},
    {"Brightness", 'b', 1, 0, 1},
};
}  // namespace

TEST(KestrelBundle, FactoryAndClassRecord)
{
    auto& m = kestrelModule();
    // The helper's own ASSERT failures return only from the helper; this wrapper makes them end
    // the test as well.
    ASSERT_NO_FATAL_FAILURE(hosttest::expectOneInstrumentClass(
        m, {"Quillfern Music",
            {0xF2, 0xAE, 0xE7, 0x0D, 0x00, 0xDE, 0x4F, 0x4E, 0x51, 0x6C, 0x66, 0x6E, 0x6B, 0x73, 0x74, 0x6C},
            "Kestrel",
            "2.4.3"}));
    // The whole list is compared, so one extra exported symbol fails the test just as a missing
    // one does.
    EXPECT_EQ(vst3host::exportedSymbols(m.soPath()),
              (std::vector<std::string>{"GetPluginFactory", "ModuleEntry", "ModuleExit"}));
}

TEST(KestrelBundle, SecondFactoryCallAddsAReferenceAndRegistersNothing)
{
    hosttest::expectSecondFactoryCallAddsAReference(kestrelModule());
}

TEST(KestrelBundle, EightyParameterInfosFollowTheTable)
{
    auto p = kestrelModule().createPlugin();
    ASSERT_TRUE(p);
    const auto infos = p->parameterInfos();
    // At least 80, not exactly: the hidden controller parameters follow in the same list. It is an
    // ASSERT because the loop indexes infos without a further check.
    ASSERT_GE(infos.size(), 80u);
    for (int i = 0; i < 80; ++i) {
        SCOPED_TRACE(i);
        // The table has 65 rows, ids 0 to 64. Ids 65 to 79 must all look like the same 0..1
        // integer named "reserved".
        const Row row = i < 65 ? kTable[i] : Row{"reserved", 'i', 0, 0, 1};
        EXPECT_EQ(infos[i].id, static_cast<uint32_t>(i));
        EXPECT_EQ(infos[i].title, row.name);
        EXPECT_EQ(infos[i].units, "");
        // Bend (0..12) must report 12 steps and DCO1 Octave (1..3) must report 2.
        EXPECT_EQ(infos[i].stepCount, row.kind == 'd' ? 0 : static_cast<int>(row.max - row.min));
        // DCO1 Octave, default 2 in 1..3, gives (2 - 1) / (3 - 1) = 0.5.
        EXPECT_NEAR(infos[i].defaultNormalized, (row.def - row.min) / (row.max - row.min), 1e-12);
        // The list bit is masked out, so it may be set or not; of the remaining flags, exactly the
        // automation one must be set.
        EXPECT_EQ(infos[i].flags & ~V3_PARAM_IS_LIST, V3_PARAM_CAN_AUTOMATE);
    }
    EXPECT_EQ(p->stringForValue(0, 0.0), std::optional<std::string>("-oo"));
}

TEST(KestrelBundle, DisplayTextsAsAHostShowsThem)
{
    // Values are written in plain units for readability and normalized with the table's range just
    // before the call.
    struct Case {
        uint32_t id;
        double plain;
        const char* text;
    };
    // Volume is shown as 20 * log10(value), so 0.5 is -6.02 and prints "-6.0". Tune spans 50 cents
    // each way: 0.2 prints "10", and -0.004 is -0.2 cents, which rounds to zero but keeps its
    // sign.
    const Case cases[] = {
        // Decibels and cents.
        {0, 1, "0.0"},
        {0, 0.5, "-6.0"},
        {0, 0.1, "-20.0"},
        {0, 0.001, "-60.0"},
        {0, 0, "-oo"},
        {1, -1, "-50"},
        {1, 1, "50"},
        {1, 0.2, "10"},
        {1, -0.3, "-15"},
        {1, -0.004, "-0"},
        // Doubles with the decimals of their step, between steps too.
        {3, 120, "120.000000"},
        {6, 1.5, "1.50"},
        {11, 12.4, "12"},
        {21, 2.3, "2.30"},
        {58, 0.25, "0.250"},
        // Stepped: whole numbers, rounded.
        {2, 7, "7"},
        {2, 7.6, "8"},
        {52, 2, "2"},
        {70, 1, "1"},
        // Lists and switches.
        {4, 0, "Poly"},
        {4, 1, "Chord"},
        {55, 0, "4/8"},
        {55, 1, "64"},
        {56, 1, "On"},
        {57, 0, "Off"},
        {62, 0, "off"},
        {63, 1, "on"},
    };
    auto p = kestrelModule().createPlugin();
    ASSERT_TRUE(p);
    for (const Case& c : cases) {
        const Row row = c.id < 65 ? kTable[c.id] : Row{"reserved", 'i', 0, 0, 1};
        // Tune 0.2 in -1..1 is passed as (0.2 + 1) / 2 = 0.6.
        EXPECT_EQ(p->stringForValue(c.id, (c.plain - row.min) / (row.max - row.min)),
                  std::optional<std::string>(c.text))
            << row.name << " at " << c.plain;
    }
}

TEST(KestrelBundle, PlainValuesOfTwoStepParametersAreZeroAndOne)
{
    // Hosts that take step count 1 for a toggle set it by plain 0 and 1, e.g. "Seq. Clock" (1..2).
    auto p = running(kestrelModule(), 44100, 256, V3_SAMPLE_32);
    ASSERT_TRUE(p);
    for (uint32_t id = 0; id < 65; ++id) {
        SCOPED_TRACE(id);
        const Row& row = kTable[id];
        // The kind matters as well as the range: DCO1 Waveform also spans 1..2 but is continuous,
        // so it keeps its plain values 1 and 2.
        const bool onOff = row.kind != 'd' && row.max - row.min == 1;
        EXPECT_DOUBLE_EQ(p->normalizedToPlain(id, 0.0), onOff ? 0.0 : row.min);
        EXPECT_DOUBLE_EQ(p->normalizedToPlain(id, 1.0), onOff ? 1.0 : row.max);
        EXPECT_DOUBLE_EQ(p->plainToNormalized(id, onOff ? 1.0 : row.max), 1.0);
        EXPECT_DOUBLE_EQ(p->plainToNormalized(id, onOff ? 0.0 : row.min), 0.0);
        if (onOff) {
            // 0.4 lies below the midpoint and must snap to 0 instead of coming back as a fraction.
            EXPECT_DOUBLE_EQ(p->normalizedToPlain(id, 0.4), 0.0);
        }
    }
    const std::vector<uint32_t> upperValues = {12, 26, 28, 52};  // 1..2
    vst3host::ProcessCall call;
    call.frames = 256;
    // Plain 1 must normalize to 1.0, the upper value. Were it read as the table's minimum of 1,
    // the parameter would go to its lower value and the checks after processing would fail.
    for (uint32_t id : upperValues) call.paramChanges.push_back({id, 0, p->plainToNormalized(id, 1.0)});
    // On an audio thread of its own, as in a host.
    v3_result processed = V3_INTERNAL_ERR;
    // The result starts as an error, so only a completed process call can turn it into V3_OK.
    // ASSERT returns only from the function it stands in, so the result is checked after the join,
    // not inside the lambda.
    std::thread audio([&] { processed = p->process(call); });
    audio.join();
    ASSERT_EQ(processed, V3_OK);
    for (uint32_t id : upperValues) {
        EXPECT_EQ(p->parameterNormalized(id), 1.0) << id;
        EXPECT_EQ(p->normalizedToPlain(id, p->parameterNormalized(id)), 1.0) << id;
    }
}

TEST(KestrelBundle, MidiMappingOnChannelOneOnlyToHiddenParameters)
{
    auto p = kestrelModule().createPlugin();
    ASSERT_TRUE(p);
    // A controller's id is 80 plus its number, directly behind the 80 visible parameters:
    // controller 1 gives 81.
    EXPECT_EQ(p->midiControllerAssignment(0, 0, 1), std::optional<uint32_t>(81));
    EXPECT_EQ(p->midiControllerAssignment(0, 0, 129), std::optional<uint32_t>(80 + 129));
    hosttest::expectMappedIdsAreHiddenParameters(*p, 80);
}

TEST(KestrelBundle, ControllerIdsChangeNoParameterAndStayOutOfTheState)
{
    auto p = running(kestrelModule(), 44100, 256, V3_SAMPLE_32);
    ASSERT_TRUE(p);
    // State and values are captured before any controller moves and compared exactly at the end.
    const auto before = p->getState();
    ASSERT_TRUE(before);
    std::vector<double> values;
    for (uint32_t id = 0; id < 80; ++id) values.push_back(p->parameterNormalized(id));

    // As the host's controller-side copy and as automation of the ids themselves.
    EXPECT_EQ(p->setParameterNormalized(80 + 1, 0.7), V3_OK);
    // The controller id does keep the value set on it, even though nothing else may follow it.
    EXPECT_EQ(p->parameterNormalized(80 + 1), 0.7);
    vst3host::ProcessCall call;
    call.frames = 256;
    call.events = {vst3host::noteOn(0, 0, 60, 0.8f)};
    // Modulation wheel, pitch bend, channel pressure and controller 74, at increasing offsets
    // within the block while a note starts.
    call.paramChanges = {{80 + 1, 10, 1.0}, {80 + 129, 20, 0.0}, {80 + 128, 30, 0.5}, {80 + 74, 40, 1.0}};
    ASSERT_EQ(p->process(call), V3_OK);
    EXPECT_TRUE(call.outParams.empty()) << "no parameter followed a controller";

    for (uint32_t id = 0; id < 80; ++id) EXPECT_EQ(p->parameterNormalized(id), values[id]) << id;
    EXPECT_EQ(p->getState(), before);
    auto fresh = kestrelModule().createPlugin();
    ASSERT_TRUE(fresh);
    ASSERT_EQ(fresh->setState(*before), V3_OK);
    // The centre is 8192 of 16383, slightly above 0.5, so comparing with 0.5 would fail.
    EXPECT_EQ(fresh->parameterNormalized(80 + 129), 8192.0 / 16383) << "restoring leaves the wheel centred";
}

TEST(KestrelBundle, PlaysANoteAtBothRatesAndSampleSizes)
{
    struct Case {
        double rate;
        int32_t size;
    };
    for (const Case& c :
         {Case{44100, V3_SAMPLE_32}, Case{48000, V3_SAMPLE_64}, Case{48000, V3_SAMPLE_32}, Case{44100, V3_SAMPLE_64}}) {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz, size " << c.size);
        auto p = running(kestrelModule(), c.rate, 512, c.size);
        ASSERT_TRUE(p);
        vst3host::ProcessCall flush;
        // A call without audio buffers has to succeed too, here before the first note arrives.
        flush.noBuffers = true;
        ASSERT_EQ(p->process(flush), V3_OK);

        double peak = 0.0;
        // 20 blocks of 512 are 10240 frames, a little over 0.2 s at either rate. The note starts
        // in block 0 and gets no note-off, so it is held throughout.
        for (int block = 0; block < 20; ++block) {
            vst3host::ProcessCall call;
            call.frames = 512;
            // The call has to carry the same sample size the instance was set up with.
            call.sampleSize = c.size;
            if (block == 0) call.events = {vst3host::noteOn(0, 0, 60, 0.8f)};
            ASSERT_EQ(p->process(call), V3_OK);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 512; ++i) {
                    const double v = call.sample(ch, i);
                    ASSERT_TRUE(std::isfinite(v));
                    peak = std::max(peak, std::fabs(v));
                }
        }
        EXPECT_GT(peak, 1e-4) << "a held note sounds";
    }
}

TEST(KestrelBundle, StateRoundTripsBetweenInstances)
{
    auto a = running(kestrelModule(), 44100, 256, V3_SAMPLE_32);
    ASSERT_TRUE(a);
    vst3host::ProcessCall call;
    call.frames = 256;
    // Id 23 is VCF Cutoff; 0.5 normalized is 49.5 in 0..99, away from its default of 99, so a
    // restore that did nothing would be noticed.
    call.paramChanges = {{23, 0, 0.5}};
    ASSERT_EQ(a->process(call), V3_OK);
    const auto state = a->getState();
    ASSERT_TRUE(state);
    // 13 bytes of tag plus 4 of trailing bypass; the size is asserted first because the slices
    // below would otherwise run outside the vector.
    ASSERT_GT(state->size(), 17u);
    EXPECT_EQ(std::string(state->begin(), state->begin() + 13), "Kestrel_2.4.2");
    EXPECT_EQ(std::vector<uint8_t>(state->end() - 4, state->end()), (std::vector<uint8_t>{0, 0, 0, 0}));

    auto b = kestrelModule().createPlugin();
    ASSERT_TRUE(b);
    ASSERT_EQ(b->setState(*state), V3_OK);
    EXPECT_NEAR(b->parameterNormalized(23), 0.5, 1e-9);
}

TEST(KestrelBundle, TwoInstancesFromTwoThreadsAreIndependent)
{
    std::unique_ptr<vst3host::Plugin> a, b;
    // Both threads may reach kestrelModule() first; its function-local static is initialized once
    // and the other thread waits. Each thread writes only its own pointer, read after the joins.
    std::thread ta([&] { a = kestrelModule().createPlugin(); });
    std::thread tb([&] { b = kestrelModule().createPlugin(); });
    ta.join();
    tb.join();
    ASSERT_TRUE(a);
    ASSERT_TRUE(b);
    const double before = b->parameterNormalized(0);
    // The new value is picked on the far side of the current one, so it differs whatever the
    // default: from 0.5 it goes to 0.9.
    ASSERT_EQ(a->setParameterNormalized(0, before > 0.5 ? 0.1 : 0.9), V3_OK);
    EXPECT_NE(a->parameterNormalized(0), before);
    EXPECT_EQ(b->parameterNormalized(0), before);
}

#endif
