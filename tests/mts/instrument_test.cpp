// The instrument under a tuning master that comes and goes while it plays.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "fake_master.h"
#include "play_fixture.h"

namespace {

using mtstest::FakeMaster;
using play::TestKestrel;

constexpr int kNoteOn = 0x90, kNoteOff = 0x80;

class TunedInstrumentTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        k = std::make_unique<TestKestrel>();
        k->prepare();
    }

    // The table of a master that plays every note `shift` semitones higher.
    static std::vector<double> shiftedBy(int shift)
    {
        // Entries are frequencies in Hz. With shift 4, note 60 gets 440 * 2^(-5/12), about 329.6,
        // which is the untuned note 64.
        std::vector<double> table(128);
        for (int note = 0; note < 128; ++note) table[note] = 440.0 * std::exp2((note + shift - 69) / 12.0);
        return table;
    }

    static std::unique_ptr<TestKestrel> fresh()
    {
        auto instance = std::make_unique<TestKestrel>();
        instance->prepare();
        return instance;
    }

    // One note held for `frames` samples from a fresh instance's start.
    std::vector<double> holdNote(TestKestrel& kestrel, int note, int frames)
    {
        kestrel.midi(kNoteOn, note, 100);
        auto [left, right] = kestrel.render(frames);
        kestrel.midi(kNoteOff, note, 0);
        // Renders on after the release and discards the result; the returned samples cover just
        // the held part.
        kestrel.render(4096);
        return left;
    }

    play::ScratchHome home{"kestrel-mts"};
    FakeMaster master;  // before the instances, which register with it
    std::unique_ptr<TestKestrel> k;
};

TEST_F(TunedInstrumentTest, InstancesShareTheLibraryAndRegisterOnceEach)
{
    // The count belongs to the library and FakeMaster::reset() leaves it alone, so 1 also means
    // that instances of earlier tests in this process have deregistered.
    EXPECT_EQ(master.clientCount(), 1);
    {
        // Not prepared: construction alone has to register it.
        TestKestrel second;
        EXPECT_EQ(master.clientCount(), 2);
        master.setMaster(true);
        EXPECT_TRUE(k->hasMTSMaster());
        EXPECT_TRUE(second.hasMTSMaster());
    }
    EXPECT_EQ(master.clientCount(), 1);
}

// A master that maps note 60 to the frequency of note 64 makes 60 sound exactly as 64 does
// without one: the pitch search lands on 64's pitch.
TEST_F(TunedInstrumentTest, RenderedPitchFollowsTheMastersTable)
{
    const std::vector<double> untuned = holdNote(*fresh(), 60, 8192);
    const std::vector<double> reference = holdNote(*fresh(), 64, 8192);
    // Guards the final comparison, which would prove nothing if both notes rendered alike, for
    // instance as silence.
    ASSERT_NE(untuned, reference);
    master.setTable(shiftedBy(4).data());
    master.setMaster(true);
    EXPECT_EQ(holdNote(*k, 60, 8192), reference);
}

TEST_F(TunedInstrumentTest, MasterAppearsRetunesFiltersAndDisappearsWhilePlaying)
{
    std::vector<double> edo19(128);
    // 19 equal steps to the octave, with note 69 kept at 440 Hz.
    for (int note = 0; note < 128; ++note) edo19[note] = 440.0 * std::exp2((note - 69) / 19.0);
    master.setTable(edo19.data());

    auto pitchOfNewNote = [&](int note) {
        k->midi(kNoteOn, note, 100);
        k->render(64);
        const int voice = k->newestVoice();
        // Without a voice the result is -1, which matches none of the expected pitches.
        const int pitch = voice < 0 ? -1 : static_cast<int>(k->voices[voice].pitch);
        k->midi(kNoteOff, note, 0);
        k->render(64);
        return pitch;
    };

    // The table is already set, but without a master it must have no effect. Pitch counts 128
    // units to the semitone.
    EXPECT_EQ(pitchOfNewNote(76), 76 * 128);
    master.setMaster(true);
    // Seven steps of 12/19 semitone above 69 give 8832 + 565.9 = 9397.9. Note 50 lies 19 steps
    // below, a full octave, so 7296. The tolerance of 4 units is 1/32 semitone.
    EXPECT_NEAR(pitchOfNewNote(76), 69 * 128 + 7 * 128 * 12 / 19.0, 4.0);
    EXPECT_NEAR(pitchOfNewNote(50), 69 * 128 - 19 * 128 * 12 / 19.0, 4.0);

    master.setFiltered(62, true);
    // The earlier notes have already advanced the counter, so it is compared with its present
    // value and not with 0.
    const int counter = k->noteCounter;
    k->midi(kNoteOn, 62, 100);
    const auto [left, right] = k->render(2048);
    EXPECT_EQ(k->noteCounter, counter) << "a filtered note starts no voice";
    EXPECT_TRUE(k->gatedNotes().empty());
    EXPECT_TRUE(k->pressedKeys.empty());

    master.setMaster(false);
    EXPECT_EQ(pitchOfNewNote(76), 76 * 128);
}

TEST_F(TunedInstrumentTest, FilteredNoteChangesNothing)
{
    master.setMaster(true);
    master.setFiltered(61, true);
    // Known states that a note start could disturb, so that a retriggered envelope or a restarted
    // delay ramp would show up below.
    k->filterEnvelope.state = DEG::Off;
    k->mgDelayRamp = 0.5;
    k->setNoteOn(61, 100);

    EXPECT_TRUE(k->pressedKeys.empty());
    EXPECT_EQ(k->noteCounter, 0);
    EXPECT_TRUE(k->gatedNotes().empty());
    EXPECT_EQ(k->filterEnvelope.state, DEG::Off);
    EXPECT_EQ(k->mgDelayRamp, 0.5);
    EXPECT_EQ(k->kbdOffset, 0.0);
}

}  // namespace
