/*
 * Checks the MIDI queue and the message type it holds. The queue keeps messages sorted by sample
 * offset, and those with equal offsets in order of arrival; a consumer takes the due ones from the
 * front and then calls Flush to make the remaining offsets relative to the next block. Capacity
 * comes in steps of 512 and changes through Resize, while Add on a full queue refuses the message
 * and counts it. The message tests cover both directions: reading fields out of raw status and
 * data bytes, and building those bytes from normalised values.
 */
#include <vector>

#include <gtest/gtest.h>

#include "IPlugMidi.h"

namespace {
// Offsets and first data bytes in queue order; empties the queue.
std::vector<std::pair<int, int>> drain(IMidiQueue& queue)
{
    std::vector<std::pair<int, int>> out;
    while (!queue.Empty()) {
        // The data byte tells messages with equal offsets apart, and is read before Remove takes
        // the front away.
        out.emplace_back(queue.Peek().mOffset, queue.Peek().mData1);
        queue.Remove();
    }
    return out;
}

// The note number serves as the message's identity in these tests; the velocity plays no part.
IMidiMsg note(int offset, int number)
{
    IMidiMsg m;
    m.MakeNoteOnMsg(number, 100, offset);
    return m;
}
}  // namespace

TEST(IMidiQueue, InsertsByOffsetAfterEqualOffsets)
{
    IMidiQueue queue;
    // The three messages at offset 3 arrive as 2, 5, 7 and must leave in that order, although
    // others are added between them.
    for (auto [offset, number] :
         std::vector<std::pair<int, int>>{{5, 1}, {3, 2}, {5, 3}, {0, 4}, {3, 5}, {9, 6}, {3, 7}})
        ASSERT_TRUE(queue.Add(note(offset, number)));
    EXPECT_EQ(queue.ToDo(), 7);
    const std::vector<std::pair<int, int>> expected = {{0, 4}, {3, 2}, {3, 5}, {3, 7}, {5, 1}, {5, 3}, {9, 6}};
    EXPECT_EQ(drain(queue), expected);
    EXPECT_TRUE(queue.Empty());
    queue.Remove();  // harmless when empty
    EXPECT_EQ(queue.ToDo(), 0);
}

TEST(IMidiQueue, ConsumeAndRebasePerTick)
{
    // The tick loop: take what is due below the interval, then re-base the rest.
    IMidiQueue queue;
    // The number repeats the offset, so the original offset can still be read after re-basing has
    // changed the other field.
    for (int offset : {0, 43, 44, 50, 90}) queue.Add(note(offset, offset));
    const int interval = 44;
    std::vector<int> firstTick;
    // The limit is exclusive: 43 is taken in this tick, while 44 waits and becomes 0 in the next.
    while (!queue.Empty() && queue.Peek().mOffset < interval) {
        firstTick.push_back(queue.Peek().mData1);
        queue.Remove();
    }
    // Flush subtracts the interval from what is left: 44, 50 and 90 become 0, 6 and 46.
    queue.Flush(interval);
    EXPECT_EQ(firstTick, (std::vector<int>{0, 43}));
    const std::vector<std::pair<int, int>> rest = {{0, 44}, {6, 50}, {46, 90}};
    EXPECT_EQ(drain(queue), rest);

    // Messages added after a re-base still sort among the re-based ones.
    queue.Add(note(10, 1));
    // Offset 10 becomes 6, so the next message at 6 goes behind it and the one at 5 goes before
    // it. Taking off 100 then brings all three to 0 without changing their order.
    queue.Flush(4);
    queue.Add(note(6, 2));
    queue.Add(note(5, 3));
    queue.Flush(100);  // offsets never go negative
    const std::vector<std::pair<int, int>> clamped = {{0, 3}, {0, 1}, {0, 2}};
    EXPECT_EQ(drain(queue), clamped);
}

TEST(IMidiQueue, ResizeKeepsEveryQueuedMessageInOrder)
{
    IMidiQueue queue;
    EXPECT_EQ(queue.GetSize(), 512);
    // The number is kept within 7 bits; the offset alone identifies the message here.
    for (int i = 0; i < 300; ++i) queue.Add(note(i, i % 128));
    // Moves the front away from the start of the storage, so that the resizes below have to find
    // the first live message and not the first slot.
    for (int i = 0; i < 100; ++i) queue.Remove();  // consumed at the front
    // Requests are rounded up to a multiple of 512, with 512 as the least: 100 gives 512 and 513
    // gives 1024.
    EXPECT_EQ(queue.Resize(100), 512);
    EXPECT_EQ(queue.Resize(513), 1024);
    EXPECT_EQ(queue.Resize(4096), 4096);
    EXPECT_EQ(queue.ToDo(), 200);
    EXPECT_EQ(queue.Resize(1), 512);
    ASSERT_EQ(queue.ToDo(), 200);
    for (int i = 100; i < 300; ++i) {
        ASSERT_EQ(queue.Peek().mOffset, i);
        queue.Remove();
    }

    // Shrinking below the queued count keeps them all.
    IMidiQueue full(2048);
    for (int i = 0; i < 1500; ++i) full.Add(note(i, 0));
    // The 1500 queued messages outweigh the request for 64, and 1500 rounded up is 3 * 512 = 1536.
    EXPECT_EQ(full.Resize(64), 1536);
    EXPECT_EQ(full.ToDo(), 1500);
    EXPECT_EQ(full.Peek().mOffset, 0);
}

TEST(IMidiQueue, FullQueueDropsTheNewestAndCountsIt)
{
    IMidiQueue queue(512);
    for (int i = 0; i < 512; ++i) ASSERT_TRUE(queue.Add(note(i, 1)));
    // Newest means latest to arrive, not latest in time: offset 0 would sort near the front and is
    // refused just like offset 1000.
    EXPECT_FALSE(queue.Add(note(0, 2)));
    EXPECT_FALSE(queue.Add(note(1000, 3)));
    EXPECT_EQ(queue.Dropped(), 2);
    EXPECT_EQ(queue.ToDo(), 512);
    EXPECT_EQ(queue.GetSize(), 512);
    EXPECT_EQ(queue.Peek().mData1, 1);

    // Room freed at the front is reused without growing.
    queue.Remove();
    // One removal makes room for exactly one message. The front is now offset 1, since offset 0
    // was the one removed.
    EXPECT_TRUE(queue.Add(note(2000, 4)));
    EXPECT_EQ(queue.GetSize(), 512);
    EXPECT_EQ(queue.Peek().mOffset, 1);
    queue.ResetDropped();
    EXPECT_EQ(queue.Dropped(), 0);

    // With no capacity every message is refused until a Resize provides some.
    IMidiQueue none(0);
    EXPECT_FALSE(none.Add(note(0, 1)));
    EXPECT_EQ(none.Resize(10), 512);
    EXPECT_TRUE(none.Add(note(0, 1)));
}

TEST(IMidiMsg, KindsAndFields)
{
    struct Case {
        uint8_t status;
        IMidiMsg::EStatusMsg kind;
    };
    // The upper four bits choose the kind and the lower four are the channel, so 0x9F is still a
    // note-on. System messages from 0xF0 up and bytes below 0x80 have no kind.
    const Case cases[] = {
        {0x80, IMidiMsg::kNoteOff},       {0x9F, IMidiMsg::kNoteOn},        {0xA3, IMidiMsg::kPolyAftertouch},
        {0xB0, IMidiMsg::kControlChange}, {0xC1, IMidiMsg::kProgramChange}, {0xD2, IMidiMsg::kChannelAftertouch},
        {0xEF, IMidiMsg::kPitchWheel},    {0xF0, IMidiMsg::kNone},          {0xF8, IMidiMsg::kNone},
        {0x40, IMidiMsg::kNone},
    };
    for (const Case& c : cases) EXPECT_EQ(IMidiMsg(0, c.status, 1, 2).StatusMsg(), c.kind) << std::hex << int(c.status);

    EXPECT_EQ(sizeof(IMidiMsg), 8u);
    // Status 0x93 is a note-on with channel 3, counted from 0. Asking it for a controller number
    // gives -1 because it is another kind of message.
    const IMidiMsg on(7, 0x93, 60, 100);
    EXPECT_EQ(on.Channel(), 3);
    EXPECT_EQ(on.NoteNumber(), 60);
    EXPECT_EQ(on.Velocity(), 100);
    EXPECT_EQ(on.ControlChangeIdx(), -1);
    const IMidiMsg cc(0, 0xB0, 1, 127);
    EXPECT_EQ(cc.ControlChangeIdx(), 1);
    EXPECT_DOUBLE_EQ(cc.ControlChange(1), 1.0);
    // The caller names the controller it wants; a message for a different one answers -1, which
    // lies outside the valid range of 0 to 1.
    EXPECT_DOUBLE_EQ(cc.ControlChange(2), -1.0);

    // The low 7 bits come first, so 0, 64 means 64 * 128 = 8192, the centre. The scale is (raw -
    // 8192) / 8192, which reaches -1 exactly but stops just short of 1 at 16383.
    EXPECT_DOUBLE_EQ(IMidiMsg(0, 0xE0, 0, 64).PitchWheel(), 0.0);
    EXPECT_DOUBLE_EQ(IMidiMsg(0, 0xE0, 127, 127).PitchWheel(), 8191.0 / 8192.0);
    EXPECT_DOUBLE_EQ(IMidiMsg(0, 0xE0, 0, 0).PitchWheel(), -1.0);
}

TEST(IMidiMsg, MakersRoundNormalisedValues)
{
    IMidiMsg m;
    struct Case {
        double value;
        int expected;
    };
    // Values are multiplied by 127 and rounded, then held to 0 and 127: 0.5 gives 63.5 and so 64,
    // 0.0039 gives 0.495 and so 0, and 0.004 gives 0.508 and so 1.
    for (const Case& c : {Case{0.5, 64}, Case{0.499, 63}, Case{1.0, 127}, Case{1.7, 127}, Case{-0.2, 0},
                          Case{0.0039, 0}, Case{0.004, 1}}) {
        m.MakeControlChangeMsg(7, c.value, 0, 12);
        EXPECT_EQ(m.mData2, c.expected) << c.value;
        EXPECT_EQ(m.mOffset, 12);
        EXPECT_EQ(m.mStatus, 0xB0);
    }
    m.MakeControlChangeMsg(7, 0.5, 17);
    EXPECT_EQ(m.Channel(), 1);  // channel masked to 0..15

    m.MakePitchWheelMsg(0.0);
    EXPECT_EQ(m.PitchWheelRaw(), 8192);
    // The formula would give 8192 + 8192 = 16384, one more than 14 bits can hold, so it is held to
    // 16383.
    m.MakePitchWheelMsg(1.0);
    EXPECT_EQ(m.PitchWheelRaw(), 16383);
    m.MakePitchWheelMsg(-1.0);
    EXPECT_EQ(m.PitchWheelRaw(), 0);
    // The normalised form spreads 0 to 1 over 0 to 16383, so its middle falls between two steps,
    // unlike the signed form's.
    m.MakePitchWheelMsgNormalized(0.5);
    EXPECT_EQ(m.PitchWheelRaw(), 8192);  // 8191.5 rounds away from zero
    m.MakePitchWheelMsgNormalized(1.0);
    EXPECT_EQ(m.PitchWheelRaw(), 16383);

    // The note is clamped, not masked: 200 becomes 127, where masking to 7 bits would give 72. The
    // channel 2 ends up in the status byte.
    m.MakeNoteOffMsg(200, 3, 2);
    EXPECT_EQ(m.mStatus, 0x82);
    EXPECT_EQ(m.NoteNumber(), 127);
    m.MakeChannelATMsg(0.5);
    EXPECT_EQ(m.StatusMsg(), IMidiMsg::kChannelAftertouch);
    EXPECT_EQ(m.ChannelAfterTouch(), 64);
    m.MakeProgramChange(5);
    EXPECT_EQ(m.Program(), 5);
}
