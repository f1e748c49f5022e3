#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "IPlugStructs.h"
#include "sequence.h"

// The byte layout of one program as the host's state, a program slot, the clipboard and
// the program and bank files carry it. Pure data work: nothing here touches an instance,
// so the bank generator and the fuzz target use it as it is.

extern const char* const versionMagic;  // "Kestrel_2.4.2", written without length or terminator
constexpr int kVersionMagicLength = 13;
constexpr int kStateValueCount = 80;
constexpr int kStateVersion = 2403;
// Versions up to this one kept "Brightness" and "Legacy Mode" in the one trailer byte.
constexpr int kSharedTrailerByteVersion = 1900;
// The name buffer of the reader holds 63 characters and the terminator.
constexpr int kStateNameLength = 63;

// Whether the 13 bytes at pos are the magic.
bool isNewVersion_2_4_2(const IByteChunk& chunk, int pos);

// What the writer puts into one chunk.
struct StateContent {
    int32_t program = 0;
    std::string name;
    double values[kStateValueCount] = {};
    std::vector<int> chord;
    std::vector<SeqStep> sequence;
    bool legacy = false;
};

// Appends one chunk; false when an append failed.
bool writeStateChunk(IByteChunk& chunk, const StateContent& content);

// Everything one pass of the reader found, value by value. Reading stops at the first
// value that does not fit (or a non-finite double where a sound value is read); what was
// read completely up to there is kept, and end is -1.
struct StateRead {
    enum class Trailer {
        NotRead,      // L missing (or the reading had already stopped)
        NonPositive,  // L of 0 or less: the earlier layout without version and flag
        VersionMissing,
        FlagMissing,  // V read, b not
        Complete
    };

    bool hasMagic = false;
    bool programRead = false;
    int32_t program = 0;
    bool nameRead = false;
    std::string name;    // every stored byte; the reader's callers cut it
    int valuesRead = 0;  // values read completely, in index order
    double values[kStateValueCount] = {};
    // The entries read completely, at most kMostNotes of them: the reader skips the others.
    std::vector<int> chord;
    bool chordComplete = false;
    // The steps begun, each with the notes read completely, at most kMostNotes of them.
    std::vector<SeqStep> sequence;
    bool sequenceComplete = false;
    Trailer trailer = Trailer::NotRead;
    int32_t version = 0;
    uint8_t flag = 0;
    // Position after the chunk, -1 when some read failed.
    int end = -1;
    // Position right after the sequence, -1 when the reading stopped before it.
    int sequenceEnd = -1;
};

// Reads one chunk from startPos. skipSound moves past the 80 values without looking at
// them (so non-finite values there do not matter); skipSequence changes nothing in what is
// reported, since the steps must be walked either way.
StateRead readStateChunk(const IByteChunk& chunk, int startPos, bool skipSound);

// Whether a chunk that fills the input from startPos to its end is usable: read whole, or
// complete up to the sequence and ending right there (the earlier layout without trailer).
bool stateFillsInput(const StateRead& read, const IByteChunk& chunk);
