/*
 * Tests the hwprogram codec in three parts: 21-byte program records, step sequences stored as
 * bytes, and the checksum of a dump. The record tests check the codec against a separate bit map
 * from locations(), from which build() and the expected values are made, so an error in the codec
 * is not repeated in the expectation. decoded() and program() translate between the codec's types
 * and plain maps from parameter to value. The sequence tests write steps with chord(), read bytes
 * with decode() and compare through flat(), which turns steps into nested integer lists.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <utility>
#include <vector>

#include "hwprogram.h"

namespace {

using hwprogram::Layout;
using hwprogram::Record;

// Where each field lies in the record, least significant bit first, written from the
// hardware's tables rather than from the codec.
struct Location {
    int param;
    std::vector<std::pair<int, int>> bits;  // (byte, bit)
};

// Lists count neighbouring bits of one byte, lowest first: run(5, 2, 5) gives bits 2 to 6 of byte
// 5. It does not carry into the next byte, so a field split over two bytes has to be spelled out.
std::vector<std::pair<int, int>> run(int byte, int first, int count)
{
    std::vector<std::pair<int, int>> b;
    for (int i = 0; i < count; ++i) b.push_back({byte, first + i});
    return b;
}

std::vector<Location> locations()
{
    // DCO1Level is the one split field in this table: its two low bits are in byte 5 and its three
    // high bits in byte 4. The value 31 therefore sets 0x03 in byte 5 and 0xE0 in byte 4.
    std::vector<Location> l = {
        {Param::DCO1Octave, run(0, 0, 2)},    {Param::DCO2Octave, run(0, 2, 2)},
        {Param::DCO1Waveform, run(0, 4, 2)},  {Param::DCO2Waveform, run(0, 6, 2)},
        {Param::DCO1Feet16, run(1, 0, 1)},    {Param::DCO1Feet8, run(1, 1, 1)},
        {Param::DCO1Feet4, run(1, 2, 1)},     {Param::DCO1Feet2, run(1, 3, 1)},
        {Param::DCO2Feet16, run(1, 4, 1)},    {Param::DCO2Feet8, run(1, 5, 1)},
        {Param::DCO2Feet4, run(1, 6, 1)},     {Param::DCO2Feet2, run(1, 7, 1)},
        {Param::DCO2Detune, run(2, 0, 2)},    {Param::DCOMode, run(2, 6, 1)},
        {Param::Chorus, run(2, 7, 1)},        {Param::DCO2Interval, run(3, 0, 4)},
        {Param::NoiseLevel, run(3, 4, 4)},    {Param::VCFEGIntensity, run(4, 0, 4)},
        {Param::VCFEGPolarity, run(4, 4, 1)}, {Param::DCO1Level, {{5, 0}, {5, 1}, {4, 5}, {4, 6}, {4, 7}}},
        {Param::DCO2Level, run(5, 2, 5)},     {Param::VCFCutoff, run(6, 0, 7)},
        {Param::VCFTrigger, run(6, 7, 1)},    {Param::MGFrequency, run(7, 0, 4)},
        {Param::MGDelay, run(7, 4, 4)},       {Param::MGDCO, run(8, 0, 4)},
        {Param::MGVCF, run(8, 4, 4)},
    };
    // The order of this list is part of the format, because a field's position follows from the
    // widths before it. Eighteen envelope fields of 5 bits, then 4 and 2 bits, make 96 bits, which
    // fill bytes 9 to 20.
    const int stream[] = {Param::DEG1Attack,     Param::DEG1Decay,   Param::DEG1BreakPoint, Param::DEG1Slope,
                          Param::DEG1Sustain,    Param::DEG1Release, Param::DEG2Attack,     Param::DEG2Decay,
                          Param::DEG2BreakPoint, Param::DEG2Slope,   Param::DEG2Sustain,    Param::DEG2Release,
                          Param::DEG3Attack,     Param::DEG3Decay,   Param::DEG3BreakPoint, Param::DEG3Slope,
                          Param::DEG3Sustain,    Param::DEG3Release, Param::VCFResonance,   Param::VCFKbdTrack};
    int n = 0;
    for (const int param : stream) {
        const int width = param == Param::VCFResonance ? 4 : param == Param::VCFKbdTrack ? 2 : 5;
        Location loc{param, {}};
        // n runs on from field to field, so fields cross byte borders: DEG1Decay takes stream bits
        // 5 to 9, which are bits 5 to 7 of byte 9 and bits 0 and 1 of byte 10.
        for (int i = 0; i < width; ++i, ++n) loc.bits.push_back({9 + n / 8, n % 8});
        l.push_back(loc);
    }
    return l;
}

// A record from field codes, bit by bit.
Record build(const std::map<int, int>& codes)
{
    // The codes are the raw stored bits, without the offset or inversion that some values have. A
    // field absent from the map stays zero, and code bits beyond the field's width are ignored.
    Record r{};
    for (const Location& loc : locations()) {
        const auto it = codes.find(loc.param);
        if (it == codes.end()) continue;
        for (size_t i = 0; i < loc.bits.size(); ++i)
            if ((it->second >> i) & 1) r[loc.bits[i].first] |= static_cast<uint8_t>(1 << loc.bits[i].second);
    }
    return r;
}

std::map<int, int> decoded(const Record& r, Layout layout)
{
    std::map<int, int> values;
    for (const hwprogram::FieldValue& f : hwprogram::decodeRecord(r, layout)) {
        // The map would silently keep just the last value of a repeated field, so a repeat is
        // reported before the assignment.
        EXPECT_FALSE(values.count(f.param)) << "field twice: " << f.param;
        values[f.param] = f.value;
    }
    return values;
}

// The values of the 47 fields on top of a neutral program.
std::array<double, Param::Count> program(const std::map<int, int>& fields)
{
    // Parameters that are not in the map are left at 0.
    std::array<double, Param::Count> v{};
    for (const auto& [param, value] : fields) v[static_cast<size_t>(param)] = value;
    return v;
}

// The initial program's field values.
const std::map<int, int> kInitialFields = {
    {Param::DCO1Octave, 2},  {Param::DCO2Octave, 2},      {Param::DCO1Waveform, 2},  {Param::DCO2Waveform, 2},
    {Param::DCO1Feet16, 1},  {Param::DCO1Feet8, 1},       {Param::DCO1Feet4, 1},     {Param::DCO1Feet2, 1},
    {Param::DCO2Feet16, 1},  {Param::DCO2Feet8, 1},       {Param::DCO2Feet4, 1},     {Param::DCO2Feet2, 1},
    {Param::DCO2Detune, 0},  {Param::Chorus, 0},          {Param::DCOMode, 1},       {Param::DCO2Interval, 0},
    {Param::NoiseLevel, 0},  {Param::VCFEGIntensity, 0},  {Param::VCFEGPolarity, 2}, {Param::DCO1Level, 31},
    {Param::DCO2Level, 31},  {Param::VCFCutoff, 99},      {Param::VCFTrigger, 2},    {Param::MGFrequency, 8},
    {Param::MGDelay, 0},     {Param::MGDCO, 0},           {Param::MGVCF, 0},         {Param::DEG1Attack, 0},
    {Param::DEG1Decay, 0},   {Param::DEG1BreakPoint, 31}, {Param::DEG1Slope, 0},     {Param::DEG1Sustain, 31},
    {Param::DEG1Release, 0}, {Param::DEG2Attack, 0},      {Param::DEG2Decay, 0},     {Param::DEG2BreakPoint, 31},
    {Param::DEG2Slope, 0},   {Param::DEG2Sustain, 31},    {Param::DEG2Release, 0},   {Param::DEG3Attack, 0},
    {Param::DEG3Decay, 0},   {Param::DEG3BreakPoint, 0},  {Param::DEG3Slope, 0},     {Param::DEG3Sustain, 0},
    {Param::DEG3Release, 0}, {Param::VCFResonance, 0},    {Param::VCFKbdTrack, 0},
};

TEST(HardwareRecord, AllZeroAndAllSetRecordsInBothLayouts)
{
    std::map<int, int> zero, ones;
    for (const Location& loc : locations()) zero[loc.param] = ones[loc.param] = 0;
    // These fields are stored as the value minus one, so a zero code reads as 1.
    for (const int p : {Param::DCO1Octave, Param::DCO2Octave, Param::DCO1Waveform, Param::DCO2Waveform, Param::DCOMode,
                        Param::VCFEGPolarity, Param::VCFTrigger})
        zero[p] = 1;
    // The chorus bit is inverted: a clear bit means on in the first layout.
    zero[Param::Chorus] = 1;
    // Every bit set: the raw values before the parameters' clamps.
    for (const Location& loc : locations()) ones[loc.param] = (1 << loc.bits.size()) - 1;
    // The same offset applies at the top end: a two-bit octave code of 3 reads as 4.
    for (const int p : {Param::DCO1Octave, Param::DCO2Octave, Param::DCO1Waveform, Param::DCO2Waveform, Param::DCOMode,
                        Param::VCFEGPolarity, Param::VCFTrigger})
        ones[p] += 1;
    ones[Param::Chorus] = 0;

    Record full;
    full.fill(0xFF);
    EXPECT_EQ(decoded(Record{}, Layout::PolyEx800), zero);
    EXPECT_EQ(decoded(full, Layout::PolyEx800), ones);
    // The second layout reads chorus as 0 whatever the bit holds, so the zero record needs a
    // different expectation here. The all-set record already has chorus at 0 and serves both
    // layouts.
    zero[Param::Chorus] = 0;
    EXPECT_EQ(decoded(Record{}, Layout::Poly800II), zero);
    EXPECT_EQ(decoded(full, Layout::Poly800II), ones);
    // Literal values pin down the expectations computed above, so that a mistake in the bit map's
    // widths cannot pass unnoticed on both sides.
    EXPECT_EQ(ones[Param::DCO1Octave], 4);
    EXPECT_EQ(ones[Param::VCFCutoff], 127);
    EXPECT_EQ(ones[Param::DEG3Release], 31);
}

TEST(HardwareRecord, EachBitChangesExactlyItsOwnField)
{
    std::map<std::pair<int, int>, std::pair<int, int>> owner;  // (byte, bit) -> (param, weight)
    for (const Location& loc : locations())
        for (size_t i = 0; i < loc.bits.size(); ++i) owner[loc.bits[i]] = {loc.param, 1 << i};
    // Two fields claiming the same bit would share one key and lower the count, so this also
    // proves that the fields in the map do not overlap.
    ASSERT_EQ(owner.size(), 168u - 5u);  // byte 2 bits 2-5 and byte 5 bit 7 are reserved

    for (const Layout layout : {Layout::PolyEx800, Layout::Poly800II}) {
        const std::map<int, int> base = decoded(Record{}, layout);
        for (int byte = 0; byte < hwprogram::kRecordSize; ++byte)
            for (int bit = 0; bit < 8; ++bit) {
                Record r{};
                r[byte] = static_cast<uint8_t>(1 << bit);
                // The expectation starts from the decoded zero record, not from zeros, because the
                // offset fields begin at 1. One set bit then adds its weight: bit 7 of byte 4 is
                // the top bit of DCO1Level and adds 16. A reserved bit has no owner, so the result
                // must equal the base.
                std::map<int, int> expected = base;
                const auto it = owner.find({byte, bit});
                if (it != owner.end()) {
                    const auto [param, weight] = it->second;
                    if (param == Param::Chorus)
                        expected[param] = 0;  // inverted, and never set in the second layout
                    else
                        expected[param] += weight;
                }
                EXPECT_EQ(decoded(r, layout), expected) << "byte " << byte << " bit " << bit;
            }
    }
}

TEST(HardwareRecord, TheInitialProgramHasItsKnownRecord)
{
    // Some bytes traced: octaves and waveforms of 2 are stored as 1, giving 01 four times, or
    // 0x55. In byte 6 the cutoff 99 is 0x63, and trigger 2 sets bit 7, giving 0xE3. DEG1BreakPoint
    // starts at stream bit 10, so its 31 shows as 0x7C in byte 10.
    const Record polyEx = {0x55, 0xFF, 0x80, 0x00, 0xF0, 0x7F, 0xE3, 0x08, 0x00, 0x00, 0x7C,
                           0xF0, 0x01, 0x00, 0x1F, 0x7C, 0x00, 0x00, 0x00, 0x00, 0x00};
    Record second = polyEx;
    // Byte 2 is the one difference: chorus off sets the inverted bit in the first layout, while
    // the second layout leaves it clear.
    second[2] = 0x00;
    const auto values = program(kInitialFields);
    EXPECT_EQ(hwprogram::encodeRecord(values, Layout::PolyEx800), polyEx);
    EXPECT_EQ(hwprogram::encodeRecord(values, Layout::Poly800II), second);
    EXPECT_EQ(decoded(polyEx, Layout::PolyEx800), kInitialFields);
    EXPECT_EQ(decoded(second, Layout::Poly800II), kInitialFields);
    // build() takes codes, so the 1 given here stands for the value 2 in kInitialFields.
    EXPECT_EQ(
        build({{Param::DCO1Octave, 1}, {Param::DCO2Octave, 1}, {Param::DCO1Waveform, 1}, {Param::DCO2Waveform, 1}})[0],
        0x55);
}

TEST(HardwareRecord, ValuesAreRoundedDownBeforeEncoding)
{
    // mask picks the field's bits out of the byte, since the neighbouring bits hold the initial
    // program's values. expected is compared in place, without shifting it down.
    struct Case {
        int param;
        double value;
        int byte;
        uint8_t mask;
        uint8_t expected;
    };
    // Rounding comes before the offset is taken off: a waveform of 1.99 becomes 1 and is stored as
    // 0. Rounding to nearest would fail here, for instance by storing 99 for the cutoff of 98.6.
    const Case cases[] = {
        {Param::Chorus, 0.5, 2, 0x80, 0x80},  // counts as off: the inverted bit is set
        {Param::Chorus, 1.0, 2, 0x80, 0x00},      {Param::DCO1Feet8, 0.99, 1, 0x02, 0x00},
        {Param::DCO2Detune, 2.75, 2, 0x03, 0x02}, {Param::DCO1Waveform, 1.99, 0, 0x30, 0x00},
        {Param::DCOMode, 1.9, 2, 0x40, 0x00},     {Param::VCFCutoff, 98.6, 6, 0x7F, 98},
    };
    for (const Case& c : cases) {
        auto values = program(kInitialFields);
        values[static_cast<size_t>(c.param)] = c.value;
        const Record r = hwprogram::encodeRecord(values, Layout::PolyEx800);
        EXPECT_EQ(r[c.byte] & c.mask, c.expected) << "param " << c.param << " value " << c.value;
    }
}

TEST(HardwareRecord, EnvelopeFieldsLandOnTheirStreamBits)
{
    auto values = program(kInitialFields);
    values[Param::DEG2Sustain] = 17;
    values[Param::DEG3Sustain] = 5;
    const Record r = hwprogram::encodeRecord(values, Layout::PolyEx800);
    // Reads a field straight from the stream, lowest bit first, without using locations(). Stream
    // bit 50 is bit 2 of byte 15.
    const auto streamField = [&](int first, int width) {
        int v = 0;
        for (int i = 0; i < width; ++i) v |= ((r[9 + (first + i) / 8] >> ((first + i) % 8)) & 1) << i;
        return v;
    };
    // DEG2Sustain is the eleventh five-bit field, so it starts at 10 * 5 = 50; DEG3Sustain is the
    // seventeenth and starts at 80.
    EXPECT_EQ(streamField(50, 5), 17);
    EXPECT_EQ(streamField(80, 5), 5);
}

TEST(HardwareRecord, SeededRoundTripsOfValuesAndOfRecords)
{
    // The fixed seed repeats the same engine sequence on each run, and the round number in a
    // failure message tells which case to look at.
    std::mt19937 rng(800);
    const auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    for (int round = 0; round < 200; ++round) {
        const Layout layout = round % 2 ? Layout::Poly800II : Layout::PolyEx800;
        // In-range whole values come back unchanged (chorus only in the first layout).
        std::map<int, int> fields;
        for (const Location& loc : locations()) {
            const int max = (1 << loc.bits.size()) - 1;
            fields[loc.param] = pick(0, max);
        }
        // From here the full-width picks are replaced where a field's range is narrower than its
        // bits. The offset fields cannot be 0, and the interval, cutoff and keyboard tracking stop
        // at 12, 99 and 2 although their bits could hold 15, 127 and 3.
        for (const int p : {Param::DCO1Octave, Param::DCO2Octave}) fields[p] = pick(1, 3);
        for (const int p :
             {Param::DCO1Waveform, Param::DCO2Waveform, Param::DCOMode, Param::VCFEGPolarity, Param::VCFTrigger})
            fields[p] = pick(1, 2);
        fields[Param::DCO2Interval] = pick(0, 12);
        fields[Param::VCFCutoff] = pick(0, 99);
        fields[Param::VCFKbdTrack] = pick(0, 2);
        const Record r = hwprogram::encodeRecord(program(fields), layout);
        // This must follow the encoding: the encoder is given the picked chorus value, and the
        // second layout must drop it.
        if (layout == Layout::Poly800II) fields[Param::Chorus] = 0;
        EXPECT_EQ(decoded(r, layout), fields) << "round " << round;

        // Any record comes back with its reserved bits (and the second layout's chorus bit) clear.
        Record any;
        // Random bytes also produce codes beyond the parameters' ranges, such as a cutoff of 127.
        // They must survive the trip, so this part fails if either direction starts to clamp.
        for (auto& b : any) b = static_cast<uint8_t>(pick(0, 255));
        std::map<int, int> raw = decoded(any, layout);
        std::array<double, Param::Count> v{};
        for (const auto& [param, value] : raw) v[static_cast<size_t>(param)] = value;
        if (layout == Layout::Poly800II) v[Param::Chorus] = 0;
        Record expected = any;
        // 0xC3 keeps detune in bits 0 and 1, DCOMode in bit 6 and chorus in bit 7; 0x43 drops
        // chorus as well.
        expected[2] &= layout == Layout::Poly800II ? 0x43 : 0xC3;
        expected[5] &= 0x7F;
        EXPECT_EQ(hwprogram::encodeRecord(v, layout), expected) << "round " << round;
    }
}

// Sequences.

std::vector<SeqStep> decode(const std::vector<uint8_t>& bytes, int limit = 256)
{
    hwprogram::MemoryByteSource source(bytes.data(), bytes.size());
    return hwprogram::decodeSequence(source, limit);
}

// Per step: tie (1/0), then the notes; velocities are checked separately.
std::vector<std::vector<int>> flat(const std::vector<SeqStep>& steps)
{
    // A rest becomes {0} and a tied step without notes {1}. The velocity check sits here so that
    // each test using flat() also covers it.
    std::vector<std::vector<int>> f;
    for (const SeqStep& s : steps) {
        std::vector<int> one{s.tie ? 1 : 0};
        for (const SeqNote& n : s.notes) {
            one.push_back(n.note);
            EXPECT_EQ(n.velocity, 100);
        }
        f.push_back(one);
    }
    return f;
}

SeqStep chord(std::vector<int> notes, bool tie = false)
{
    // The velocity of 64 differs on purpose from the 100 that flat() expects: the bytes carry no
    // velocity, so a decoded note gets 100 whatever was encoded.
    SeqStep s;
    for (const int n : notes) s.notes.push_back({n, 64});
    s.tie = tie;
    return s;
}

TEST(HardwareSequence, DecodesEventsChordsAndTies)
{
    using Steps = std::vector<std::vector<int>>;
    // The bytes follow one scheme. Where an event begins, 0 ends the sequence, 1 is a rest and 2 a
    // tie; another byte starts a chord. A chord byte holds the note minus 24, and bit 7 marks the
    // chord's last note: 0x3C is 60 + 24 = 84, and 0xC3 is 0x43 with the mark, 67 + 24 = 91.
    // Inside a chord 0, 1 and 2 are therefore the notes 24, 25 and 26. The highest code kept is
    // 0x67, note 127.
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        Steps steps;
    };
    const Case cases[] = {
        {"chord, two tied copies, rest, end",
         {0x3C, 0x40, 0xC3, 2, 2, 1, 0, 1},
         {{0, 84, 88, 91}, {1, 84, 88, 91}, {1, 84, 88, 91}, {0}}},
        {"tie without a chord before it", {1, 2, 0}, {{0}, {1}}},
        {"0, 1 and 2 inside a chord are notes", {0x30, 0, 1, 0x82, 0}, {{0, 72, 24, 25, 26}}},
        {"single note 24", {0x80, 0}, {{0, 24}}},
        {"empty area", {0, 1, 1}, {}},
        {"the end of the source is the end code", {1, 0x85}, {{0}, {0, 29}}},
        {"a chord cut off by the end of the source is dropped", {1, 0x3C, 0x40}, {{0}}},
        {"the source ends among a chord's tied copies", {0xBC, 2, 2}, {{0, 84}, {1, 84}, {1, 84}}},
        {"notes above 127 are dropped, the step kept", {0xE8, 0x67, 0xE9, 2, 0}, {{0}, {0, 127}, {1, 127}}},
    };
    for (const Case& c : cases) EXPECT_EQ(flat(decode(c.bytes)), c.steps) << c.what;

    // A chord of 100000 note codes keeps its first 128 notes, and the event after it follows.
    std::vector<uint8_t> crowd(99999, 0x30);
    // 0xB0 is 0x30 with the last-note mark and completes the 100000 codes. The decoder has to read
    // on past the 128th note to find that mark; otherwise the remaining codes would turn into
    // further steps.
    crowd.insert(crowd.end(), {0xB0, 2, 1, 0});
    const auto steps = decode(crowd);
    ASSERT_EQ(steps.size(), 3u);
    EXPECT_EQ(steps[0].notes.size(), 128u);
    EXPECT_EQ(steps[1].notes.size(), 128u);
    EXPECT_TRUE(steps[1].tie);
    EXPECT_TRUE(steps[2].notes.empty());
}

TEST(HardwareSequence, TheStepLimitEndsDecoding)
{
    std::vector<uint8_t> rests(300, 1);
    // The 300 rests have no end code, so decoding stops at the limit in the first call and at the
    // end of the source in the second.
    EXPECT_EQ(decode(rests, 256).size(), 256u);
    EXPECT_EQ(decode(rests, 1000).size(), 300u);

    // Tied copies stop at the limit as well, even from bytes behind the area.
    std::vector<uint8_t> ties(255, 1);
    // After 255 rests the chord 0xBC is step 256. A limit of 256 ends right on the chord, without
    // a tied copy, and 258 leaves room for two of the hundred ties.
    ties.push_back(0xBC);
    ties.insert(ties.end(), 100, 2);
    const auto steps = decode(ties, 256);
    ASSERT_EQ(steps.size(), 256u);
    EXPECT_EQ(flat({steps.back()}), (std::vector<std::vector<int>>{{0, 84}}));
    // Before the limit a tie after a chord is still a copy of it.
    EXPECT_EQ(decode(ties, 258).size(), 258u);
    EXPECT_TRUE(decode(ties, 258).back().tie);
}

TEST(HardwareSequence, EncodesStepsIntoExactlyTheBudget)
{
    using Bytes = std::vector<uint8_t>;
    // The area must hold at least n bytes, which is why its size is asserted before this is used.
    const auto head = [](const Bytes& area, size_t n) { return Bytes(area.begin(), area.begin() + n); };

    // A tied step is written as the single code 2 and its own notes are not stored. The tied 60
    // and 64 therefore come back as another copy of 84, 88 and 91.
    const std::vector<SeqStep> steps = {chord({84, 88, 91}), chord({}, true), chord({60, 64}, true), chord({}),
                                        chord({24})};
    const Bytes area = hwprogram::encodeSequence(steps, 256);
    ASSERT_EQ(area.size(), 256u);
    EXPECT_EQ(head(area, 8), (Bytes{0x3C, 0x40, 0xC3, 2, 2, 1, 0x80, 0}));
    // The steps take 7 of the 256 bytes, so the remaining 249 must be zero; the first of them is
    // also the end code.
    EXPECT_EQ(std::count(area.begin() + 7, area.end(), 0), 249);
    // The tie after the chord comes back as a tied copy of it.
    EXPECT_EQ(flat(decode(area)),
              (std::vector<std::vector<int>>{{0, 84, 88, 91}, {1, 84, 88, 91}, {1, 84, 88, 91}, {0}, {0, 24}}));

    EXPECT_EQ(hwprogram::encodeSequence({}, 1000), Bytes(1000, 0));
    EXPECT_EQ(hwprogram::encodeSequence({chord({})}, 4), (Bytes{1, 0, 0, 0}));
    // A chord whose first stored note is 24 begins with the end code.
    EXPECT_EQ(hwprogram::encodeSequence({chord({24, 30})}, 3), (Bytes{0x00, 0x86, 0}));

    // 300 single-note steps fill the area and decode to as many steps as it holds.
    std::vector<SeqStep> many;
    // A lone note is both first and last in its chord and takes one byte, so the budget equals the
    // number of steps that fit. The notes cycle through 36 to 95, which makes a shifted or skipped
    // step visible.
    for (int i = 0; i < 300; ++i) many.push_back(chord({36 + i % 60}));
    for (const int budget : {256, 1000}) {
        const Bytes full = hwprogram::encodeSequence(many, budget);
        ASSERT_EQ(full.size(), static_cast<size_t>(budget));
        const auto back = decode(full, budget);
        // With 256 bytes the area is full and has no end code; with 1000 the zero after step 300
        // ends decoding.
        ASSERT_EQ(back.size(), static_cast<size_t>(std::min(budget, 300)));
        for (size_t i = 0; i < back.size(); ++i) EXPECT_EQ(back[i].notes.at(0).note, 36 + static_cast<int>(i) % 60);
    }
}

TEST(HardwareSequence, AChordThatDoesNotFitIsLeftOut)
{
    using Bytes = std::vector<uint8_t>;
    const std::vector<SeqStep> steps = {chord({}), chord({}), chord({60, 64, 67}), chord({})};
    // After two rests 2 bytes are left and the chord needs 3, so none of it is written. The last
    // rest would still fit but is left out too: encoding stops at the first chord that does not
    // fit.
    EXPECT_EQ(hwprogram::encodeSequence(steps, 4), (Bytes{1, 1, 0, 0}));
    // At 5 bytes the chord fits exactly, and no end code follows it.
    EXPECT_EQ(hwprogram::encodeSequence(steps, 5), (Bytes{1, 1, 0x24, 0x28, 0xAB}));
    EXPECT_EQ(hwprogram::encodeSequence(steps, 6), (Bytes{1, 1, 0x24, 0x28, 0xAB, 1}));
}

}  // namespace

// count includes the checksum byte itself. In the carried case 0xF0 + 0x20 + 0x11 is 0x121, whose
// low byte 0x21 matches the fourth byte. With a count of 1 the lone byte is the checksum of
// nothing and must be 0, and with a count of 0 there is no checksum to match.
TEST(HardwareDump, TheLastDataByteIsTheSumOfTheOthersModulo256)
{
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
        size_t count;
        bool matches;
    } cases[] = {
        {"no data byte: no checksum", {0}, 0, false},
        {"one data byte: the sum of none", {0}, 1, true},
        {"the sum carried past 255", {0xF0, 0x20, 0x11, 0x21}, 4, true},
        {"one off", {0xF0, 0x20, 0x11, 0x22}, 4, false},
        {"bytes after the dump do not count", {1, 2, 3, 0xF7}, 3, true},
        {"a source that ends before the checksum", {1, 2, 3}, 4, false},
    };
    for (const auto& c : cases) {
        hwprogram::MemoryByteSource source(c.bytes.data(), c.bytes.size());
        EXPECT_EQ(hwprogram::checksumMatches(source, c.count), c.matches) << c.what;
    }
}
