// Set-up, activation and process calls through the probe bundle.

#include <cmath>

#include "host_support.h"

using namespace hosttest;
using vst3host::ProcessCall;

namespace {
constexpr uint32_t kMapped = probe::kNumParams;  // first MIDI-mapped id

// The echoed events of one call, as (offset, type, a, b): note pitch and velocity x 127,
// or controller number and values for the legacy controller event.
struct Echo {
    int32_t offset;
    uint16_t type;
    int a;
    int b;
    // Lets EXPECT_EQ compare whole lists of echoes, so a wrong count or order fails as well.
    bool operator==(const Echo&) const = default;
};

std::vector<Echo> echoes(const ProcessCall& call)
{
    std::vector<Echo> out;
    for (const v3_event& e : call.outEvents) {
        // Velocity comes back as a float, so it is rounded: 64/127 times 127 may land just below
        // 64, and truncation would give 63. For controllers the two data bytes are packed as value
        // * 128 + value2. Other event types are kept with -1, so an unexpected one shows up in the
        // comparison.
        if (e.type == V3_EVENT_NOTE_ON)
            out.push_back(
                {e.sample_offset, e.type, e.note_on.pitch, static_cast<int>(std::lround(e.note_on.velocity * 127))});
        else if (e.type == V3_EVENT_NOTE_OFF)
            out.push_back(
                {e.sample_offset, e.type, e.note_off.pitch, static_cast<int>(std::lround(e.note_off.velocity * 127))});
        else if (e.type == V3_EVENT_LEGACY_MIDI_CC_OUT)
            out.push_back(
                {e.sample_offset, e.type, e.midi_cc_out.cc_number, e.midi_cc_out.value * 128 + e.midi_cc_out.value2});
        else
            out.push_back({e.sample_offset, e.type, -1, -1});
    }
    return out;
}

constexpr uint16_t kOn = V3_EVENT_NOTE_ON;
constexpr uint16_t kOff = V3_EVENT_NOTE_OFF;
constexpr uint16_t kCC = V3_EVENT_LEGACY_MIDI_CC_OUT;
}  // namespace

TEST(ProbeLifecycle, InitialiseSetUpActivateAndStopRunTheirCallbacks)
{
    auto p = probeModule().createPlugin();
    ASSERT_TRUE(p);
    auto s = probeState(*p);
    // Initialisation: one dispatch of every parameter, no reset yet.
    for (int i = 0; i < probe::kNumParams; ++i) EXPECT_EQ(s.report.paramChanges[i], 1) << i;
    EXPECT_EQ(s.report.resets, 0);

    // Two rates, so that a set-up whose rate did not get through cannot pass on the value left
    // from the first round.
    for (double rate : {44100.0, 48000.0}) {
        SCOPED_TRACE(rate);
        const int resetsBefore = probeState(*p).report.resets;
        ASSERT_EQ(p->setupProcessing(rate, 512), V3_OK);
        s = probeState(*p);
        EXPECT_EQ(s.report.resets, resetsBefore + 1);
        EXPECT_EQ(s.report.sampleRate, rate);
        EXPECT_EQ(s.report.blockSize, 512);

        const int dispatchBefore = s.report.paramChanges[probe::kSteps];
        ASSERT_EQ(p->setActive(true), V3_OK);
        s = probeState(*p);
        EXPECT_EQ(s.report.paramChanges[probe::kSteps], dispatchBefore + 1) << "activation dispatches every parameter";
        ASSERT_EQ(p->setProcessing(true), V3_OK);
        // Starting to process adds no reset. A round therefore adds two: one from set-up, one from
        // stopping.
        EXPECT_EQ(probeState(*p).report.resets, resetsBefore + 1);
        ASSERT_EQ(p->setProcessing(false), V3_OK);
        EXPECT_EQ(probeState(*p).report.resets, resetsBefore + 2) << "stopping resets";
        ASSERT_EQ(p->setActive(false), V3_OK);
    }
    s = probeState(*p);
    EXPECT_EQ(s.report.activations, 2);
    EXPECT_EQ(s.report.deactivations, 2);

    v3_process_setup bad{V3_REALTIME, V3_SAMPLE_32, 512, 0.0};
    // Called on the raw interface so that a null set-up can be passed as well as one with a sample
    // rate of 0. Both must be refused.
    EXPECT_NE(v3_cpp_obj(p->processor())->setup_processing(p->processor(), &bad), V3_OK);
    EXPECT_NE(v3_cpp_obj(p->processor())->setup_processing(p->processor(), nullptr), V3_OK);
}

TEST(ProbeProcess, RendersInDoubleFor32And64BitStereoAndMono)
{
    struct Case {
        int32_t sampleSize;
        v3_speaker_arrangement arrangement;
        int channels;
    };
    for (const Case& c :
         {Case{V3_SAMPLE_32, V3_SPEAKER_L | V3_SPEAKER_R, 2}, Case{V3_SAMPLE_64, V3_SPEAKER_L | V3_SPEAKER_R, 2},
          Case{V3_SAMPLE_32, V3_SPEAKER_M, 1}, Case{V3_SAMPLE_64, V3_SPEAKER_M, 1}}) {
        SCOPED_TRACE(testing::Message() << "size " << c.sampleSize << " channels " << c.channels);
        // A fresh instance for each case, so that no layout or sample size carries over from the
        // one before.
        auto p = probeModule().createPlugin();
        ASSERT_TRUE(p);
        ASSERT_EQ(p->setBusArrangements({}, {c.arrangement}), V3_OK);
        ASSERT_EQ(p->setupProcessing(48000, 128, c.sampleSize), V3_OK);
        ASSERT_EQ(p->setActive(true), V3_OK);
        ASSERT_EQ(p->setProcessing(true), V3_OK);
        ProcessCall call;
        call.frames = 128;
        call.sampleSize = c.sampleSize;
        // 0.37 has no exact binary form, so its float and double versions differ and a 64-bit path
        // that went through float would be caught.
        call.paramChanges = {{probe::kGain, 0, 0.37}};
        ASSERT_EQ(p->process(call), V3_OK);
        const size_t n = c.sampleSize == V3_SAMPLE_64 ? call.out64.size() : call.out32.size();
        ASSERT_EQ(n, static_cast<size_t>(c.channels));
        for (int i = 0; i < 128; ++i) {
            const double expected = c.sampleSize == V3_SAMPLE_64 ? 0.37 : static_cast<double>(0.37f);
            // In mono the single channel must carry +Gain as well; a mix of left and right would
            // cancel to 0.
            ASSERT_EQ(call.sample(0, i), expected) << "64-bit output carries the double exactly";
            if (c.channels == 2) {
                ASSERT_EQ(call.sample(1, i), -call.sample(0, i));
            }
        }
    }
}

TEST(ProbeProcess, EmptyAndUnusualCallsAreSafe)
{
    // The maximum block of 64 decides how the 150-frame call further down is split.
    auto p = runningProbe(44100, 64);
    ASSERT_TRUE(p);

    // 0 samples, no buffers, no event list and no parameter changes.
    ProcessCall bare;
    bare.noBuffers = true;
    bare.noEventList = true;
    bare.noParamChanges = true;
    EXPECT_EQ(p->process(bare), V3_OK);

    // 0 samples still carries parameter changes and events.
    ProcessCall flush;
    flush.noBuffers = true;
    flush.paramChanges = {{probe::kGain, 0, 0.2}};
    flush.events = {vst3host::noteOn(0, 0, 60, 0.5f)};
    EXPECT_EQ(p->process(flush), V3_OK);
    EXPECT_DOUBLE_EQ(p->parameterNormalized(probe::kGain), 0.2);
    EXPECT_EQ(echoes(flush), (std::vector<Echo>{{0, kOn, 60, 64}}));
    auto s = probeState(*p);
    EXPECT_EQ(s.report.blocks, 0) << "nothing rendered for 0 samples";

    // Samples but no output bus: rendered into scratch, nothing written anywhere.
    ProcessCall blind;
    blind.frames = 64;
    blind.noBuffers = true;
    EXPECT_EQ(p->process(blind), V3_OK);

    // A block longer than the set-up maximum is rendered in pieces, every sample written.
    ProcessCall longer;
    longer.frames = 150;
    ASSERT_EQ(p->process(longer), V3_OK);
    // The gain of 0.2 set by the flush call is still in force.
    for (int i = 0; i < 150; ++i) ASSERT_FLOAT_EQ(longer.out32[0][i], 0.2f) << i;
    s = probeState(*p);
    EXPECT_EQ(s.report.frames, 64 + 150);
    // 150 frames go out as 64 + 64 + 22, so the last block has 22.
    EXPECT_EQ(s.report.lastBlockFrames, 150 - 128);

    // Unknown parameter ids are ignored.
    ProcessCall stray;
    stray.frames = 8;
    // kMapped + 130 is one past the last mapped id, which is pitch bend at kMapped + 129.
    stray.paramChanges = {{999999, 0, 1.0}, {kMapped + 130, 0, 1.0}};
    EXPECT_EQ(p->process(stray), V3_OK);
    // A stray id taken for a controller would have been echoed as an event.
    EXPECT_TRUE(stray.outEvents.empty());
}

TEST(ProbeProcess, EachParameterChangeIsReducedToItsLastPoint)
{
    auto p = runningProbe();
    ASSERT_TRUE(p);
    // Initialisation has already dispatched each parameter once, so the counts below are measured
    // from here.
    const auto before = probeState(*p).report;
    ProcessCall call;
    call.frames = 32;
    // Gain has three points with a Steps change between them; they must still end in a single
    // dispatch, of the last value.
    call.paramChanges = {
        {probe::kGain, 0, 0.1}, {probe::kSteps, 3, 0.9}, {probe::kGain, 5, 0.2}, {probe::kGain, 10, 0.8}};
    ASSERT_EQ(p->process(call), V3_OK);
    const auto after = probeState(*p).report;
    EXPECT_EQ(after.paramChanges[probe::kGain], before.paramChanges[probe::kGain] + 1);
    EXPECT_DOUBLE_EQ(after.lastDispatched[probe::kGain], 0.8);
    EXPECT_EQ(after.paramChanges[probe::kSteps], before.paramChanges[probe::kSteps] + 1);
    EXPECT_DOUBLE_EQ(after.lastDispatched[probe::kSteps], 9.0);
    // The point at offset 10 already holds at sample 0: the change is not split at its offset.
    EXPECT_FLOAT_EQ(call.out32[0][0], 0.8f) << "the value is in place before the render call";
}

TEST(ProbeMidiMapping, ChannelOneControllersPressureAndBendMapAboveTheParameters)
{
    auto p = probeModule().createPlugin();
    ASSERT_TRUE(p);
    // With five parameters kMapped is 5, so controller 1 gets id 6.
    EXPECT_EQ(p->midiControllerAssignment(0, 0, 1), std::optional<uint32_t>(kMapped + 1));
    EXPECT_EQ(p->midiControllerAssignment(0, 0, 0), std::optional<uint32_t>(kMapped));
    EXPECT_EQ(p->midiControllerAssignment(0, 0, 127), std::optional<uint32_t>(kMapped + 127));
    // In VST 3, 128 stands for channel pressure and 129 for pitch bend, after controllers 0 to
    // 127.
    EXPECT_EQ(p->midiControllerAssignment(0, 0, 128), std::optional<uint32_t>(kMapped + 128));
    EXPECT_EQ(p->midiControllerAssignment(0, 0, 129), std::optional<uint32_t>(kMapped + 129));
    EXPECT_FALSE(p->midiControllerAssignment(0, 0, 130));
    EXPECT_FALSE(p->midiControllerAssignment(0, 0, -1));
    EXPECT_FALSE(p->midiControllerAssignment(0, 1, 1)) << "channel 2 is not mapped";
    EXPECT_FALSE(p->midiControllerAssignment(1, 0, 1)) << "only bus 0";
}

TEST(ProbeMidiMapping, MappedChangesBecomeOneRoundedMessageAtTheLastPointsOffset)
{
    auto p = runningProbe();
    ASSERT_TRUE(p);
    ProcessCall call;
    call.frames = 64;
    call.paramChanges = {
        {kMapped + 7, 2, 0.1},     {kMapped + 7, 12, 0.5},  // 63.5 rounds to 64 (truncation: 63)
        {kMapped + 129, 30, 0.5},                           // bend 8191.5 -> 8192: LSB 0, MSB 64
        {kMapped + 128, 40, 1.0},                           // channel pressure 127
        {kMapped + 64, 50, 0.004},                          // 0.508 rounds to 1
    };
    ASSERT_EQ(p->process(call), V3_OK);
    // A 7-bit value arrives in the first data byte, so 64 packs to 64 * 128. Bend uses both bytes
    // with the low one first, so LSB 0 and MSB 64 pack to 0 * 128 + 64.
    EXPECT_EQ(
        echoes(call),
        (std::vector<Echo>{
            {12, kCC, 7, 64 * 128}, {30, kCC, 129, 0 * 128 + 64}, {40, kCC, 128, 127 * 128}, {50, kCC, 64, 1 * 128}}));
}

TEST(ProbeMidi, NotesBecomeMessagesAfterControllersAndComeBackInOffsetOrder)
{
    auto p = runningProbe();
    ASSERT_TRUE(p);
    ProcessCall call;
    call.frames = 64;
    // Parameter changes are turned into messages before the events are read, yet this one at
    // offset 20 must come back between the notes at 3 and 40.
    call.paramChanges = {{kMapped + 1, 20, 1.0}};
    call.events = {vst3host::noteOn(3, 0, 60, 0.0f),  // velocity 0 stays a note-on, at 1
                   vst3host::noteOn(3, 9, 62, 0.5f),  // channel kept; 63.5 rounds to 64
                   vst3host::noteOff(40, 0, 60, 0.25f), vst3host::noteOn(5, 0, 200, 1.0f)};  // no such note: dropped
    ASSERT_EQ(p->process(call), V3_OK);
    // The two notes at offset 3 keep their order. Note-off velocity 0.25 is 31.75 of 127 and
    // rounds to 32.
    EXPECT_EQ(echoes(call),
              (std::vector<Echo>{{3, kOn, 60, 1}, {3, kOn, 62, 64}, {20, kCC, 1, 127 * 128}, {40, kOff, 60, 32}}));
    ASSERT_EQ(call.outEvents.size(), 4u);
    // Echo has no channel, so it is checked on the raw event.
    EXPECT_EQ(call.outEvents[1].note_on.channel, 9);
    EXPECT_EQ(probeState(*p).report.midiIn, 4) << "controller first, then the three valid notes";
}

TEST(ProbeMidi, AudioThreadParameterEditsGoOutWithTheProcessCall)
{
    auto p = runningProbe();
    ASSERT_TRUE(p);
    // Drops edits made while the probe was being started, so the list checked below holds those of
    // this call alone.
    p->clearHandlerEdits();
    ProcessCall call;
    call.frames = 16;
    // Controller 20 at 1.0 becomes 127, and ProcessMidiMsg turns 127 / 127.0 back into 1.0.
    call.paramChanges = {{kMapped + probe::kLearnController, 4, 1.0}};
    ASSERT_EQ(p->process(call), V3_OK);
    ASSERT_EQ(call.outParams.size(), 1u);
    EXPECT_EQ(call.outParams[0].id, static_cast<uint32_t>(probe::kLearned));
    EXPECT_DOUBLE_EQ(call.outParams[0].value, 1.0);
    EXPECT_TRUE(p->handlerEdits().empty()) << "the component handler is the main thread's";
    EXPECT_DOUBLE_EQ(p->parameterNormalized(probe::kLearned), 1.0);
}

TEST(ProbeMidi, MainThreadParameterEditsGoToTheComponentHandler)
{
    auto p = probeModule().createPlugin();
    ASSERT_TRUE(p);
    p->clearHandlerEdits();
    // Set for the one setActive call and removed before the checks, so that a failed ASSERT cannot
    // leave it behind for later tests.
    setenv("KESTREL_PROBE_EDIT_ON_ACTIVATE", "1", 1);
    const v3_result r = p->setActive(true);
    unsetenv("KESTREL_PROBE_EDIT_ON_ACTIVATE");
    ASSERT_EQ(r, V3_OK);
    using E = vst3host::HandlerEdit;
    const auto& edits = p->handlerEdits();
    // One edit must give exactly begin, perform and end, in this order; a second notification
    // would change the count.
    ASSERT_EQ(edits.size(), 3u);
    EXPECT_EQ(edits[0].kind, E::Begin);
    EXPECT_EQ(edits[1].kind, E::Perform);
    EXPECT_EQ(edits[2].kind, E::End);
    for (const E& e : edits) EXPECT_EQ(e.id, static_cast<uint32_t>(probe::kLearned));
    EXPECT_DOUBLE_EQ(edits[1].value, 0.25);
}

TEST(ProbeTimeInfo, ComesFromTheProcessContextAndDefaultsWithout)
{
    auto p = runningProbe(48000, 128);
    ASSERT_TRUE(p);
    ProcessCall call;
    call.frames = 128;
    call.context = vst3host::makeContext(48000, 100.0, 96000, 3.5, true);
    ASSERT_EQ(p->process(call), V3_OK);
    auto r = probeState(*p).report;
    EXPECT_EQ(r.tempo, 100.0);
    EXPECT_EQ(r.samplePos, 96000.0);
    EXPECT_EQ(r.ppqPos, 3.5);
    EXPECT_EQ(r.playing, 1);

    // Same instance without a context: the values must fall back to the defaults, not stay at
    // those of the call before.
    ProcessCall none;
    none.frames = 128;
    ASSERT_EQ(p->process(none), V3_OK);
    r = probeState(*p).report;
    EXPECT_EQ(r.tempo, 120.0);
    EXPECT_EQ(r.samplePos, -1.0);
    EXPECT_EQ(r.ppqPos, -1.0);
    EXPECT_EQ(r.playing, 0);
}
