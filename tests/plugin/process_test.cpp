#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

#include "play_fixture.h"

#if defined(__SSE__) || defined(__x86_64__)
#include <xmmintrin.h>
#endif

namespace {

using play::firstAudible;
using play::firstSound;
using play::PlayTest;
using play::TimedMsg;

// The upper four bits of a status byte. Tests OR a channel from 0 to 15 into the lower four, so
// `kNoteOn | 9` is 0x99.
constexpr int kNoteOn = 0x90;
constexpr int kNoteOff = 0x80;
constexpr int kController = 0xB0;

TEST_F(PlayTest, TickWalkContinuesAcrossRenderCalls)
{
    ASSERT_EQ(k->tickInterval, 44);
    // A fresh voice's oscillators take the note's pitch at the next tick, 88, and start at
    // phase 0, where the wave is 0.
    auto cold = fresh();
    cold->midi(kNoteOn, 60, 100, 50);
    EXPECT_EQ(firstAudible(cold->render(100).first), 89);

    // Ticks at 0, 44 and 88; the last one has 12 of its 44 samples in this block.
    play::warmUp(*k);
    k->midi(kNoteOn, 60, 100, 50);
    const auto first = k->render(100).first;
    EXPECT_EQ(k->samplesToTick, 32);
    EXPECT_EQ(firstAudible(first), 50) << "aligned with the ticks, a note sounds on its sample";

    // The next block finishes that tick first: a message at its offset 0 waits for the
    // tick at sample 32 and counts its offset from there.
    auto other = fresh();
    play::warmUp(*other);
    other->render(100);
    other->midi(kNoteOn, 60, 100, 0);
    const auto second = other->render(100).first;
    EXPECT_EQ(firstAudible(second), 32);
    EXPECT_EQ(other->samplesToTick, 20);
}

TEST_F(PlayTest, EventInATickSplitAcrossBlocksSoundsOnItsPlace)
{
    // Blocks of 72: the tick at 44 has 28 samples in the first block. An event at offset
    // 30 of that tick sounds on the third sample of the next block.
    play::warmUp(*k);
    k->midi(kNoteOn, 60, 100, 44 + 30);
    EXPECT_EQ(firstSound(k->render(72).first), -1);
    EXPECT_EQ(firstAudible(k->render(72).first), 2);
}

TEST_F(PlayTest, NoteOnWithVelocityZeroOnAnyChannelIsANoteOff)
{
    k->midi(kNoteOn | 3, 60, 100);
    // 44 samples are exactly one tick, enough for a message at offset 0 to take effect.
    k->render(44);
    ASSERT_EQ(k->gatedNotes(), std::vector<int>{60});
    // Sent on channel 9 while the key went down on channel 3: the release must match by note
    // number alone.
    k->midi(kNoteOn | 9, 60, 0);
    k->render(44);
    EXPECT_TRUE(k->gatedNotes().empty());
    EXPECT_TRUE(k->pressedKeys.empty());
}

TEST_F(PlayTest, ChannelModeControllers)
{
    struct Case {
        int cc;
        bool releases;
    };
    // The notes are held on channels 0 and 5 and the controller comes on channel 7, so 120 and 123
    // must release across channels, while the other three must leave both the gates and the key
    // list as they are.
    for (const Case c : {Case{121, false}, Case{122, false}, Case{127, false}, Case{120, true}, Case{123, true}}) {
        auto kestrel = fresh();
        kestrel->midi(kNoteOn, 60, 100);
        kestrel->midi(kNoteOn | 5, 64, 100);
        kestrel->render(44);
        kestrel->midi(kController | 7, c.cc, 0);
        kestrel->render(44);
        EXPECT_EQ(kestrel->gatedNotes().empty(), c.releases) << "controller " << c.cc;
        EXPECT_EQ(kestrel->pressedKeys.empty(), c.releases) << "controller " << c.cc;
    }
}

TEST_F(PlayTest, PitchBendAndModulationWheel)
{
    ASSERT_EQ(k->bendRange, 2 * 128);
    struct Case {
        int lsb, msb;
        double expected;
    };
    // The two data bytes form msb * 128 + lsb, with 8192 as the centre. 64 and 0 give 8192, so no
    // bend; 127 and 127 give 16383, which is 8191 above the centre and just short of the full 256;
    // 0 and 0 give -8192 and exactly -256.
    for (const Case c : {Case{0, 64, 0.0}, Case{127, 127, 256.0 * 8191 / 8192}, Case{0, 0, -256.0}}) {
        k->midi(0xE0 | 2, c.lsb, c.msb);
        k->render(44);
        EXPECT_DOUBLE_EQ(k->pitchBend, c.expected) << c.lsb << " " << c.msb;
    }
    k->midi(kController, 1, 127);
    k->render(44);
    EXPECT_EQ(k->modWheel, 1.0);
}

TEST_F(PlayTest, ModulationWheelBlendsTheDepthToItsMaximum)
{
    // "MG VCF" 0: without the wheel no cutoff modulation; with the wheel fully up and
    // "Mod.Wheel to VCF" at 1 the whole range, whatever the MG depth.
    k->setPlain(Param::ModWheelToVCF, 1);
    k->render(44 * 5);
    EXPECT_EQ(k->vcfMod, 0.0);
    k->midi(kController, 1, 127);
    for (int tick = 0; tick < 5; ++tick) {
        k->render(44);  // one tick: the MG's outputs are those the tick used
        EXPECT_DOUBLE_EQ(k->vcfMod, k->constants->vcfRange * k->mgDelayRamp * k->mg.sine);
    }
    // If the ramp or the sine stayed at 0, the comparisons in the loop would hold trivially; this
    // makes sure that there was modulation to compare.
    EXPECT_NE(k->vcfMod, 0.0);
}

TEST_F(PlayTest, ModulationWheelBlendsThePitchDepthToAnOctave)
{
    // "MG DCO" 5 gives a legacy depth of a ninth of 1537 units; the wheel at 127 with
    // "Mod.Wheel to DCO" at w adds w squared of the rest, up to the whole 1537.
    struct Case {
        double wheelToDCO;
        int wheel;
        double depth;
    };
    for (const Case c : {Case{0, 127, 1537.0 / 9}, Case{1, 0, 1537.0 / 9}, Case{1, 127, 1537},
                         Case{0.5, 127, (1537 - 384.25) / 9 + 384.25}}) {
        auto kestrel = fresh();
        kestrel->setPlain(Param::MGDCO, 5);
        kestrel->setPlain(Param::ModWheelToDCO, c.wheelToDCO);
        kestrel->midi(kController, 1, c.wheel);
        kestrel->midi(kNoteOn, 60, 100);
        kestrel->render(44);
        const DCO& dco = kestrel->voices[0].dco1;
        for (int tick = 0; tick < 8; ++tick) {
            kestrel->render(44);  // one tick: the MG's outputs are those the tick used
            const double c0 = kestrel->mgDelayRamp * kestrel->mg.sine;
            EXPECT_NEAR(dco.lastIndex, dco.pitchOffset + 60 * 128 + c.depth * c0, 1.0)
                << c.wheelToDCO << " " << c.wheel << " at tick " << tick;
        }
    }
}

TEST_F(PlayTest, ControllersAndBendBeyondTheFirstTickComeHalfATickLate)
{
    // Ticks at 0, 44 and 88. At offset 80 a controller or bend is due at 102, in the tick at
    // 88; at offset 44 it is not moved; the sustain pedal and notes never are.
    struct Case {
        int status, data1, data2, offset;
        bool atTick44;
    };
    for (const Case c :
         {Case{0xE0, 0, 127, 80, false}, Case{kController, 1, 127, 80, false}, Case{0xE0, 0, 127, 44, true},
          Case{kController, 1, 127, 44, true}, Case{kController, 64, 127, 80, true}}) {
        auto kestrel = fresh();
        kestrel->midi(c.status, c.data1, c.data2, c.offset);
        const auto applied = [&] { return kestrel->pitchBend != 0 || kestrel->modWheel != 0 || kestrel->hold; };
        kestrel->render(44);
        kestrel->render(c.data1 == 64 ? 37 : 1);  // the tick at 44; the pedal waits for its sample, 80
        EXPECT_EQ(applied(), c.atTick44) << c.status << " " << c.data1 << " at " << c.offset;
        kestrel->render(44);
        EXPECT_TRUE(applied());
    }
}

TEST_F(PlayTest, PressureAndSystemMessagesChangeNothing)
{
    std::vector<TimedMsg> script = {{0, kNoteOn, 60, 100}, {2000, kNoteOff, 60, 0}};
    auto plain = fresh();
    const auto expected = play::play(*plain, script, 4000, 256);
    for (const TimedMsg m : {TimedMsg{100, 0xD0, 127, 0}, TimedMsg{300, 0xA0, 60, 127}, TimedMsg{500, 0xF8, 0, 0},
                             TimedMsg{700, 0xF2, 1, 2}, TimedMsg{900, 0xFF, 0, 0}, TimedMsg{1100, 0xD5, 20, 0}})
        script.push_back(m);
    std::stable_sort(script.begin(), script.end(),
                     [](const TimedMsg& a, const TimedMsg& b) { return a.time < b.time; });
    auto pressed = fresh();
    EXPECT_EQ(play::play(*pressed, script, 4000, 256), expected);
    EXPECT_EQ(pressed->midiQueue.ToDo(), 0) << "none waits";
    EXPECT_EQ(pressed->pitchBend, 0);
    EXPECT_EQ(pressed->modWheel, 0);
}

TEST_F(PlayTest, ProgramChange)
{
    k->midi(0xC0, 64, 0);
    k->commit();
    EXPECT_EQ(k->GetCurrentPresetIdx(), 0) << "64 and above select nothing";
    // The flag has to hold back a valid number, so 3 is sent here and again below with the flag
    // off, where it does select.
    k->ignoreProgramChange = true;
    k->midi(0xC0, 3, 0);
    k->commit();
    EXPECT_EQ(k->GetCurrentPresetIdx(), 0);
    k->ignoreProgramChange = false;
    k->midi(0xC5, 3, 0);
    k->commit();
    EXPECT_EQ(k->GetCurrentPresetIdx(), 3);
    EXPECT_EQ(k->midiQueue.ToDo(), 0) << "never queued";
}

TEST_F(PlayTest, ChorusOutputs)
{
    const std::vector<TimedMsg> script = {{0, kNoteOn, 57, 100}, {3000, kNoteOff, 57, 0}};
    // The reference has the chorus parameters untouched and plays the same script in the same
    // blocks, so its samples line up one to one with the wet runs.
    auto dry = fresh();
    const std::vector<double> plain = play::play(*dry, script, 6000, 256);

    for (const bool stereo : {false, true}) {
        auto wet = fresh();
        wet->setPlain(Param::Chorus, 1);
        wet->setPlain(Param::StereoChorus, stereo ? 1 : 0);
        std::vector<double> right;
        const std::vector<double> left = play::play(*wet, script, 6000, 256, &right);
        double difference = 0;
        for (size_t i = 0; i < left.size(); ++i) {
            difference += std::fabs(left[i] - right[i]);
            if (!stereo) {
                ASSERT_EQ(left[i], right[i]) << i;
            } else {
                // In stereo the wet part has opposite signs in the two channels and cancels in
                // their sum, leaving twice the dry signal scaled by the square root of one half.
                // The small tolerance absorbs rounding.
                ASSERT_NEAR(left[i] + right[i], 2 * 0.7071067811865476 * plain[i], 1e-12) << i;
            }
        }
        if (stereo) {
            EXPECT_GT(difference, 1.0) << "the wet signal is there";
        }
    }
}

TEST(Noise, SequenceInUnsignedArithmeticPerInstance)
{
    // These tests run without the fixture, so they need their own scratch home, declared first so
    // that it outlives the instances.
    play::ScratchHome home;
    play::TestKestrel a;
    play::TestKestrel b;
    EXPECT_DOUBLE_EQ(a.getNoise(), 7.826369301029999e-06);
    EXPECT_DOUBLE_EQ(a.getNoise(), 0.1315377888424112);
    // The first value again, although `a` has already drawn two; with a shared seed this would be
    // the third value, which `a` must still deliver next.
    EXPECT_DOUBLE_EQ(b.getNoise(), 7.826369301029999e-06) << "another instance does not disturb it";
    EXPECT_DOUBLE_EQ(a.getNoise(), 0.7556042971003233);
    // The seed wraps around many times (signed overflow would trap the sanitizer build).
    for (int i = 0; i < 100000; ++i) {
        const double n = a.getNoise();
        ASSERT_LE(std::fabs(n), 1.0000001);
    }
}

TEST(TickOfZero, RendersSilenceAndKeepsNoMidi)
{
    play::ScratchHome home;
    // Without `prepare` there has been no reset, so the tick length is still 0 and a walk in steps
    // of it would never advance.
    play::TestKestrel beforeReset;
    ASSERT_EQ(beforeReset.tickInterval, 0);
    for (int block = 0; block < 20; ++block) {
        // Twenty blocks of 1000 messages each: the queue must be emptied in every render call even
        // though no tick runs, or it would keep growing.
        for (int n = 0; n < 1000; ++n) beforeReset.midi(kNoteOn, n % 128, 100, n % 256);
        for (double s : beforeReset.render(256).first) ASSERT_EQ(s, 0.0);
        ASSERT_EQ(beforeReset.midiQueue.ToDo(), 0);
    }
    EXPECT_TRUE(beforeReset.noteQueue.empty());

    play::TestKestrel slow;
    // At 500 Hz a tick is shorter than one sample and comes out as 0, so even a prepared instance
    // can reach this state.
    slow.prepare(500.0, 64);
    ASSERT_EQ(slow.tickInterval, 0);
    slow.midi(kNoteOn, 60, 100);
    for (double s : slow.render(64).first) ASSERT_EQ(s, 0.0);
}

TEST_F(PlayTest, LearnedControllerSetsItsParameterOnce)
{
    k->midiCCMap[7] = Param::DCO1Octave;
    k->setPlain(Param::DCO1Octave, 1);
    auto reference = fresh();
    // 127 is expected to reach the octave value 3, so the reference gets that value through the
    // normal dispatch and shows what the voices should hold.
    reference->setPlain(Param::DCO1Octave, 3);

    k->midi(kController, 7, 127);
    k->render(44);
    EXPECT_EQ(k->GetParam(Param::DCO1Octave)->Value(), 3);
    EXPECT_EQ(k->voices[5].dco1.octave, reference->voices[5].dco1.octave) << "dispatched";
    // One bit per parameter marks a value the editor has yet to pick up. The exchange also clears
    // the word, so the check after the second message sees only what that message set.
    EXPECT_NE(k->editorValuesPending[0].exchange(0) & (uint64_t{1} << Param::DCO1Octave), 0u);

    // The same value again is not sent.
    k->midi(kController, 7, 127);
    k->render(44);
    EXPECT_EQ(k->editorValuesPending[0].load(), 0u);
}

TEST_F(PlayTest, LearnedEntriesThatAreNoParameterChangeNothing)
{
    std::vector<double> before;
    for (int i = 0; i < Param::Count; ++i) before.push_back(k->GetParam(i)->Value());
    // Each entry lies outside the range 0 to `Param::Count` - 1. Two different controller values
    // are sent, so a stray write cannot go unseen by matching the value already there.
    for (const int entry : {80, 200, -2, -1, 1000000}) {
        k->midiCCMap[7] = entry;
        k->midi(kController, 7, 127);
        k->midi(kController, 7, 1, 10);
        k->render(44);
    }
    for (int i = 0; i < Param::Count; ++i) EXPECT_EQ(k->GetParam(i)->Value(), before[i]) << i;

    k->midiCCMap[7] = 70;  // a reserved parameter is a parameter
    k->midi(kController, 7, 127);
    k->render(44);
    EXPECT_EQ(k->GetParam(70)->Value(), 1);
}

// A phrase for the timing tests: single notes at many phases against ticks and blocks,
// each followed by silence, with the sustain pedal in between.
std::vector<TimedMsg> phrase()
{
    // The start times drift against the ticks: at 48 samples per tick the first note, at 1000,
    // lies 40 samples into its tick, the second, at 10000, 16 samples, and the third, at 19037, 29
    // samples.
    std::vector<TimedMsg> script;
    long t = 1000;
    for (int i = 0; i < 12; ++i) {
        script.push_back({t, kNoteOn | (i % 16), 48 + 3 * i, 60 + 5 * i});
        if (i == 4) script.push_back({t + 100, kController, 64, 127});
        if (i == 4) script.push_back({t + 1500, kController, 64, 0});
        script.push_back({t + 1200 + 7 * i, kNoteOff | (i % 16), 48 + 3 * i, 0});
        t += 9000 + 37 * i;
    }
    return script;
}

std::vector<long> onsets(const std::vector<double>& signal, const std::vector<TimedMsg>& script)
{
    std::vector<long> found;
    for (const TimedMsg& m : script)
        if ((m.status & 0xF0) == kNoteOn) found.push_back(firstAudible(signal, m.time - 1));
    return found;
}

class Timing : public PlayTest {
protected:
    // The twelve steps of the phrase add up to 12 * 9000 + 37 * (0 + 1 + ... + 11), and 66 is that
    // last sum. With the start at 1000, the extra 4000 leave 3000 samples after the final step.
    static constexpr long kFrames = 12 * 9000 + 66 * 37 + 4000;

    // Every note of the phrase goes to the first voice, which has sounded before.
    std::unique_ptr<play::TestKestrel> warm(int blockSize) const
    {
        auto kestrel = fresh(48000.0, blockSize);
        play::warmUp(*kestrel);
        return kestrel;
    }
};

TEST_F(Timing, PhraseIsSilentBetweenNotes)
{
    // The onset measure needs exact silence before every note.
    auto kestrel = fresh(48000.0, 480);
    const auto script = phrase();
    const auto out = play::play(*kestrel, script, kFrames, 480);
    for (const TimedMsg& m : script)
        if ((m.status & 0xF0) == kNoteOn) {
            ASSERT_EQ(out[static_cast<size_t>(m.time - 1)], 0.0) << m.time;
        }
}

TEST_F(Timing, SameInputGivesIdenticalOutput)
{
    auto script = phrase();
    script.push_back({30000, 0xE0, 0, 90});
    script.push_back({30100, kController, 1, 100});
    // `play` takes the script in order and stops at the first message not yet due, so the two
    // messages appended at the end must be moved to their times.
    std::sort(script.begin(), script.end(), [](const TimedMsg& a, const TimedMsg& b) { return a.time < b.time; });
    auto a = fresh(48000.0, 256);
    auto b = fresh(48000.0, 256);
    // Noise is mixed in so that the comparison also covers the noise sequence, which must start
    // alike in each instance.
    a->setPlain(Param::NoiseLevel, 9);
    b->setPlain(Param::NoiseLevel, 9);
    EXPECT_EQ(play::play(*a, script, kFrames, 256), play::play(*b, script, kFrames, 256));
}

TEST_F(Timing, BlocksThatAreWholeTicksPlayOnTime)
{
    const auto script = phrase();
    auto a = warm(96);
    auto b = warm(480);
    const auto out96 = play::play(*a, script, kFrames, 96);
    const auto out480 = play::play(*b, script, kFrames, 480);
    ASSERT_EQ(out96, out480);
    const auto found = onsets(out96, script);
    size_t i = 0;
    for (const TimedMsg& m : script)
        if ((m.status & 0xF0) == kNoteOn) {
            EXPECT_EQ(found[i++], m.time);
        }
}

TEST_F(Timing, OtherBlocksPlayWithinOneTick)
{
    const auto script = phrase();
    for (const int block : {1, 64, 4096}) {
        auto kestrel = warm(block);
        const auto out = play::play(*kestrel, script, kFrames, block);
        const auto found = onsets(out, script);
        size_t i = 0;
        for (const TimedMsg& m : script) {
            if ((m.status & 0xF0) != kNoteOn) continue;
            EXPECT_GE(found[i], m.time) << "block " << block;
            EXPECT_LT(found[i], m.time + 48) << "block " << block;
            ++i;
        }
    }
}

TEST_F(PlayTest, RenderCallThatMeetsTheEngineHeldWaitsAndRendersTheBlockWhole)
{
    // The main thread holds the engine while the audio thread's render call comes: the call
    // waits for it and then renders exactly the block an unhindered call renders.
    const auto reference = fresh();
    play::warmUp(*reference);
    play::warmUp(*k);
    reference->midi(kNoteOn, 60, 100, 20);
    const std::vector<double> expected = reference->render(64).first;
    ASSERT_EQ(firstAudible(expected), 20);

    std::vector<double> during;
    std::atomic<bool> arrived{false};
    std::thread audio;
    {
        const Synth::EngineLock lock(*k);
        audio = std::thread([&] {
            k->midi(kNoteOn, 60, 100, 20);
            arrived.store(true);
            during = k->render(64).first;
        });
        while (!arrived.load()) std::this_thread::yield();
        // Most likely waiting by now; the result must not depend on it.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    audio.join();
    EXPECT_EQ(during, expected);
    const Synth::EngineWaits waits = k->engineWaits();
    EXPECT_LE(waits.count, 1u);
    EXPECT_EQ(waits.count > 0, waits.longestNs > 0);
}

#if defined(__SSE__) || defined(__x86_64__)
TEST_F(PlayTest, RenderFlushesDenormalsAndRestoresTheControlWord)
{
    const unsigned saved = _mm_getcsr();
    _mm_setcsr(saved & ~0x8040u);
    const unsigned before = _mm_getcsr();
    k->midi(kNoteOn, 60, 100);
    k->render(256);
    EXPECT_EQ(_mm_getcsr(), before);
    _mm_setcsr(saved);
}
#endif

}  // namespace
