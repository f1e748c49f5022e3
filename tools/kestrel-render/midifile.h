#pragma once
// Standard MIDI File reading (formats 0 and 1, metrical time): every channel message of every
// track, placed on the sample grid of a rate through the file's tempo map. A damaged file is
// refused with the problem and the byte offset where it was found; nothing is half read.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kestrelrender {
// One channel message at an absolute sample position.
struct MidiEvent {
    int64_t frame = 0;
    uint8_t status = 0;
    uint8_t data1 = 0;
    uint8_t data2 = 0;
};

// Where the file's tempo changes, for the process context.
struct TempoPoint {
    int64_t frame = 0;
    double bpm = 120.0;
    double ppq = 0.0;  // quarter notes from the start at this point
};

struct MidiFile {
    std::vector<MidiEvent> events;  // in time order, ties kept in file order
    std::vector<TempoPoint> tempo;  // at least one point, the first at frame 0
    int64_t lengthFrames = 0;       // end of the longest track
    int skippedProgramChanges = 0;  // VST 3 has no way to deliver them
};

// Files and lengths beyond these are refused.
constexpr size_t kMaxMidiFileBytes = 64u << 20;
constexpr double kMaxMidiSeconds = 3600.0;

// Reads the file's bytes; the error names the problem and, for damage, its byte offset.
std::optional<MidiFile> parseMidiFile(const uint8_t* data, size_t size, double rate, std::string* error = nullptr);

// Reads a Standard MIDI File from disk (a regular file only) and places its channel messages on
// the sample grid of rate.
std::optional<MidiFile> readMidiFile(const std::string& path, double rate, std::string* error = nullptr);
}  // namespace kestrelrender
