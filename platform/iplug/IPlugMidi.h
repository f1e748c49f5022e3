#pragma once
// IMidiMsg: one short MIDI message with its sample offset within the block.
// IMidiQueueBase: messages ordered by offset, with room reserved ahead so that the
// audio thread never allocates.

#include <cmath>
#include <cstdint>
#include <memory>
#include <new>

struct IMidiMsg {
    // The message kind: the high nibble of a channel status byte.
    enum EStatusMsg {
        kNone = 0,
        kNoteOff = 8,
        kNoteOn = 9,
        kPolyAftertouch = 10,
        kControlChange = 11,
        kProgramChange = 12,
        kChannelAftertouch = 13,
        kPitchWheel = 14
    };

    enum EControlChangeMsg {
        kModWheel = 1,
        kBreathController = 2,
        kChannelVolume = 7,
        kPan = 10,
        kExpressionController = 11,
        kSustainOnOff = 64,
        kAllSoundOff = 120,
        kResetAllControllers = 121,
        kLocalControl = 122,
        kAllNotesOff = 123,
        kOmniOff = 124,
        kOmniOn = 125,
        kMonoMode = 126,
        kPolyMode = 127
    };

    int mOffset = 0;
    uint8_t mStatus = 0;
    uint8_t mData1 = 0;
    uint8_t mData2 = 0;

    IMidiMsg() = default;
    IMidiMsg(int offset, uint8_t status, uint8_t data1, uint8_t data2)
        : mOffset(offset)
        , mStatus(status)
        , mData1(data1)
        , mData2(data2)
    {
    }

    void Set(int offset, uint8_t status, uint8_t data1, uint8_t data2)
    {
        mOffset = offset;
        mStatus = status;
        mData1 = data1;
        mData2 = data2;
    }
    void Clear() { Set(0, 0, 0, 0); }

    // kNone for system messages (0xF0-0xFF) and for data bytes in the status slot.
    EStatusMsg StatusMsg() const
    {
        const unsigned kind = mStatus >> 4;
        return (kind >= kNoteOff && kind <= kPitchWheel) ? static_cast<EStatusMsg>(kind) : kNone;
    }
    // 0..15.
    int Channel() const { return mStatus & 0x0F; }

    // -1 for messages of another kind.
    int NoteNumber() const
    {
        const EStatusMsg s = StatusMsg();
        return (s == kNoteOn || s == kNoteOff || s == kPolyAftertouch) ? mData1 : -1;
    }
    // 0 for messages other than note on and note off.
    int Velocity() const
    {
        const EStatusMsg s = StatusMsg();
        return (s == kNoteOn || s == kNoteOff) ? mData2 : 0;
    }
    int PolyAfterTouch() const { return StatusMsg() == kPolyAftertouch ? mData2 : 0; }
    int ChannelAfterTouch() const { return StatusMsg() == kChannelAftertouch ? mData1 : 0; }
    int Program() const { return StatusMsg() == kProgramChange ? mData1 : -1; }
    // The controller number, or -1 for messages of another kind.
    int ControlChangeIdx() const { return StatusMsg() == kControlChange ? mData1 : -1; }
    // The controller value as 0..1 (value / 127); -1 for messages of another kind.
    double ControlChange(int idx) const
    {
        return (StatusMsg() == kControlChange && mData1 == idx) ? mData2 / 127.0 : -1.0;
    }
    // 14-bit bend value 0..16383 (8192 the centre); -1 for messages of another kind.
    int PitchWheelRaw() const { return StatusMsg() == kPitchWheel ? (mData2 << 7) | mData1 : -1; }
    // -1..1 (8191/8192 at the top); 0 for messages of another kind.
    double PitchWheel() const { return StatusMsg() == kPitchWheel ? (PitchWheelRaw() - 8192) / 8192.0 : 0.0; }

    // Makers. Channels are 0..15 (masked); data values are clamped to 0..127.
    // Normalised values (0..1) are converted by rounding, not truncation.
    void MakeNoteOnMsg(int noteNumber, int velocity, int offset, int channel = 0)
    {
        Set(offset, static_cast<uint8_t>(0x90 | (channel & 0x0F)), clamp7(noteNumber), clamp7(velocity));
    }
    void MakeNoteOffMsg(int noteNumber, int offset, int channel = 0, int velocity = 0)
    {
        Set(offset, static_cast<uint8_t>(0x80 | (channel & 0x0F)), clamp7(noteNumber), clamp7(velocity));
    }
    void MakeControlChangeMsg(int idx, double normalizedValue, int channel = 0, int offset = 0)
    {
        Set(offset, static_cast<uint8_t>(0xB0 | (channel & 0x0F)), clamp7(idx), fromNormalized7(normalizedValue));
    }
    void MakeControlChangeMsgRaw(int idx, int value, int channel = 0, int offset = 0)
    {
        Set(offset, static_cast<uint8_t>(0xB0 | (channel & 0x0F)), clamp7(idx), clamp7(value));
    }
    void MakeProgramChange(int program, int channel = 0, int offset = 0)
    {
        Set(offset, static_cast<uint8_t>(0xC0 | (channel & 0x0F)), clamp7(program), 0);
    }
    void MakeChannelATMsg(double normalizedPressure, int channel = 0, int offset = 0)
    {
        Set(offset, static_cast<uint8_t>(0xD0 | (channel & 0x0F)), fromNormalized7(normalizedPressure), 0);
    }
    void MakePolyATMsg(int noteNumber, double normalizedPressure, int channel = 0, int offset = 0)
    {
        Set(offset, static_cast<uint8_t>(0xA0 | (channel & 0x0F)), clamp7(noteNumber),
            fromNormalized7(normalizedPressure));
    }
    // value -1..1; 0 is the centre (8192).
    void MakePitchWheelMsg(double value, int channel = 0, int offset = 0)
    {
        MakePitchWheelMsgRaw(roundHalfAway(value * 8192.0) + 8192, channel, offset);
    }
    // value0to1 0..1 as a host sends it; 0.5 is the centre.
    void MakePitchWheelMsgNormalized(double value0to1, int channel = 0, int offset = 0)
    {
        MakePitchWheelMsgRaw(roundHalfAway(value0to1 * 16383.0), channel, offset);
    }
    void MakePitchWheelMsgRaw(int value14, int channel = 0, int offset = 0)
    {
        const int v = value14 < 0 ? 0 : value14 > 16383 ? 16383 : value14;
        Set(offset, static_cast<uint8_t>(0xE0 | (channel & 0x0F)), static_cast<uint8_t>(v & 0x7F),
            static_cast<uint8_t>(v >> 7));
    }

private:
    static int roundHalfAway(double v)
    {
        if (!(v == v)) return 0;
        if (v > 1e9) return 1000000000;
        if (v < -1e9) return -1000000000;
        return static_cast<int>(std::round(v));
    }
    static uint8_t clamp7(int v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 127 ? 127 : v); }
    static uint8_t fromNormalized7(double v) { return clamp7(roundHalfAway(v * 127.0)); }
};

// Queue of messages ordered by offset. T needs a public int mOffset and must be trivially
// copyable.
//
// Capacity is reserved by the constructor and by Resize (main thread, while no audio runs);
// Add never allocates. When the queue is full, Add drops the message being added and
// counts it (Dropped()), so the messages already queued, which are due earlier or at the
// same time, all still play.
template <class T>
class IMidiQueueBase {
public:
    static constexpr int kGrowthStep = 512;

    // Room for capacity messages. When that allocation fails the queue has no room and
    // drops every message until a Resize succeeds.
    explicit IMidiQueueBase(int capacity = kGrowthStep) { allocate(capacity); }
    IMidiQueueBase(const IMidiQueueBase&) = delete;
    IMidiQueueBase& operator=(const IMidiQueueBase&) = delete;

    // Inserts in offset order, after every queued message with the same offset.
    // Returns false (and counts the drop) when the queue is full.
    bool Add(const T& msg)
    {
        if (mBack == mCapacity) {
            if (mFront == 0) {
                ++mDropped;
                return false;
            }
            compact();
        }
        int i = mBack;
        while (i > mFront && mBuffer[i - 1].mOffset > msg.mOffset) {
            mBuffer[i] = mBuffer[i - 1];
            --i;
        }
        mBuffer[i] = msg;
        ++mBack;
        return true;
    }

    // The earliest message; only valid while !Empty().
    T& Peek() { return mBuffer[mFront]; }
    const T& Peek() const { return mBuffer[mFront]; }
    // Drops the earliest message; does nothing when empty.
    void Remove()
    {
        if (mFront < mBack) ++mFront;
        if (mFront == mBack) mFront = mBack = 0;
    }

    bool Empty() const { return mFront == mBack; }
    // The number of queued messages.
    int ToDo() const { return mBack - mFront; }
    int GetSize() const { return mCapacity; }
    // Messages refused because the queue was full, since construction or ResetDropped().
    long Dropped() const { return mDropped; }
    void ResetDropped() { mDropped = 0; }
    void Clear() { mFront = mBack = 0; }

    // Re-bases every queued message: nFrames is subtracted from its offset (an offset that
    // would become negative becomes 0, keeping the order).
    void Flush(int nFrames)
    {
        for (int i = mFront; i < mBack; ++i) {
            const int o = mBuffer[i].mOffset - nFrames;
            mBuffer[i].mOffset = o < 0 ? 0 : o;
        }
    }

    // Sets the capacity to blockSize rounded up to a multiple of kGrowthStep messages (at
    // least kGrowthStep), never below the number of queued messages, which all stay queued
    // in order. When the allocation fails the old buffer stays. Returns the capacity.
    // Not safe against a concurrent Add: call it while no audio is processed.
    int Resize(int blockSize)
    {
        compact();
        long wanted = blockSize < 1 ? 1 : blockSize;
        if (wanted < ToDo()) wanted = ToDo();
        wanted = (wanted + kGrowthStep - 1) / kGrowthStep * kGrowthStep;
        if (wanted > (1L << 24)) wanted = (1L << 24) > ToDo() ? (1L << 24) : ToDo();
        if (wanted == mCapacity) return mCapacity;
        std::unique_ptr<T[]> buffer(new (std::nothrow) T[static_cast<size_t>(wanted)]);
        if (!buffer) return mCapacity;
        for (int i = 0; i < ToDo(); ++i) buffer[i] = mBuffer[i];
        mBuffer = std::move(buffer);
        mCapacity = static_cast<int>(wanted);
        return mCapacity;
    }

private:
    void allocate(int capacity)
    {
        if (capacity < 0) capacity = 0;
        mBuffer.reset(capacity ? new (std::nothrow) T[static_cast<size_t>(capacity)] : nullptr);
        mCapacity = mBuffer ? capacity : 0;
    }
    void compact()
    {
        if (mFront == 0) return;
        const int n = mBack - mFront;
        for (int i = 0; i < n; ++i) mBuffer[i] = mBuffer[mFront + i];
        mFront = 0;
        mBack = n;
    }

    std::unique_ptr<T[]> mBuffer;
    int mCapacity = 0;
    int mFront = 0;
    int mBack = 0;
    long mDropped = 0;
};

using IMidiQueue = IMidiQueueBase<IMidiMsg>;
