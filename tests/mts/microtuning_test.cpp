#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <string>

#include "fake_master.h"
#include "libMTSClient.h"
#include "microtuning.h"
#include "pitch.h"

namespace {

using mtstest::FakeMaster;

double twelveTone(int note)
{
    return 440.0 * std::exp2((note - 69) / 12.0);
}

struct Table {
    double hz[128];
};

Table everyNoteAt(double hz)
{
    Table t;
    for (double& f : t.hz) f = hz;
    return t;
}

TEST(MicrotuningWithoutLibrary, NotesPlayInEqualTemperament)
{
    ASSERT_TRUE(MTS_TestUseLibrary(nullptr));
    Microtuning tuning;
    EXPECT_FALSE(tuning.hasMTSMaster());
    for (int note : {0, 60, 69, 127, 130, 200}) EXPECT_EQ(tuning.getFrequency(note), note * 128) << note;
    for (int note = -128; note < 256; ++note) ASSERT_FALSE(tuning.noteShouldBeSkipped(note)) << note;
    EXPECT_STREQ(tuning.getTuningName(), "");

    MTSClient* client = MTS_RegisterClient();
    EXPECT_FALSE(MTS_HasMaster(client));
    EXPECT_DOUBLE_EQ(MTS_NoteToFrequency(client, 69, -1), 440.0);
    EXPECT_DOUBLE_EQ(MTS_NoteToFrequency(client, 81, 3), 880.0);
    EXPECT_DOUBLE_EQ(MTS_NoteToFrequency(client, 57, -1), 220.0);
    EXPECT_FALSE(MTS_ShouldFilterNote(client, 60, -1));
    EXPECT_STREQ(MTS_GetScaleName(client), "12-TET");
    MTS_DeregisterClient(client);
    MTS_DeregisterClient(nullptr);
}

TEST(MicrotuningWithoutLibrary, MissingLibraryKeepsThePreviousChoice)
{
    EXPECT_FALSE(MTS_TestUseLibrary("/nonexistent/libMTS.so"));
}

class MicrotuningTest : public ::testing::Test {
protected:
    void setTable(const Table& table) { master.setTable(table.hz); }

    FakeMaster master;  // before the client, which registers with it
    Microtuning tuning;
};

TEST_F(MicrotuningTest, EachClientRegistersOnceWithTheLibrary)
{
    EXPECT_EQ(master.clientCount(), 1);
    {
        Microtuning a, b;
        EXPECT_EQ(master.clientCount(), 3);
    }
    EXPECT_EQ(master.clientCount(), 1);
}

TEST_F(MicrotuningTest, OnlineOnlyWhileTheMasterIsConnected)
{
    master.setTable(everyNoteAt(1000.0).hz);
    EXPECT_FALSE(tuning.hasMTSMaster());
    EXPECT_EQ(tuning.getFrequency(60), 60 * 128);  // the table is ignored without a master
    master.setMaster(true);
    EXPECT_TRUE(tuning.hasMTSMaster());
    EXPECT_EQ(tuning.getFrequency(60), pitchOfFrequency(1000.0));
    master.setMaster(false);
    EXPECT_EQ(tuning.getFrequency(60), 60 * 128);
}

// The search from note 67.5 in halving steps lands two units off the note at a few notes,
// up or down depending on how the tables' rounding meets the exact frequency.
TEST_F(MicrotuningTest, EqualTemperedMasterGivesTheNotesPitches)
{
    master.setMaster(true);
    const std::map<int, int> off = {{0, 4}, {19, 2}, {29, -2}, {58, -2}, {77, 2}, {106, 2}, {116, -2}};
    for (int note = 0; note < 128; ++note) {
        const auto it = off.find(note);
        EXPECT_EQ(tuning.getFrequency(note), note * 128 + (it == off.end() ? 0 : it->second)) << note;
    }
}

TEST_F(MicrotuningTest, NineteenToneMasterRetunesEveryNote)
{
    Table edo19;
    for (int note = 0; note < 128; ++note) edo19.hz[note] = 440.0 * std::exp2((note - 69) / 19.0);
    setTable(edo19);
    master.setMaster(true);
    for (int note = 0; note < 128; ++note) {
        const double target = 69 * 128 + (note - 69) * 128 * 12 / 19.0;
        if (target < 4 || target > 17276) continue;  // beyond the search's ends
        ASSERT_NEAR(tuning.getFrequency(note), target, 4.0) << note;
    }
}

TEST_F(MicrotuningTest, AnswersOutsideTheRangeClampToTheSearchEnds)
{
    master.setMaster(true);
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        double hz;
        int pitch;
    } cases[] = {
        {19912.2, 17276}, {30000.0, 17276}, {inf, 17276}, {8.17, 4},
        {0.0, 4},         {-5.0, 4},        {-inf, 4},    {std::nan(""), 8640},
    };
    for (const auto& c : cases) {
        setTable(everyNoteAt(c.hz));
        EXPECT_EQ(tuning.getFrequency(60), c.pitch) << c.hz;
    }
}

// Notes outside 0..127 travel as a signed byte; the master's table holds them at the low
// seven bits.
TEST_F(MicrotuningTest, NotesBeyondTheTableWrapIntoIt)
{
    Table table = everyNoteAt(440.0);
    table.hz[2] = twelveTone(81);
    setTable(table);
    master.setMaster(true);
    EXPECT_EQ(tuning.getFrequency(130), 81 * 128);
    EXPECT_EQ(tuning.getFrequency(2), 81 * 128);
}

// Every pass but an exact hit moves the pitch by an even total. The truncated halving
// (135, then 67) leaves the result up to three units from the target.
TEST_F(MicrotuningTest, SearchResultIsEvenUnlessExact)
{
    master.setMaster(true);
    for (double hz = 8.2; hz < 19900.0; hz *= 1.0137) {
        setTable(everyNoteAt(hz));
        const int pitch = tuning.getFrequency(60);
        if (convert2Hz(pitch) != hz) {
            ASSERT_EQ(pitch % 2, 0) << hz;
        }
        ASSERT_LE(convert2Hz(pitch - 4), hz) << hz;
        ASSERT_GE(convert2Hz(pitch + 4), hz) << hz;
    }
    // 8640 - 4320 - 2160 - 1080 - 540 - 270 - 135 = 135: found exactly on the way down.
    setTable(everyNoteAt(convert2Hz(135)));
    EXPECT_EQ(tuning.getFrequency(60), 135);
}

TEST_F(MicrotuningTest, MasterSkipsItsNotes)
{
    master.setFiltered(60, true);
    master.setFiltered(2, true);
    EXPECT_FALSE(tuning.noteShouldBeSkipped(60));  // no master yet
    master.setMaster(true);
    EXPECT_TRUE(tuning.noteShouldBeSkipped(60));
    EXPECT_FALSE(tuning.noteShouldBeSkipped(61));
    EXPECT_TRUE(tuning.noteShouldBeSkipped(130));  // travels as -126, asked as 2
    master.setMaster(false);
    EXPECT_FALSE(tuning.noteShouldBeSkipped(60));
}

TEST_F(MicrotuningTest, TuningNameFollowsTheMaster)
{
    master.setMaster(true);
    master.setScaleName("Werckmeister III");
    const char* name = tuning.getTuningName();
    EXPECT_STREQ(name, "Micro Tuning: Werckmeister III");

    const std::string longName(400, 'x');
    master.setScaleName(longName.c_str());
    EXPECT_EQ(tuning.getTuningName(), name);  // the instance's own buffer, rebuilt
    EXPECT_EQ(std::string(name), "Micro Tuning: " + std::string(254 - 14, 'x'));

    master.setMaster(false);
    EXPECT_STREQ(tuning.getTuningName(), "");
    EXPECT_FALSE(tuning.hasMTSMaster());
}

// A channel of its own is used only when the master says so for that channel, for the
// frequency and the filter alike; the instrument itself always asks for no channel.
TEST_F(MicrotuningTest, ChannelTuningWhenTheMasterKeepsOne)
{
    MTSClient* client = MTS_RegisterClient();
    master.setMaster(true);
    const Table channelTable = everyNoteAt(1234.0);
    master.setChannelTable(3, channelTable.hz);
    master.setFiltered(60, true);  // per channel the stand-in filters 61 instead

    EXPECT_DOUBLE_EQ(MTS_NoteToFrequency(client, 69, 3), 1234.0);
    EXPECT_DOUBLE_EQ(MTS_NoteToFrequency(client, 69, 4), 440.0);
    EXPECT_DOUBLE_EQ(MTS_NoteToFrequency(client, 69, -1), 440.0);
    EXPECT_DOUBLE_EQ(MTS_NoteToFrequency(client, 69, 16), 440.0);
    EXPECT_TRUE(MTS_ShouldFilterNote(client, 61, 3));
    EXPECT_FALSE(MTS_ShouldFilterNote(client, 60, 3));
    EXPECT_TRUE(MTS_ShouldFilterNote(client, 60, 4));
    EXPECT_TRUE(MTS_ShouldFilterNote(client, 60, -1));
    MTS_DeregisterClient(client);
}

// A library with only registration, the master query and the table.
TEST(MicrotuningPartialLibrary, MissingExportsLeaveTheirFeaturesOut)
{
    FakeMaster master(FAKE_MTS_PARTIAL_LIBRARY);
    {
        Microtuning tuning;
        EXPECT_EQ(master.clientCount(), 1);
        master.setMaster(true);
        master.setTable(everyNoteAt(twelveTone(72)).hz);
        EXPECT_TRUE(tuning.hasMTSMaster());
        EXPECT_EQ(tuning.getFrequency(60), 72 * 128);
        EXPECT_FALSE(tuning.noteShouldBeSkipped(60));
        EXPECT_STREQ(tuning.getTuningName(), "Micro Tuning: 12-TET");
    }
    EXPECT_EQ(master.clientCount(), 1);  // no way to deregister
}

}  // namespace
