// The module, factory and object interfaces, through the probe bundle.

#include <cstdlib>
#include <thread>

#include "host_support.h"

using namespace hosttest;
using vst3host::Plugin;

TEST(ProbeModule, ExportsOnlyTheThreeEntryPoints)
{
    std::string error;
    const auto symbols = vst3host::exportedSymbols(probeModule().soPath(), &error);
    ASSERT_TRUE(error.empty()) << error;
    EXPECT_EQ(symbols, (std::vector<std::string>{"GetPluginFactory", "ModuleEntry", "ModuleExit"}));
}

TEST(ProbeModule, FactoryListsTheRegisteredClass)
{
    auto& m = probeModule();
    // A fatal failure inside the helper leaves only the helper; the wrapper also ends this test
    // before it reads the class list.
    ASSERT_NO_FATAL_FAILURE(expectOneInstrumentClass(
        m, {"Kestrel Tests",
            {0x4B, 0x50, 0x52, 0x42, 0x10, 0x20, 0x30, 0x40, 'K', 't', 's', 't', 'p', 'r', 'b', 'e'},
            "KestrelProbe",
            "1.2.3"}));
    const auto c = m.classes().at(0);
    ASSERT_TRUE(c.hasInfo3);
    EXPECT_EQ(c.name3, "KestrelProbe");
    EXPECT_EQ(c.version3, "1.2.3");
}

TEST(ProbeModule, SecondFactoryCallAddsAReferenceAndRegistersNothing)
{
    expectSecondFactoryCallAddsAReference(probeModule());
}

TEST(ProbeModule, ConcurrentFactoryCallsShareOneFactory)
{
    auto& m = probeModule();
    constexpr int kThreads = 8;
    v3_funknown** got[kThreads] = {};
    std::vector<std::thread> threads;
    // i is copied because the loop goes on changing it while the threads run; each thread writes
    // just its own slot, so got needs no lock.
    for (int i = 0; i < kThreads; ++i) threads.emplace_back([&, i] { got[i] = m.callGetPluginFactory(); });
    for (auto& t : threads) t.join();
    for (int i = 0; i < kThreads; ++i) {
        EXPECT_EQ(static_cast<void*>(got[i]), static_cast<void*>(m.factory()));
        // Each successful call handed over a reference, so it is given back here.
        if (got[i]) v3_cpp_obj_unref(got[i]);
    }
    EXPECT_EQ(m.classCount(), 1);
}

TEST(ProbeModule, FailedConstructionReturnsAnErrorAndNoObject)
{
    auto& m = probeModule();
    const auto cid = m.classes().at(0).cid;
    // Probe's constructor reads this on each construction, so it is removed right after the call,
    // before anything is checked.
    setenv("KESTREL_PROBE_FAIL", "1", 1);
    // Starts out non-null, so that a null afterwards proves the call wrote to it.
    void* obj = reinterpret_cast<void*>(1);
    const v3_result r = m.createInstanceRaw(cid, v3_component_iid, &obj);
    unsetenv("KESTREL_PROBE_FAIL");
    EXPECT_NE(r, V3_OK);
    EXPECT_EQ(obj, nullptr);

    obj = reinterpret_cast<void*>(1);
    EXPECT_NE(m.createInstanceRaw(vst3host::ClassId(16, 0x11), v3_component_iid, &obj), V3_OK);
    EXPECT_EQ(obj, nullptr);
    // An interface the object does not have: no object either.
    const v3_tuid unknownIid = V3_ID(0x12345678, 0x9ABCDEF0, 0x12345678, 0x9ABCDEF0);
    obj = reinterpret_cast<void*>(1);
    EXPECT_NE(m.createInstanceRaw(cid, unknownIid, &obj), V3_OK);
    EXPECT_EQ(obj, nullptr);
}

TEST(ProbeModule, OneObjectIsComponentProcessorControllerAndMidiMapping)
{
    auto p = probeModule().createPlugin();
    ASSERT_TRUE(p);
    EXPECT_TRUE(p->singleComponent());
    ASSERT_NE(p->processor(), nullptr);
    ASSERT_NE(p->controller(), nullptr);
    ASSERT_NE(p->midiMapping(), nullptr);
    // Compared as an exact set of flags: asking for more than tempo, transport state and project
    // time would fail too.
    EXPECT_EQ(p->processContextRequirements(),
              std::optional<uint32_t>(V3_PROCESS_CTX_NEED_TEMPO | V3_PROCESS_CTX_NEED_TRANSPORT_STATE |
                                      V3_PROCESS_CTX_NEED_PROJECT_TIME));
    EXPECT_EQ(p->canProcessSampleSize(V3_SAMPLE_32), V3_OK);
    EXPECT_EQ(p->canProcessSampleSize(V3_SAMPLE_64), V3_OK);
    EXPECT_NE(p->canProcessSampleSize(7), V3_OK);
}

TEST(ProbeModule, InstancesFromTwoThreadsAreBuiltOneAfterTheOther)
{
    std::unique_ptr<Plugin> a, b;
    std::thread ta([&] { a = probeModule().createPlugin(); });
    std::thread tb([&] { b = probeModule().createPlugin(); });
    // Both threads are joined before the first ASSERT, because leaving the test with a joinable
    // thread would end the program.
    ta.join();
    tb.join();
    ASSERT_TRUE(a);
    ASSERT_TRUE(b);
    // The constructor lasts at least 20 ms, so without the lock in MakePlug the two would be
    // likely to overlap. The count covers the whole process, so reading it from one instance is
    // enough.
    EXPECT_EQ(probeState(*a).report.constructionOverlaps, 0);

    // Independent afterwards.
    vst3host::ProcessCall call;
    call.paramChanges = {{probe::kGain, 0, 0.25}};
    ASSERT_EQ(a->setupProcessing(44100, 64), V3_OK);
    ASSERT_EQ(a->process(call), V3_OK);
    EXPECT_DOUBLE_EQ(a->parameterNormalized(probe::kGain), 0.25);
    // The change went to a alone, so b must still show its default of 0.5.
    EXPECT_DOUBLE_EQ(b->parameterNormalized(probe::kGain), 0.5);
}

TEST(ProbeBuses, OneOutputStereoByDefaultMonoAcceptedOthersRefused)
{
    auto p = probeModule().createPlugin();
    ASSERT_TRUE(p);
    EXPECT_EQ(p->busCount(V3_AUDIO, V3_INPUT), 0);
    EXPECT_EQ(p->busCount(V3_AUDIO, V3_OUTPUT), 1);
    EXPECT_EQ(p->busCount(V3_EVENT, V3_INPUT), 1);
    EXPECT_EQ(p->busCount(V3_EVENT, V3_OUTPUT), 1);
    EXPECT_FALSE(p->busInfo(V3_AUDIO, V3_OUTPUT, 1));
    EXPECT_FALSE(p->busInfo(V3_AUDIO, V3_INPUT, 0));
    ASSERT_TRUE(p->busInfo(V3_AUDIO, V3_OUTPUT, 0));
    EXPECT_EQ(p->busInfo(V3_AUDIO, V3_OUTPUT, 0)->channelCount, 2);
    EXPECT_EQ(p->busArrangement(V3_OUTPUT, 0), std::optional<v3_speaker_arrangement>(V3_SPEAKER_L | V3_SPEAKER_R));

    const v3_speaker_arrangement mono = V3_SPEAKER_M;
    const v3_speaker_arrangement stereo = V3_SPEAKER_L | V3_SPEAKER_R;
    const v3_speaker_arrangement surround =
        V3_SPEAKER_L | V3_SPEAKER_R | V3_SPEAKER_C | V3_SPEAKER_LFE | V3_SPEAKER_LS | V3_SPEAKER_RS;
    // Mono is set first because it is not the default: a refusal that fell back to stereo would
    // then be noticed below.
    EXPECT_EQ(p->setBusArrangements({}, {mono}), V3_OK);
    EXPECT_EQ(p->busArrangement(V3_OUTPUT, 0), std::optional<v3_speaker_arrangement>(mono));
    EXPECT_EQ(p->busInfo(V3_AUDIO, V3_OUTPUT, 0)->channelCount, 1);

    struct Refused {
        std::vector<v3_speaker_arrangement> in, out;
    };
    // In turn: too many channels, an input bus, two output buses, no output bus, and a lone centre
    // speaker, which has one channel like mono but is a different arrangement.
    for (const Refused& r : {Refused{{}, {surround}}, Refused{{stereo}, {stereo}}, Refused{{}, {stereo, stereo}},
                             Refused{{}, {}}, Refused{{}, {V3_SPEAKER_C}}}) {
        EXPECT_NE(p->setBusArrangements(r.in, r.out), V3_OK);
        EXPECT_EQ(p->busArrangement(V3_OUTPUT, 0), std::optional<v3_speaker_arrangement>(mono))
            << "refusal changed the layout";
    }
    EXPECT_EQ(p->setBusArrangements({}, {stereo}), V3_OK);
    EXPECT_EQ(p->busInfo(V3_AUDIO, V3_OUTPUT, 0)->channelCount, 2);
}

TEST(ProbeParameters, InfosDisplayAndParsingComeFromTheParameters)
{
    auto p = probeModule().createPlugin();
    ASSERT_TRUE(p);
    const auto infos = p->parameterInfos();
    // The list also holds the mapped MIDI controllers after the probe's own parameters, hence at
    // least and not equal.
    ASSERT_GE(infos.size(), static_cast<size_t>(probe::kNumParams));
    struct Row {
        const char* title;
        const char* units;
        int32_t steps;
        double defaultNormalized;
    };
    // Defaults are normalized: Steps 3 of 0 to 10 gives 0.3, and Mode index 1 of 0 to 2 gives 0.5.
    // A step count of 0 marks a continuous parameter.
    const Row rows[] = {{"Gain", "", 0, 0.5},
                        {"Steps", "", 10, 0.3},
                        {"Mode", "", 2, 0.5},
                        {"Switch", "", 1, 0.0},
                        {"Learned", "%", 0, 0.0}};
    for (int i = 0; i < probe::kNumParams; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(infos[i].id, static_cast<uint32_t>(i));
        EXPECT_EQ(infos[i].title, rows[i].title);
        EXPECT_EQ(infos[i].units, rows[i].units);
        EXPECT_EQ(infos[i].stepCount, rows[i].steps);
        EXPECT_NEAR(infos[i].defaultNormalized, rows[i].defaultNormalized, 1e-12);
        EXPECT_TRUE(infos[i].flags & V3_PARAM_CAN_AUTOMATE);
        EXPECT_FALSE(infos[i].flags & (V3_PARAM_IS_BYPASS | V3_PARAM_PROGRAM_CHANGE));
    }

    EXPECT_EQ(p->stringForValue(probe::kGain, 0.25), std::optional<std::string>("0.25"));
    EXPECT_EQ(p->stringForValue(probe::kMode, 1.0), std::optional<std::string>("High"));
    EXPECT_EQ(p->stringForValue(probe::kSwitch, 1.0), std::optional<std::string>("on"));
    EXPECT_EQ(p->stringForValue(probe::kSteps, 0.5), std::optional<std::string>("5"));
    // The mapped controllers take 130 ids above the probe's own, so this is the first id with no
    // parameter: 5 + 130 = 135.
    EXPECT_FALSE(p->stringForValue(probe::kNumParams + 130, 0.5));

    // Lower case finds the entry "Low", so the match ignores case.
    EXPECT_EQ(p->valueForString(probe::kMode, "low"), std::optional<double>(0.0));
    EXPECT_EQ(p->valueForString(probe::kSwitch, "on"), std::optional<double>(1.0));
    ASSERT_TRUE(p->valueForString(probe::kGain, "0.75"));
    EXPECT_NEAR(*p->valueForString(probe::kGain, "0.75"), 0.75, 1e-12);
    // Text that is no number must give no value at all, not 0.
    EXPECT_FALSE(p->valueForString(probe::kGain, "loud"));

    // 0.54 of the range 0 to 10 is 5.4, and an int parameter must come out as the whole number 5.
    EXPECT_DOUBLE_EQ(p->normalizedToPlain(probe::kSteps, 0.54), 5.0);
    EXPECT_DOUBLE_EQ(p->plainToNormalized(probe::kSteps, 4.0), 0.4);
}

TEST(ProbeParameters, MappedControllersAreExportedAsHiddenParameters)
{
    auto p = probeModule().createPlugin();
    ASSERT_TRUE(p);
    // The second argument is the id where the mapped range begins, right above the probe's own
    // parameters.
    expectMappedIdsAreHiddenParameters(*p, probe::kNumParams);
}
