/*
 * Writes a state to a byte chunk and reads it back in one fixed order: magic, program, name, sound
 * values, chord, sequence, then a trailer with version and legacy flag. The fields carry no tags,
 * so writer and reader must agree on order and widths. Reading goes through one cursor that stays
 * failed once a field does not fit; sections already read are kept in the result, later ones stay
 * unread. A final check compares that result with the chunk's size.
 */
#include "statechunk.h"

#include <cmath>
#include <cstring>

const char* const versionMagic = "Kestrel_2.4.2";

bool isNewVersion_2_4_2(const IByteChunk& chunk, int pos)
{
    return IByteChunk::Fits(pos, kVersionMagicLength, chunk.Size()) &&
           std::memcmp(chunk.GetData() + pos, versionMagic, kVersionMagicLength) == 0;
}

bool writeStateChunk(IByteChunk& chunk, const StateContent& content)
{
    bool ok = chunk.PutBytes(versionMagic, kVersionMagicLength) > 0;
    // Put stands left of `&& ok`, so later fields are still attempted after a failure and the
    // result remembers it.
    ok = chunk.Put(&content.program) > 0 && ok;
    ok = chunk.PutStr(content.name.c_str()) > 0 && ok;
    for (const double& value : content.values) ok = chunk.Put(&value) > 0 && ok;
    const int32_t chordCount = static_cast<int32_t>(content.chord.size());
    ok = chunk.Put(&chordCount) > 0 && ok;
    for (int interval : content.chord) {
        const int32_t entry = interval;
        ok = chunk.Put(&entry) > 0 && ok;
    }
    const int32_t stepCount = static_cast<int32_t>(content.sequence.size());
    ok = chunk.Put(&stepCount) > 0 && ok;
    for (const SeqStep& step : content.sequence) {
        const uint8_t tie = step.tie ? 1 : 0;
        const int32_t noteCount = static_cast<int32_t>(step.notes.size());
        ok = chunk.Put(&tie) > 0 && ok;
        ok = chunk.Put(&noteCount) > 0 && ok;
        for (const SeqNote& note : step.notes) {
            ok = chunk.Put(&note.note) > 0 && ok;
            ok = chunk.Put(&note.velocity) > 0 && ok;
        }
    }
    // Four bytes of version and one of flag; the reader only tests that this length is positive.
    const int32_t trailerLength = 5;
    const int32_t version = kStateVersion;
    const uint8_t legacy = content.legacy ? 1 : 0;
    ok = chunk.Put(&trailerLength) > 0 && ok;
    ok = chunk.Put(&version) > 0 && ok;
    ok = chunk.Put(&legacy) > 0 && ok;
    return ok;
}

namespace {

// A reading position that, once a value did not fit, stays failed.
struct Cursor {
    const IByteChunk& chunk;
    int pos;

    bool ok() const { return pos >= 0; }

    template <class T>
    bool get(T& value)
    {
        if (pos < 0) return false;
        pos = chunk.Get(&value, pos);
        return pos >= 0;
    }

    // The count is 64-bit so that a size computed from a 32-bit count cannot overflow before it is
    // compared with the chunk.
    bool skip(int64_t bytes)
    {
        if (pos < 0) return false;
        if (!IByteChunk::Fits(pos, bytes, chunk.Size())) {
            pos = -1;
            return false;
        }
        pos += static_cast<int>(bytes);
        return true;
    }
};

}  // namespace

// Without the magic, the values are taken to begin at startPos itself. With skipSound, values and
// chord are passed over unstored, but the sequence is still read.
StateRead readStateChunk(const IByteChunk& chunk, int startPos, bool skipSound)
{
    StateRead read;
    Cursor at{chunk, startPos};

    read.hasMagic = isNewVersion_2_4_2(chunk, startPos);
    if (read.hasMagic) {
        at.pos += kVersionMagicLength;
        read.programRead = at.get(read.program);
        int32_t nameLength = 0;
        if (at.get(nameLength) && IByteChunk::Fits(at.pos, nameLength, chunk.Size())) {
            read.name.assign(reinterpret_cast<const char*>(chunk.GetData()) + at.pos, static_cast<size_t>(nameLength));
            read.nameRead = true;
            at.pos += nameLength;
        } else {
            at.pos = -1;  // negative or past the end
        }
    }

    if (skipSound) {
        // valuesRead reports the full count although read.values is left untouched.
        if (at.skip(int64_t{8} * kStateValueCount)) read.valuesRead = kStateValueCount;
    } else {
        for (double& value : read.values) {
            double v = 0;
            if (!at.get(v)) break;
            // An infinity or NaN fails the cursor, so nothing after it is read; the values before
            // it remain counted.
            if (!std::isfinite(v)) {
                at.pos = -1;
                break;
            }
            value = v;
            ++read.valuesRead;
        }
    }

    int32_t chordCount = 0;
    if (at.get(chordCount)) {
        if (skipSound) {
            if (chordCount <= 0 || at.skip(int64_t{4} * chordCount)) read.chordComplete = true;
        } else {
            int32_t k = 0;
            bool complete = true;
            // A count of 130 stores 128 entries and skips 4 * 2 = 8 bytes; zero or less gives a
            // complete, empty chord.
            for (; k < chordCount && k < kMostNotes; ++k) {
                int32_t entry = 0;
                complete = at.get(entry);
                if (!complete) break;
                read.chord.push_back(entry);
            }
            // Entries beyond the bound are read over, so that the sequence after them is found.
            read.chordComplete = complete && (k >= chordCount || at.skip(int64_t{4} * (chordCount - k)));
        }
    }

    int32_t stepCount = 0;
    if (read.chordComplete && at.get(stepCount)) {
        int32_t s = 0;
        // The step count needs no bound: each step takes at least 5 bytes, so an excessive claim
        // stops at the chunk's end.
        for (; s < stepCount; ++s) {
            uint8_t tie = 0;
            if (!at.get(tie)) break;
            // Appended before its notes are read, so input that breaks off leaves a partial step
            // last, with sequenceComplete false.
            SeqStep& step = read.sequence.emplace_back();
            step.tie = tie != 0;
            int32_t noteCount = 0;
            if (!at.get(noteCount)) break;
            int32_t k = 0;
            bool complete = true;
            for (; k < noteCount && k < kMostNotes; ++k) {
                SeqNote note{};
                complete = at.get(note.note) && at.get(note.velocity);
                if (!complete) break;
                step.notes.push_back(note);
            }
            if (!complete || (k < noteCount && !at.skip(int64_t{8} * (noteCount - k)))) break;
        }
        read.sequenceComplete = s >= stepCount;
    }
    // Kept before the trailer is tried, because a failed read there overwrites the position with
    // -1.
    if (read.sequenceComplete && at.ok()) read.sequenceEnd = at.pos;

    int32_t trailerLength = 0;
    if (!read.sequenceComplete || !at.get(trailerLength)) {
        read.trailer = StateRead::Trailer::NotRead;
    } else if (trailerLength <= 0) {
        read.trailer = StateRead::Trailer::NonPositive;
    } else if (!at.get(read.version)) {
        read.trailer = StateRead::Trailer::VersionMissing;
    } else if (!at.get(read.flag)) {
        read.trailer = StateRead::Trailer::FlagMissing;
        read.flag = 0;
    } else {
        read.trailer = StateRead::Trailer::Complete;
    }
    read.end = at.pos;
    return read;
}

// Also accepts a chunk that stops right after the sequence, without a trailer. If the sequence
// ends at 498 of 500 bytes, the two left cannot hold a trailer length and the answer is false.
bool stateFillsInput(const StateRead& read, const IByteChunk& chunk)
{
    if (read.end >= 0) return true;
    return read.sequenceEnd >= 0 && read.sequenceEnd == chunk.Size() && read.trailer == StateRead::Trailer::NotRead;
}
