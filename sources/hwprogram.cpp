/*
 * Converts a hardware program record to and from parameter values, and a sequence area to and from
 * steps. Bytes 0 to 8 of a record hold hand-placed fields, and the rest is one bit stream that
 * both directions walk through the same table, so a change to that table moves import and export
 * together. The sequence decoder pulls bytes one at a time from a source and may stop early, while
 * the encoder fills an area of fixed size. No state is kept between calls.
 */
#include "hwprogram.h"

#include <cmath>

namespace hwprogram {

namespace {

// The envelope stream of bytes 9 to 20: fields back to back, least significant bit first.
constexpr int kStreamStart = 9;
// A field's place is not stored: it starts where the widths before it end. Reordering or resizing
// an entry therefore shifts the fields behind it.
struct StreamField {
    int param;
    int width;
};
// Eighteen fields of 5 bits, one of 4 and one of 2 make 96 bits, which exactly fill the twelve
// bytes from kStreamStart to the end of the record.
constexpr StreamField kStream[] = {
    {Param::DEG1Attack, 5},     {Param::DEG1Decay, 5},   {Param::DEG1BreakPoint, 5}, {Param::DEG1Slope, 5},
    {Param::DEG1Sustain, 5},    {Param::DEG1Release, 5}, {Param::DEG2Attack, 5},     {Param::DEG2Decay, 5},
    {Param::DEG2BreakPoint, 5}, {Param::DEG2Slope, 5},   {Param::DEG2Sustain, 5},    {Param::DEG2Release, 5},
    {Param::DEG3Attack, 5},     {Param::DEG3Decay, 5},   {Param::DEG3BreakPoint, 5}, {Param::DEG3Slope, 5},
    {Param::DEG3Sustain, 5},    {Param::DEG3Release, 5}, {Param::VCFResonance, 4},   {Param::VCFKbdTrack, 2},
};

// Shifts the field down and masks it: bits(0xA0, 5, 3) gives 5.
int bits(uint8_t byte, int first, int count)
{
    return (byte >> first) & ((1 << count) - 1);
}

// Collects the value bit by bit because a field may straddle two bytes. DEG1Decay starts at stream
// bit 5: its low three bits are bits 5 to 7 of byte 9, its high two are bits 0 and 1 of byte 10.
int streamBits(const Record& r, int first, int count)
{
    int value = 0;
    for (int i = 0; i < count; ++i) {
        const int n = first + i;
        value |= ((r[static_cast<size_t>(kStreamStart + n / 8)] >> (n % 8)) & 1) << i;
    }
    return value;
}

// Sets bits but never clears them, so the target bits must be zero beforehand. Value bits above
// the field's width are dropped and cannot reach a neighbour.
void putStreamBits(Record& r, int first, int count, int value)
{
    for (int i = 0; i < count; ++i) {
        const int n = first + i;
        if ((value >> i) & 1) r[static_cast<size_t>(kStreamStart + n / 8)] |= static_cast<uint8_t>(1 << (n % 8));
    }
}

// A value rounded down; far out of any parameter's range (or not a number) it is held
// where the int arithmetic below stays defined.
int floored(double value)
{
    // A NaN differs from itself; it must be caught here, since converting it to int is undefined.
    if (!(value == value)) return 0;
    const double v = std::floor(value);
    return v < -65536 ? -65536 : v > 65536 ? 65536 : static_cast<int>(v);
}

}  // namespace

Fields decodeRecord(const Record& r, Layout layout)
{
    // This level is split: its upper three bits end byte 4 and its lower two start byte 5. Level
    // 22 is stored as 5 and 2, and 5 * 4 + 2 restores it.
    const int dco1Level = bits(r[4], 5, 3) * 4 + bits(r[5], 0, 2);
    // The chorus bit is inverted: a clear bit 7 means chorus on.
    const int chorus = layout == Layout::PolyEx800 && !bits(r[2], 7, 1) ? 1 : 0;
    Fields f{{
        {Param::DCO1Octave, bits(r[0], 0, 2) + 1},
        {Param::DCO2Octave, bits(r[0], 2, 2) + 1},
        {Param::DCO1Waveform, bits(r[0], 4, 2) + 1},
        {Param::DCO2Waveform, bits(r[0], 6, 2) + 1},
        {Param::DCO1Feet16, bits(r[1], 0, 1)},
        {Param::DCO1Feet8, bits(r[1], 1, 1)},
        {Param::DCO1Feet4, bits(r[1], 2, 1)},
        {Param::DCO1Feet2, bits(r[1], 3, 1)},
        {Param::DCO2Feet16, bits(r[1], 4, 1)},
        {Param::DCO2Feet8, bits(r[1], 5, 1)},
        {Param::DCO2Feet4, bits(r[1], 6, 1)},
        {Param::DCO2Feet2, bits(r[1], 7, 1)},
        {Param::DCO2Detune, bits(r[2], 0, 2)},
        {Param::Chorus, chorus},
        {Param::DCOMode, bits(r[2], 6, 1) + 1},
        {Param::DCO2Interval, bits(r[3], 0, 4)},
        {Param::NoiseLevel, bits(r[3], 4, 4)},
        {Param::VCFEGIntensity, bits(r[4], 0, 4)},
        {Param::VCFEGPolarity, bits(r[4], 4, 1) + 1},
        {Param::DCO1Level, dco1Level},
        {Param::DCO2Level, bits(r[5], 2, 5)},
        {Param::VCFCutoff, bits(r[6], 0, 7)},
        {Param::VCFTrigger, bits(r[6], 7, 1) + 1},
        {Param::MGFrequency, bits(r[7], 0, 4)},
        {Param::MGDelay, bits(r[7], 4, 4)},
        {Param::MGDCO, bits(r[8], 0, 4)},
        {Param::MGVCF, bits(r[8], 4, 4)},
    }};
    // The 27 fields above come first; the 20 stream fields then fill the array to kFieldCount.
    size_t next = 27;
    int first = 0;
    for (const StreamField& field : kStream) {
        f[next++] = {field.param, streamBits(r, first, field.width)};
        first += field.width;
    }
    return f;
}

Record encodeRecord(std::span<const double, Param::Count> values, Layout layout)
{
    const auto v = [&](int param) { return floored(values[static_cast<size_t>(param)]); };
    const auto byte = [](int value) { return static_cast<uint8_t>(value); };  // mod 256
    Record r{};
    // These four parameters count from 1 but are stored from 0. The offsets to remove are 1 + 4 +
    // 16 + 64 = 85, and adding 171 does that mod 256: with all four at 1 the sum is 256, stored as
    // 0.
    r[0] = byte(v(Param::DCO1Octave) + 4 * v(Param::DCO2Octave) + 16 * v(Param::DCO1Waveform) +
                64 * v(Param::DCO2Waveform) + 171);
    // The fields are added, not masked, so each value has to lie in its own range; a larger one
    // would carry into the next field.
    r[1] = byte(v(Param::DCO1Feet16) + 2 * v(Param::DCO1Feet8) + 4 * v(Param::DCO1Feet4) + 8 * v(Param::DCO1Feet2) +
                16 * v(Param::DCO2Feet16) + 32 * v(Param::DCO2Feet8) + 64 * v(Param::DCO2Feet4) +
                128 * v(Param::DCO2Feet2));
    r[2] = byte(v(Param::DCO2Detune) + (v(Param::DCOMode) == 2 ? 64 : 0) +
                (layout == Layout::PolyEx800 && v(Param::Chorus) == 0 ? 128 : 0));
    r[3] = byte(v(Param::DCO2Interval) + 16 * v(Param::NoiseLevel));
    // The mask keeps bits 2 to 4 of the level, and the factor 8 moves them to bits 5 to 7: level
    // 22 gives 20, then 160.
    r[4] = byte(v(Param::VCFEGIntensity) + (v(Param::VCFEGPolarity) == 2 ? 16 : 0) + 8 * (v(Param::DCO1Level) & 0x1C));
    r[5] = byte((v(Param::DCO1Level) & 3) | byte(4 * v(Param::DCO2Level)));
    r[6] = byte(v(Param::VCFCutoff) | (v(Param::VCFTrigger) == 2 ? 0x80 : 0));
    r[7] = byte(v(Param::MGFrequency) + 16 * v(Param::MGDelay));
    r[8] = byte(v(Param::MGDCO) + 16 * v(Param::MGVCF));
    int first = 0;
    for (const StreamField& field : kStream) {
        putStreamBits(r, first, field.width, v(field.param));
        first += field.width;
    }
    return r;
}

// `count` includes the checksum byte itself. With the three bytes 200, 100, 44 the sum is 300, and
// 300 mod 256 is 44, so they match. A count of zero fails without reading.
bool checksumMatches(ByteSource& source, size_t count)
{
    if (count == 0) return false;
    unsigned sum = 0;
    uint8_t byte = 0;
    for (size_t i = 0; i + 1 < count; ++i) {
        if (!source.next(byte)) return false;
        sum += byte;
    }
    return source.next(byte) && byte == (sum & 0xFF);
}

// The bytes 0x18, 0x9C, 2, 1, 0 give three steps: a chord of notes 48 and 52, its tied copy, and a
// rest. The high bit marks a chord's last note.
std::vector<SeqStep> decodeSequence(ByteSource& source, int stepLimit)
{
    std::vector<SeqStep> steps;
    // The byte after a chord's tied copies begins the next event.
    uint8_t pending = 0;
    bool hasPending = false;
    const auto take = [&](uint8_t& byte) {
        if (!hasPending) return source.next(byte);
        byte = pending;
        hasPending = false;
        return true;
    };
    const auto full = [&] { return static_cast<int>(steps.size()) >= stepLimit; };

    while (!full()) {
        uint8_t b = 0;
        if (!take(b) || b == 0) break;
        if (b == 1 || b == 2) {
            // A 2 that does not follow a chord becomes a tied step without notes.
            steps.push_back(SeqStep{{}, b == 2});
            continue;
        }
        SeqStep chord;
        for (;;) {
            // Code 103 is the highest that still gives a valid note, 127. Later bytes of the chord
            // are read even when their note is dropped, so the stream stays in step.
            const int note = (b & 0x7F) + 24;
            if (note <= 127 && chord.notes.size() < static_cast<size_t>(kMostNotes))
                chord.notes.push_back({note, kImportVelocity});
            if (b & 0x80) break;
            if (!take(b)) return steps;  // cut off inside the chord
        }
        // The chord is stored before its tie flag is set, so that the flag marks just the copies
        // pushed below.
        steps.push_back(chord);
        chord.tie = true;
        // The limit holds for each tied copy too, not only for each event, on purpose: a run
        // of ties at the end of an area would otherwise grow the sequence past its limit.
        while (!full()) {
            if (!take(b)) return steps;
            if (b != 2) {
                pending = b;
                hasPending = true;
                break;
            }
            steps.push_back(chord);
        }
    }
    return steps;
}

// Rests and ties take one byte, chords one byte per note. A tied step is written as 2 whatever
// notes it holds, since the decoder repeats the chord before it.
std::vector<uint8_t> encodeSequence(const std::vector<SeqStep>& steps, int budget)
{
    const size_t size = budget > 0 ? static_cast<size_t>(budget) : 0;
    std::vector<uint8_t> area;
    area.reserve(size);
    for (const SeqStep& step : steps) {
        if (step.notes.empty() || step.tie) {
            if (area.size() >= size) break;
            area.push_back(step.tie ? 2 : 1);
            continue;
        }
        // The area never grows past `size`, so this subtraction cannot wrap. With one byte left, a
        // chord of two notes ends the output.
        if (step.notes.size() > size - area.size()) break;
        for (size_t i = 0; i < step.notes.size(); ++i) {
            const auto code = static_cast<uint8_t>(static_cast<uint32_t>(step.notes[i].note) - 24u);
            area.push_back(i + 1 == step.notes.size() ? static_cast<uint8_t>(code | 0x80) : code);
        }
    }
    // The padding zeros are end codes; an area filled to the last byte has none, and the reader's
    // step limit ends it.
    area.resize(size, 0);
    return area;
}

}  // namespace hwprogram
