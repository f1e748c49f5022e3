/*
 * Turns the bytes of a Standard MIDI File into channel events placed on sample frames, with tempo
 * points and a total length. parse() checks the header and walks the chunks; a TrackReader for
 * each track appends to one shared Tracks; place() then sorts the merged lists and converts ticks
 * to frames through TempoMap. The tempo list has to be sorted before a TempoMap uses it. Damage
 * may be thrown at any depth and is caught in parseMidiFile(), so a refused file gives a text and
 * no partial result.
 */
#include "midifile.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>

#include "inputfile.h"

namespace kestrelrender {
namespace {
// A refusal: what is wrong and the byte where it was found.
struct Damage {
    // refuse() adds the offset to the text; findings that belong to no single byte are thrown
    // without one.
    std::string text;
};

std::string hex(unsigned byte)
{
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", byte & 0xFFu);
    return text;
}

// Being noreturn, it lets functions with a result, such as quantity(), end in a refusal without a
// return statement.
[[noreturn]] void refuse(const std::string& what, size_t offset)
{
    throw Damage{what + " at byte " + std::to_string(offset)};
}

uint32_t be32(const uint8_t* p)
{
    // Widened before the shift, because a byte of 0x80 or more moved up by 24 bits would not fit
    // an int.
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 |
           p[3];
}

uint16_t be16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] << 8 | p[1]);
}

struct TimedEvent {
    // Counted from the start of the file, not from the previous event. A single delta can reach
    // 268435455, so sums need more than 32 bits.
    uint64_t tick = 0;
    uint8_t status = 0, data1 = 0, data2 = 0;
};

struct TempoChange {
    uint64_t tick = 0;
    uint32_t microsPerQuarter = 500000;
};

// The events of all tracks, as read.
struct Tracks {
    // Filled track after track, so it is not in time order until place() has sorted it.
    std::vector<TimedEvent> events;
    std::vector<TempoChange> tempo;
    uint64_t endTick = 0;  // end of the longest track
    int programChanges = 0;
};

// Reads one track chunk. Positions are offsets into the whole file, so the messages name bytes the
// user can look up. mPos does not pass mEnd: the bytes left are checked before each step, which
// also keeps mEnd - mPos from wrapping.
class TrackReader {
public:
    TrackReader(const uint8_t* data, size_t begin, size_t end, int track, Tracks& out)
        : mData(data)
        , mPos(begin)
        , mEnd(end)
        , mTrack(track)
        , mOut(out)
    {
    }

    void read()
    {
        uint64_t tick = 0;
        // Zero stands for no running status; a real one has its high bit set.
        uint8_t running = 0;
        while (mPos < mEnd) {
            tick += quantity("delta time");
            if (mPos >= mEnd) fail("track ends after a delta time with no event", mPos);
            const size_t eventStart = mPos;
            const uint8_t first = mData[mPos];
            if (first == 0xFF) {
                if (mEnd - mPos < 2) fail("meta event cut short", eventStart);
                const uint8_t type = mData[mPos + 1];
                mPos += 2;
                const uint32_t length = payload("meta event", eventStart);
                // The tick already includes the delta before this event, so silence written ahead
                // of the End-of-Track counts towards the length.
                if (type == 0x2F) {
                    mPos += length;
                    break;  // what follows an End-of-Track inside the chunk is padding
                }
                // Must come before mPos moves on, since tempo() reads its bytes at mPos.
                if (type == 0x51) tempo(tick, length, eventStart);
                mPos += length;
                running = 0;  // running status does not survive a meta event
            } else if (first == 0xF0 || first == 0xF7) {
                ++mPos;
                // payload() itself moves mPos past the length bytes. The right side of a compound
                // assignment is evaluated first since C++17, so the length is added to the moved
                // position.
                mPos += payload("SysEx event", eventStart);
                running = 0;
            } else if (first > 0xF0) {
                fail("system message " + hex(first) + " has no place in a file", eventStart);
            } else {
                uint8_t status = running;
                // With the high bit clear, this byte is already the first data byte and is not
                // consumed here. After 90 3C 64, the bytes 00 40 64 are a delta of 0 and another
                // 0x90 event with data 40 64.
                if (first & 0x80) {
                    status = running = first;
                    ++mPos;
                } else if (!running) {
                    fail("data byte " + hex(first) + " with no running status", eventStart);
                }
                const int kind = status & 0xF0;
                // Program change and channel pressure carry one data byte, the other channel
                // messages two.
                const size_t dataBytes = (kind == 0xC0 || kind == 0xD0) ? 1 : 2;
                if (mEnd - mPos < dataBytes) fail("channel message cut short", eventStart);
                TimedEvent e;
                e.tick = tick;
                e.status = status;
                e.data1 = dataByte(mPos);
                e.data2 = dataBytes > 1 ? dataByte(mPos + 1) : 0;
                mPos += dataBytes;
                // Program changes are counted for the caller to report and never reach the event
                // list.
                if (kind == 0xC0)
                    ++mOut.programChanges;
                else
                    mOut.events.push_back(e);
            }
        }
        // Without an End-of-Track the track ends with its chunk, at its last event.
        mOut.endTick = std::max(mOut.endTick, tick);
    }

private:
    [[noreturn]] void fail(const std::string& what, size_t offset) const
    {
        refuse("track " + std::to_string(mTrack) + ": " + what, offset);
    }

    // A variable-length quantity: at most four bytes of seven bits.
    uint32_t quantity(const char* what)
    {
        const size_t start = mPos;
        uint32_t value = 0;
        for (int n = 0; n < 4; ++n) {
            if (mPos >= mEnd) fail(std::string(what) + " cut short", start);
            const uint8_t b = mData[mPos++];
            // Four groups give at most 28 bits, so the shift cannot overflow. The bytes 81 00 give
            // 1 * 128 + 0 = 128.
            value = value << 7 | (b & 0x7Fu);
            if (!(b & 0x80)) return value;
        }
        fail(std::string(what) + " longer than four bytes", start);
    }

    // The length of a meta or SysEx event's data, which must lie inside the track.
    uint32_t payload(const char* what, size_t eventStart)
    {
        const uint32_t length = quantity("event length");
        // Compared with the bytes left rather than added to mPos, so a large length cannot wrap
        // around.
        if (length > mEnd - mPos)
            fail(std::string(what) + " of " + std::to_string(length) + " bytes runs past the end of the track",
                 eventStart);
        return length;
    }

    uint8_t dataByte(size_t at) const
    {
        if (mData[at] & 0x80) fail("status byte " + hex(mData[at]) + " where a data byte belongs", at);
        return mData[at];
    }

    // Expects mPos at the event's data, whose length payload() has already checked against the
    // track.
    void tempo(uint64_t tick, uint32_t length, size_t eventStart)
    {
        if (length != 3) fail("tempo event of " + std::to_string(length) + " bytes (3 expected)", eventStart);
        const uint32_t micros = static_cast<uint32_t>(mData[mPos]) << 16 | mData[mPos + 1] << 8 | mData[mPos + 2];
        // A zero would later be a divisor when place() works out the beats per minute.
        if (micros == 0) fail("tempo of 0 microseconds per quarter note", eventStart);
        mOut.tempo.push_back({tick, micros});
    }

    const uint8_t* mData;
    size_t mPos;
    const size_t mEnd;
    const int mTrack;
    Tracks& mOut;
};

// Seconds from the start at a tick, for ticks asked in ascending order.
class TempoMap {
public:
    TempoMap(const std::vector<TempoChange>& changes, uint16_t ticksPerQuarter)
        : mChanges(changes)
        , mTicksPerQuarter(ticksPerQuarter)
    {
    }

    // Adds up the finished tempo segments and measures the last one to the tick. At 480 ticks per
    // quarter, with 500000 microseconds until tick 960 and 1000000 after it, tick 1440 is 1.0 +
    // 1.0 = 2.0 s. The cursor only moves forward, and a tick before mStartTick would wrap the
    // unsigned difference.
    double seconds(uint64_t tick)
    {
        while (mNext < mChanges.size() && mChanges[mNext].tick <= tick) {
            mStartSeconds += span(mChanges[mNext].tick - mStartTick);
            mStartTick = mChanges[mNext].tick;
            mMicros = mChanges[mNext].microsPerQuarter;
            ++mNext;
        }
        return mStartSeconds + span(tick - mStartTick);
    }

private:
    double span(uint64_t ticks) const { return static_cast<double>(ticks) * mMicros / (1e6 * mTicksPerQuarter); }

    // Held by reference, so the sorted list must outlive the map and stay unchanged.
    const std::vector<TempoChange>& mChanges;
    const uint16_t mTicksPerQuarter;
    size_t mNext = 0;
    uint64_t mStartTick = 0;
    double mStartSeconds = 0.0;
    uint32_t mMicros = 500000;
};

MidiFile place(Tracks& tracks, uint16_t ticksPerQuarter, double rate)
{
    // Ties keep file order: tracks were read one after the other.
    std::stable_sort(tracks.tempo.begin(), tracks.tempo.end(),
                     [](const TempoChange& a, const TempoChange& b) { return a.tick < b.tick; });
    std::stable_sort(tracks.events.begin(), tracks.events.end(),
                     [](const TimedEvent& a, const TimedEvent& b) { return a.tick < b.tick; });

    // Uses a map of its own, because asking for the end moves the cursor past the tempo changes.
    // The limit is checked before seconds are turned into frames.
    const double length = TempoMap(tracks.tempo, ticksPerQuarter).seconds(tracks.endTick);
    if (length > kMaxMidiSeconds) {
        char text[160];
        std::snprintf(text, sizeof text, "the file lasts %.0f s, more than the limit of %.0f s", length,
                      kMaxMidiSeconds);
        throw Damage{text};
    }
    const auto toFrame = [rate](double seconds) { return static_cast<int64_t>(std::llround(seconds * rate)); };

    MidiFile file;
    file.skippedProgramChanges = tracks.programChanges;
    TempoMap tempoTimes(tracks.tempo, ticksPerQuarter);
    for (const TempoChange& t : tracks.tempo) {
        TempoPoint p;
        p.frame = toFrame(tempoTimes.seconds(t.tick));
        p.bpm = 60e6 / t.microsPerQuarter;
        p.ppq = static_cast<double>(t.tick) / ticksPerQuarter;
        // Changes that round to the same frame collapse into one point, and the last of them wins.
        if (!file.tempo.empty() && file.tempo.back().frame == p.frame)
            file.tempo.back() = p;
        else
            file.tempo.push_back(p);
    }
    // A file with no tempo event, or whose first one comes after frame 0, gets a default point in
    // front.
    if (file.tempo.empty() || file.tempo.front().frame != 0) file.tempo.insert(file.tempo.begin(), TempoPoint{});

    file.events.reserve(tracks.events.size());
    // A fresh map again, since the one above has already run through the tempo list.
    TempoMap eventTimes(tracks.tempo, ticksPerQuarter);
    for (const TimedEvent& e : tracks.events)
        file.events.push_back({toFrame(eventTimes.seconds(e.tick)), e.status, e.data1, e.data2});
    file.lengthFrames = toFrame(length);
    return file;
}

MidiFile parse(const uint8_t* data, size_t size, double rate)
{
    // 14 bytes are the chunk's name and length plus the 6 header bytes read below; having them
    // also keeps size - 8 from wrapping.
    if (size < 14 || std::string(reinterpret_cast<const char*>(data), 4) != "MThd")
        throw Damage{"not a Standard MIDI File (no MThd header)"};
    const uint32_t headerLength = be32(data + 4);
    if (headerLength < 6) refuse("header of " + std::to_string(headerLength) + " bytes (6 expected)", 4);
    if (headerLength > size - 8) refuse("header runs past the end of the file", 4);
    const uint16_t format = be16(data + 8), declaredTracks = be16(data + 10), division = be16(data + 12);
    if (format == 2) refuse("format 2 (independent sequences) cannot be played", 8);
    if (format > 2) refuse("unknown format " + std::to_string(format), 8);
    // The top bit marks SMPTE time. Once it and zero are ruled out, the value is ticks per quarter
    // and can be divided by.
    if (division & 0x8000) refuse("SMPTE time division is not supported", 12);
    if (division == 0) refuse("time division of 0 ticks per quarter note", 12);

    Tracks tracks;
    int trackCount = 0;
    // Follows the declared header length, so a header longer than 6 bytes is stepped over whole.
    size_t pos = 8 + static_cast<size_t>(headerLength);
    while (pos < size) {
        if (size - pos < 8) {
            if (trackCount >= declaredTracks) break;  // stray bytes after the last track
            refuse("chunk header cut short", pos);
        }
        const uint32_t length = be32(data + pos + 4);
        if (length > size - pos - 8)
            refuse("chunk of " + std::to_string(length) + " bytes runs past the end of the file", pos);
        if (std::string(reinterpret_cast<const char*>(data + pos), 4) == "MTrk")
            TrackReader(data, pos + 8, pos + 8 + length, ++trackCount, tracks).read();
        pos += 8 + static_cast<size_t>(length);  // chunks of other kinds are skipped
    }
    // Fewer tracks than declared are refused, while extra ones are read like the rest.
    if (trackCount < declaredTracks)
        refuse("the header declares " + std::to_string(declaredTracks) + " tracks, the file holds " +
                   std::to_string(trackCount),
               size);
    // Reached only when the header declares 0 tracks and none was found.
    if (trackCount == 0) throw Damage{"the file holds no track"};
    return place(tracks, division, rate);
}
}  // namespace

std::optional<MidiFile> parseMidiFile(const uint8_t* data, size_t size, double rate, std::string* error)
{
    try {
        return parse(data, size, rate);
    } catch (const Damage& damage) {
        if (error) *error = damage.text;
    } catch (const std::bad_alloc&) {
        if (error) *error = "out of memory";
    }
    return std::nullopt;
}

std::optional<MidiFile> readMidiFile(const std::string& path, double rate, std::string* error)
{
    const auto bytes = readFile(path, kMaxMidiFileBytes, error);
    if (!bytes) return std::nullopt;
    // Collected apart from the caller's string so that the path can be put in front; readFile()
    // already names the path in its own messages.
    std::string why;
    auto file = parseMidiFile(bytes->data(), bytes->size(), rate, &why);
    if (!file && error) *error = path + ": " + why;
    return file;
}
}  // namespace kestrelrender
