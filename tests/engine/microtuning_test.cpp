/*
 * Checks how Microtuning turns notes into pitch units, 128 to the semitone, with and without a
 * tuning master. A test installs a fake master whose callback supplies the frequencies, then
 * queries the fixture's tuning, which has to find the pitch whose frequency matches. The installed
 * master outlives the test body, so TearDown removes it before the next test.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <string>

#include "libMTSClient.h"
#include "microtuning.h"
#include "mts_test_master.h"
#include "pitch.h"

namespace {

double twelveTone(char note, char)
{
    return 440.0 * std::pow(2.0, (note - 69) / 12.0);
}

// A master that answers one frequency for every note, and remembers what it was asked.
double answer = 0.0;
int askedNote = 0;
int askedChannel = 0;
double fixedAnswer(char note, char channel)
{
    askedNote = note;
    askedChannel = channel;
    return answer;
}

class MicrotuningTest : public ::testing::Test {
protected:
    void TearDown() override { MTS_TestRemoveMaster(); }

    static void install(double (*frequency)(char, char), std::string scale = "",
                        std::initializer_list<int> skipped = {})
    {
        MTSTestMaster master;
        master.noteToFrequency = frequency;
        master.scaleName = std::move(scale);
        for (int note : skipped) master.skip.set(static_cast<unsigned char>(note));
        MTS_TestInstallMaster(master);
    }

    Microtuning tuning;
};

TEST_F(MicrotuningTest, WithoutMasterNotesPlayInEqualTemperament)
{
    EXPECT_FALSE(tuning.hasMTSMaster());
    for (int note : {0, 60, 69, 127, 130, 200}) EXPECT_EQ(tuning.getFrequency(note), note * 128) << note;
    for (int note = -128; note < 256; ++note) ASSERT_FALSE(tuning.noteShouldBeSkipped(note)) << note;
    EXPECT_STREQ(tuning.getTuningName(), "");
}

TEST_F(MicrotuningTest, ClientWithoutMasterAnswersAsEqualTemperament)
{
    MTSClient* client = MTS_RegisterClient();
    EXPECT_FALSE(MTS_HasMaster(client));
    EXPECT_DOUBLE_EQ(MTS_NoteToFrequency(client, 69, -1), 440.0);
    EXPECT_DOUBLE_EQ(MTS_NoteToFrequency(client, 81, 3), 880.0);
    EXPECT_DOUBLE_EQ(MTS_NoteToFrequency(client, 57, -1), 220.0);
    EXPECT_FALSE(MTS_ShouldFilterNote(client, 60, -1));
    EXPECT_STREQ(MTS_GetScaleName(client), "");
    MTS_DeregisterClient(client);
    MTS_DeregisterClient(nullptr);
}

TEST_F(MicrotuningTest, EachInstanceRegistersOneClient)
{
    const int before = MTS_RegisteredClientCount();
    {
        Microtuning a, b;
        EXPECT_EQ(MTS_RegisteredClientCount(), before + 2);
    }
    EXPECT_EQ(MTS_RegisteredClientCount(), before);
}

// The search from note 67.5 in halving steps lands two units off the note at a few notes,
// up or down depending on how the tables' rounding meets the exact frequency.
TEST_F(MicrotuningTest, EqualTemperedMasterGivesTheNotesPitches)
{
    install(twelveTone);
    EXPECT_TRUE(tuning.hasMTSMaster());
    const std::map<int, int> off = {{0, 4}, {19, 2}, {29, -2}, {58, -2}, {77, 2}, {106, 2}, {116, -2}};
    for (int note = 0; note < 128; ++note) {
        const auto it = off.find(note);
        EXPECT_EQ(tuning.getFrequency(note), note * 128 + (it == off.end() ? 0 : it->second)) << note;
    }
}

TEST_F(MicrotuningTest, MasterAnswersOutsideTheRangeClampToTheSearchEnds)
{
    install(fixedAnswer);
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        double hz;
        int pitch;
    } cases[] = {
        {19912.2, 17276}, {30000.0, 17276}, {inf, 17276}, {8.17, 4},
        {0.0, 4},         {-5.0, 4},        {-inf, 4},    {std::nan(""), 8640},
    };
    for (const auto& c : cases) {
        answer = c.hz;
        EXPECT_EQ(tuning.getFrequency(60), c.pitch) << c.hz;
    }
}

TEST_F(MicrotuningTest, NoteTravelsAsSignedByteOnNoChannel)
{
    install(fixedAnswer);
    answer = 440.0;
    tuning.getFrequency(130);
    EXPECT_EQ(askedNote, -126);
    EXPECT_EQ(askedChannel, -1);
}

// Every pass but an exact hit moves the pitch by an even total. The truncated halving
// (135, then 67) leaves the result up to three units from the target.
TEST_F(MicrotuningTest, SearchResultIsEvenUnlessExact)
{
    install(fixedAnswer);
    for (double hz = 8.2; hz < 19900.0; hz *= 1.0137) {
        answer = hz;
        const int pitch = tuning.getFrequency(60);
        if (convert2Hz(pitch) != hz) {
            ASSERT_EQ(pitch % 2, 0) << hz;
        }
        ASSERT_LE(convert2Hz(pitch - 4), hz) << hz;
        ASSERT_GE(convert2Hz(pitch + 4), hz) << hz;
    }
    // 8640 - 4320 - 2160 - 1080 - 540 - 270 - 135 = 135: found exactly on the way down.
    answer = convert2Hz(135);
    EXPECT_EQ(tuning.getFrequency(60), 135);
}

TEST_F(MicrotuningTest, MasterSkipsItsNotes)
{
    install(twelveTone, "", {60, 130});
    EXPECT_TRUE(tuning.noteShouldBeSkipped(60));
    EXPECT_FALSE(tuning.noteShouldBeSkipped(61));
    EXPECT_TRUE(tuning.noteShouldBeSkipped(130));  // travels as -126
    EXPECT_TRUE(tuning.noteShouldBeSkipped(-126));
    MTS_TestRemoveMaster();
    EXPECT_FALSE(tuning.noteShouldBeSkipped(60));
}

TEST_F(MicrotuningTest, TuningNameFollowsTheMaster)
{
    install(twelveTone, "Werckmeister III");
    const char* name = tuning.getTuningName();
    EXPECT_STREQ(name, "Micro Tuning: Werckmeister III");

    install(twelveTone, std::string(400, 'x'));
    EXPECT_EQ(tuning.getTuningName(), name);  // the instance's own buffer, rebuilt
    EXPECT_EQ(std::string(name), "Micro Tuning: " + std::string(254 - 14, 'x'));

    MTS_TestRemoveMaster();
    EXPECT_STREQ(tuning.getTuningName(), "");
    EXPECT_FALSE(tuning.hasMTSMaster());
}

}  // namespace
