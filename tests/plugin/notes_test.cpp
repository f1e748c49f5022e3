/*
 * Plays notes straight into the plug-in object and checks which voices sound them and what they
 * leave behind. A table of key scripts covers voice allocation: each script runs on a new fixture,
 * and only the voice of its last started note is compared. The other fixture tests set parameters
 * or fields first, press and release keys, and then read gates, chord memory, envelope state and
 * pressed keys. The key map is tested on its own at the end.
 */
#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

#include "play_fixture.h"

namespace {

using play::PlayTest;

// A note script: key presses (+note), releases (-note), hold on (H) and off (h).
struct Step {
    char op;  // '+', '-', 'H', 'h'
    // Stays 0 for the hold steps, which do not read it, so {'H'} is a complete step.
    int note = 0;
};

// The name becomes part of the test's name, so it must be unique in the table and hold only
// letters, digits and underscores.
struct AllocationCase {
    const char* name;
    int dcoMode;  // 1: eight voices, 2: four
    std::vector<Step> script;
    int expectedVoice;  // of the last note started
};

std::vector<Step> press(std::initializer_list<int> notes)
{
    std::vector<Step> steps;
    for (const int n : notes) steps.push_back({'+', n});
    return steps;
}

// Takes the left script by value and appends to that copy, so scripts can be chained: press({62})
// + release({62}) gives +62, -62.
std::vector<Step> operator+(std::vector<Step> a, const std::vector<Step>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::vector<Step> release(std::initializer_list<int> notes)
{
    std::vector<Step> steps;
    for (const int n : notes) steps.push_back({'-', n});
    return steps;
}

// GoogleTest finds this by the argument's type and prints the case name in failures in place of
// the raw bytes of the struct.
void PrintTo(const AllocationCase& c, std::ostream* os)
{
    *os << c.name;
}

class VoiceAllocation : public PlayTest, public ::testing::WithParamInterface<AllocationCase> {};

// Example with eight voices: 61 to 68 fill voices 0 to 7. With all of them released, the next note
// takes 6, the last one that still has a younger voice after it. With only 62 and 68 released, 7
// has no younger voice after it, so 1 is taken. With only 68 released no candidate is left, and
// the oldest held voice, 0, is stolen.
TEST_P(VoiceAllocation, ChoosesTheVoiceTheRulesGive)
{
    const AllocationCase& c = GetParam();
    // Set before the first key because it decides how many voices the script can use.
    k->setPlain(Param::DCOMode, c.dcoMode);
    for (const Step& s : c.script) {
        switch (s.op) {
        case '+': k->setNoteOn(s.note, 100); break;
        case '-': k->setNoteOff(s.note); break;
        case 'H': k->setSustain(true); break;
        case 'h': k->setSustain(false); break;
        }
    }
    EXPECT_EQ(k->newestVoice(), c.expectedVoice);
}

// No render call runs between the steps, so a released voice stays active (its
// envelopes are still releasing) until the script ends.
INSTANTIATE_TEST_SUITE_P(
    Scripts, VoiceAllocation,
    ::testing::Values(
        // Every voice holds note 60 after a reset.
        AllocationCase{"FirstNote60AfterResetTakesVoice0", 1, press({60}), 0},
        AllocationCase{"Note60AfterAnotherTakesVoice1", 1, press({61, 60}), 1},
        AllocationCase{"SameNoteReusedWhileAVoiceIsSilent", 1, press({62, 64}) + release({64}) + press({64}), 1},
        AllocationCase{"SameHeldNoteRetriggersItsVoice", 1, press({62, 64, 62}), 0},
        AllocationCase{"SilentVoiceBeforeReleasedOne", 1, press({62}) + release({62}) + press({65}), 1},
        AllocationCase{
            "ReleasedWithYoungerVoiceAfterIt", 1,
            press({61, 62, 63, 64, 65, 66, 67, 68}) + release({61, 62, 63, 64, 65, 66, 67, 68}) + press({70}), 6},
        AllocationCase{"EarlierReleasedCandidateWhenLaterHasNoYounger", 1,
                       press({61, 62, 63, 64, 65, 66, 67, 68}) + release({62, 68}) + press({70}), 1},
        AllocationCase{"AllHeldStealsOldest", 1, press({61, 62, 63, 64, 65, 66, 67, 68, 70}), 0},
        AllocationCase{"AllHeldStealsOldestAgain", 1, press({61, 62, 63, 64, 65, 66, 67, 68, 70, 71}), 1},
        AllocationCase{"OnlyLastReleasedStealsOldestHeld", 1,
                       press({61, 62, 63, 64, 65, 66, 67, 68}) + release({68}) + press({70}), 0},
        AllocationCase{"SustainedVoiceCountsAsHeld", 1, std::vector<Step>{{'+', 61}, {'H'}, {'-', 61}, {'+', 62}}, 1},
        AllocationCase{"FourVoicesStealOldest", 2, press({61, 62, 63, 64, 65}), 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PlayTest, SixtyFourVoicesModeUsesAllVoices)
{
    k->setPlain(Param::Voices, 1);
    ASSERT_EQ(k->polyphony, 64);
    // Notes 40 to 103 are all different, so each takes a voice of its own and the last one lands
    // on 63.
    for (int n = 0; n < 64; ++n) k->setNoteOn(40 + n, 100);
    EXPECT_EQ(k->newestVoice(), 63);
    // 110 is not among the held notes, so no voice can be reused for it and the oldest one, 0, is
    // stolen.
    k->setNoteOn(110, 100);
    EXPECT_EQ(k->newestVoice(), 0);
}

TEST_F(PlayTest, NoVoiceInUseStillPlaysVoiceZero)
{
    // Written directly into the field. The allocation has no voice to search and must still return
    // an index that exists.
    k->polyphony = 0;
    k->setNoteOn(64, 100);
    EXPECT_EQ(k->newestVoice(), 0);
    EXPECT_TRUE(k->voices[0].gate);
}

TEST_F(PlayTest, ChordModeReplaysTheChordOnTheRemainingKey)
{
    k->setPlain(Param::Mode, 1);
    // The memory holds intervals above the pressed key, without the key itself: 60 with {4, 7}
    // sounds 60, 64 and 67.
    k->chordMemory = {4, 7};
    // Sorted because the test is about which notes sound, not about which voice has which note.
    const auto sorted = [&] {
        auto notes = k->gatedNotes();
        std::sort(notes.begin(), notes.end());
        return notes;
    };

    k->setNoteOn(60, 100);
    EXPECT_EQ(sorted(), (std::vector<int>{60, 64, 67}));
    // A second key replaces the chord instead of adding to it: 62, 62 + 4 and 62 + 7.
    k->setNoteOn(62, 90);
    EXPECT_EQ(sorted(), (std::vector<int>{62, 66, 69}));
    k->setNoteOff(62);
    EXPECT_EQ(sorted(), (std::vector<int>{60, 64, 67}));
    // The replay uses the velocity stored with the remaining key.
    for (int i = 0; i < k->polyphony; ++i)
        if (k->voices[i].gate) {
            // 100 came with key 60. A replay that used the velocity of the last key pressed would
            // give 90.
            EXPECT_EQ(k->voices[i].velocity, 100);
        }
    k->setNoteOff(60);
    EXPECT_TRUE(k->gatedNotes().empty());
}

TEST_F(PlayTest, ChordModeWithoutMemoryPlaysOneNote)
{
    k->setPlain(Param::Mode, 1);
    k->setNoteOn(60, 100);
    k->setNoteOn(62, 100);
    // With an empty memory the mode still plays one key at a time, so 62 replaces 60.
    EXPECT_EQ(k->gatedNotes(), std::vector<int>{62});
}

TEST_F(PlayTest, ChordNotesAboveTheKeyboardAreNotCut)
{
    k->setPlain(Param::Mode, 1);
    k->chordMemory = {12};
    k->setNoteOn(127, 100);
    auto notes = k->gatedNotes();
    std::sort(notes.begin(), notes.end());
    EXPECT_EQ(notes, (std::vector<int>{127, 139}));
    for (int i = 0; i < k->polyphony; ++i)
        if (k->voices[i].note == 139) {
            // Pitch counts 128 units to a semitone. The note lies above 127, the highest MIDI
            // note, and is still kept whole.
            EXPECT_EQ(k->voices[i].pitch, 139 * 128);
        }
    // Still renders: the oscillators read such pitches at the end of their tables.
    for (double s : k->render(2000).first) ASSERT_TRUE(std::isfinite(s));
}

TEST_F(PlayTest, ChordIntervalsFromAStateCannotOverflow)
{
    // The sanitizer build traps signed overflow.
    k->setPlain(Param::Mode, 1);
    k->chordMemory = {INT_MAX, INT_MIN, 5};
    k->setNoteOn(100, 100);
    auto notes = k->gatedNotes();
    std::sort(notes.begin(), notes.end());
    // The intervals are limited to 127 either way before they are added: 100 + 127 = 227 and 100 -
    // 127 = -27, while 5 passes unchanged and gives 105.
    EXPECT_EQ(notes, (std::vector<int>{-27, 100, 105, 227}));
    // The second key and its release make the chord play, stop and replay. Starting and stopping
    // must arrive at the same limited notes, or a voice would be left gated.
    k->setNoteOn(101, 100);
    k->setNoteOff(101);
    k->setNoteOff(100);
    EXPECT_TRUE(k->gatedNotes().empty());
    for (double s : k->render(2000).first) ASSERT_TRUE(std::isfinite(s));
}

struct ChordCase {
    // In the order the keys are pressed, which need not be ascending.
    std::vector<int> held;
    std::vector<int> expected;
};

TEST_F(PlayTest, MemorizeChordStoresIntervalsAboveTheLowestNote)
{
    const ChordCase cases[] = {
        {{64, 60, 67}, {4, 7}},
        {{60}, {}},
        {{}, {}},
        {{72, 48, 55, 60}, {7, 12, 24}},
    };
    for (const ChordCase& c : cases) {
        auto kestrel = fresh();
        // Old content, so that the cases with one key or none show that memorising empties the
        // memory and does not just leave it alone.
        kestrel->chordMemory = {1, 2, 3};
        for (const int n : c.held) kestrel->setNoteOn(n, 100);
        kestrel->memorizeChord();
        // For 72, 48, 55, 60 the lowest note is 48 and the others give 7, 12 and 24 in ascending
        // order. The lowest note itself is not stored.
        EXPECT_EQ(kestrel->chordMemory, c.expected) << "held " << c.held.size() << " notes";
    }
}

TEST_F(PlayTest, MemorizeChordDropsOnlyAdjacentRepeats)
{
    // Voices 0 and 2 playing the same note, not next to each other: both are kept.
    k->setPlain(Param::Mode, 1);
    k->chordMemory = {0, 4};  // the key itself twice, then a third
    k->setNoteOn(60, 100);
    ASSERT_EQ(k->gatedNotes(), (std::vector<int>{60, 64}));  // same note reuses the voice
    k->setPlain(Param::Mode, 0);
    // Started on the voice itself, since the allocation would have reused voice 0 for a repeated
    // 60.
    k->voices[2].setNoteOn(60, 100, 99);
    k->memorizeChord();
    // The voices hold 60, 64, 60, so no two neighbours are equal and nothing is dropped. One 60 is
    // the base, the other gives interval 0, and 64 gives 4.
    EXPECT_EQ(k->chordMemory, (std::vector<int>{0, 4}));
}

TEST_F(PlayTest, ReleasedAndSustainedNotes)
{
    k->setNoteOn(60, 100);
    k->setNoteOn(64, 100);
    k->render(100);  // the shared envelope leaves 0, so that stopping it releases
    // A note that is not sounding releases nothing.
    k->setNoteOff(70);
    EXPECT_EQ(k->gatedNotes().size(), 2u);
    EXPECT_NE(k->filterEnvelope.state, DEG::Release);

    k->setSustain(true);
    k->setNoteOff(60);
    k->setNoteOff(64);
    EXPECT_EQ(k->gatedNotes().size(), 2u) << "hold keeps the gates open";
    // The keys are forgotten on release even though hold keeps their voices gated, so the two
    // lists may differ.
    EXPECT_TRUE(k->pressedKeys.empty());
    EXPECT_NE(k->filterEnvelope.state, DEG::Release);
    k->setSustain(false);
    EXPECT_TRUE(k->gatedNotes().empty());
    EXPECT_EQ(k->filterEnvelope.state, DEG::Release);
}

TEST_F(PlayTest, FilterEnvelopeAndNoteFields)
{
    k->setPlain(Param::VCFTrigger, 1);   // single trigger
    k->setPlain(Param::VCFKbdTrack, 2);  // full tracking
    k->setPlain(Param::Velocity, 1);
    k->setPlain(Param::LegacyMode, 0);
    k->mgDelayRamp = 0.5;

    k->setNoteOn(72, 127);
    EXPECT_EQ(k->filterEnvelope.state, DEG::Attack);
    // Tracking counts from note 60: 72 is 12 semitones above it, or 1536 units.
    EXPECT_DOUBLE_EQ(k->kbdOffset, 1.0 * 12 * 128);
    EXPECT_DOUBLE_EQ(k->velocityGain, 1.0);
    EXPECT_EQ(k->mgDelayRamp, 0.0);

    // Moved on by hand so that a restart would show as a return to Attack.
    k->filterEnvelope.state = DEG::Slope;
    k->mgDelayRamp = 0.5;
    k->setNoteOn(48, 0 + 64);
    EXPECT_EQ(k->filterEnvelope.state, DEG::Slope) << "single trigger: a second key does not restart";
    EXPECT_EQ(k->mgDelayRamp, 0.5) << "the fade-in restarts on the first key only";
    EXPECT_DOUBLE_EQ(k->kbdOffset, 1.0 * -12 * 128);
    // The factor is 1/127, so velocity 64 gives about 0.504 and 127 gives 1.
    EXPECT_DOUBLE_EQ(k->velocityGain, 64 * 0.007874015748031496);

    k->setPlain(Param::VCFTrigger, 2);
    k->setNoteOn(50, 100);
    EXPECT_EQ(k->filterEnvelope.state, DEG::Attack);

    k->setPlain(Param::LegacyMode, 1);
    k->setNoteOn(84, 100);
    // Here the formula gives 0.5 * 48 = 24 semitones, or 3072 units.
    EXPECT_DOUBLE_EQ(k->kbdOffset, ((1.0 - 0.5) * 48 + 84 - 84) * 1.0 * 128);
}

TEST_F(PlayTest, AllNotesOffReleasesEveryVoiceAndForgetsTheKeys)
{
    k->setNoteOn(60, 100);
    // With hold on, an ordinary note-off would leave the gate open, so allNotesOff has to lift the
    // hold as well.
    k->setSustain(true);
    k->voices[40].setNoteOn(80, 100, 1);  // beyond the voices in use
    k->allNotesOff();
    EXPECT_TRUE(k->pressedKeys.empty());
    EXPECT_TRUE(k->noteQueue.empty());
    EXPECT_FALSE(k->hold);
    // Goes over the whole voice array, not just the voices in use, and so includes voice 40.
    for (const Voice& v : k->voices) ASSERT_FALSE(v.gate);
    EXPECT_TRUE(k->voices[0].active) << "released, not cut";
}

TEST(KeyMap, CountsAndOrdersHeldNotes)
{
    KeyMap keys;
    keys.set(64, 100);
    keys.set(60, 90);
    keys.set(64, 80);   // replaces the velocity
    keys.set(255, 70);  // a transposed sequencer note
    keys.set(256, 50);  // beyond what a message carries
    keys.set(-1, 50);
    // 64, 60 and 255 count. Setting 64 twice adds one key, and 256 and -1 are ignored.
    EXPECT_EQ(keys.size(), 3);
    EXPECT_EQ(keys.lowest(), 60);
    EXPECT_EQ(keys.velocity(64), 80);
    std::vector<int> order;
    keys.forEach([&](int note, int) { order.push_back(note); });
    EXPECT_EQ(order, (std::vector<int>{60, 64, 255}));
    keys.set(60, 0);  // velocity 0 lets go
    keys.erase(99);
    keys.erase(255);
    // 60 and 255 are gone, and erasing 99, which was never held, must not lower the count.
    EXPECT_EQ(keys.size(), 1);
    EXPECT_FALSE(keys.contains(60));
    EXPECT_FALSE(keys.contains(1000));
    keys.clear();
    EXPECT_TRUE(keys.empty());
    EXPECT_EQ(keys.lowest(), -1);
}

}  // namespace
