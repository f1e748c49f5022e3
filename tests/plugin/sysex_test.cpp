/*
 * Checks SysEx bank and sequence import and bank export against files assembled byte by byte, so
 * the importer is tested independently of the exporter. A builder splits data bytes into nibbles
 * and keeps their sum, a helper lays out a whole bank around it, and the tests cut or alter the
 * result before writing it to a scratch folder and loading it. State is compared through snapshots
 * taken before an operation and after it, which is how refused loads and exports are shown to
 * leave programs alone. Exports are decoded by hand and also read back into a second instance.
 */
#include <sys/stat.h>

#include <cstdio>
#include <map>
#include <numeric>

#include "programs_fixture.h"
#include "sysexbank.h"

namespace {

namespace fs = std::filesystem;
using hwprogram::Record;
using programs::expectImportedSlot;
using programs::expectProgram17CurrentAgain;
using programs::readFile;
using programs::slotValues;
using programs::snapshot;
using programs::writeFile;
using Bytes = std::vector<uint8_t>;

// Counts the host notifications, so a test can tell a successful load, which is expected to send
// exactly one, from a refused load or an export, which must send none.
class NotifyingKestrel : public programs::CountingKestrel {
public:
    void InformHostOfPresetChange() override { ++presetChanges; }
    int presetChanges = 0;
};

// A SysEx bank file written byte by byte from the format's tables.
struct SysExBuilder {
    // The four header bytes go in directly rather than through data(), so they are neither split
    // into nibbles nor added to the checksum.
    explicit SysExBuilder(int device) : bytes{0xF0, 0x42, 0x21, static_cast<uint8_t>(device)} {}
    // Each data byte takes two file bytes, low nibble first: 0xC3 becomes 03 0C. Data byte D[i]
    // therefore sits at file offsets 4 + 2 * i and 5 + 2 * i, a formula the tests below use to cut
    // and patch files.
    void data(uint8_t b)
    {
        bytes.push_back(b & 0x0F);
        bytes.push_back(b >> 4);
        sum += b;
    }
    Bytes bytes;
    // Kept unreduced; only the low 8 bits go into the file as the checksum.
    int sum = 0;
};

// Builds a complete bank with a valid checksum. The area parameter holds the sequence codes,
// zero-filled to the size of the layout and cut off beyond it; further fills the five extra bytes
// that follow each record in the device 12 layout. With 64 records the file has 3273 bytes, or
// 5383 for device 12.
Bytes bankFile(int device, const std::vector<Record>& records, const Bytes& area = {}, uint8_t further = 0)
{
    const bool second = device == 12;
    SysExBuilder b(device);
    // This is D[0], which precedes the sequence area, so area[0] lands in D[1].
    b.data(0);
    const size_t areaSize = second ? 1000 : 256;
    for (size_t i = 0; i < areaSize; ++i) b.data(i < area.size() ? area[i] : 0);
    // Pads up to the first record: 1 + 256 + 31 = 288 data bytes, or 1 + 1000 + 23 = 1024 for
    // device 12. The tests that compute record offsets rely on these two starting points.
    for (int i = 0; i < (second ? 23 : 31); ++i) b.data(0);
    for (const Record& r : records) {
        for (const uint8_t x : r) b.data(x);
        if (second)
            for (int i = 0; i < 5; ++i) b.data(further);
    }
    if (!second) b.data(0);
    // The argument is evaluated before data() adds to the sum, so the checksum covers the data
    // bytes before it and not itself.
    b.data(static_cast<uint8_t>(b.sum));
    b.bytes.push_back(0xF7);
    return b.bytes;
}

// Slot p's record: cutoff p, MG frequency and delay from p, DEG1 attack p, DCO levels from p.
Record distinct(int p)
{
    Record r{};
    // The DCO1 level is split over two bytes. For p = 13 the upper part 13 >> 2 = 3 gives r[4] =
    // 0x60, the lower part 1 goes into r[5], and the DCO2 level 31 - 13 = 18 is placed above it,
    // making r[5] = 1 + 72 = 73.
    r[4] = static_cast<uint8_t>(((p % 32) >> 2) << 5);            // DCO1 level bits 2-4
    r[5] = static_cast<uint8_t>((p & 3) | ((31 - p % 32) << 2));  // DCO1 level bits 0-1, DCO2 level
    r[6] = static_cast<uint8_t>(p);
    // Low nibble p % 16, high nibble p / 16: slot 37 gives 0x25. Levels and attack repeat after 32
    // slots, but the cutoff in r[6] is p itself and so identifies a slot uniquely.
    r[7] = static_cast<uint8_t>((p % 16) | ((p / 16) << 4));
    r[9] = static_cast<uint8_t>(p % 32);
    return r;
}

std::vector<Record> distinctRecords()
{
    std::vector<Record> records;
    for (int p = 0; p < 64; ++p) records.push_back(distinct(p));
    return records;
}

class SysExTest : public ::testing::Test {
protected:
    void SetUp() override { k = fresh(); }
    void TearDown() override { k.reset(); }

    // Returns a prepared instance with a notification count of its own. Tests call it again inside
    // loops so that one case's programs and count don't carry over into the next.
    std::unique_ptr<NotifyingKestrel> fresh() const
    {
        auto instance = std::make_unique<NotifyingKestrel>();
        instance->prepare();
        return instance;
    }
    // Writes the bytes under the scratch folder and returns the path by value. Calling c_str() on
    // the result inside a load call is valid because the temporary string lives until that full
    // expression ends. Reusing a name replaces the earlier test file.
    std::string put(const char* name, const Bytes& bytes) const
    {
        writeFile(files / name, bytes);
        return (files / name).string();
    }
    std::string path(const char* name) const { return (files / name).string(); }

    play::ScratchHome home{"kestrel-sysex-home"};
    kestreltest::ScratchDir scratch{"kestrel-sysex"};
    // Must stay below scratch, because members are initialised in declaration order and this one
    // reads scratch's path.
    const fs::path files = scratch.path();
    std::unique_ptr<NotifyingKestrel> k;
};

TEST_F(SysExTest, ABankFillsEverySlotAndKeepsTheCurrentProgram)
{
    for (const int device : {1, 6, 12}) {
        k = fresh();
        ASSERT_TRUE(k->RestorePreset(17));
        k->setPlain(Param::Tune, 0.3);  // not carried by the record: back to its default
        // Starts as the opposite of the expected answer, so the check after the load passes only
        // if the import really sets it.
        bool isPoly800II = !(device == 12);
        const DumpResult result =
            k->loadBankFromSysEx(put("bank.syx", bankFile(device, distinctRecords())).c_str(), isPoly800II);
        ASSERT_TRUE(result) << device;
        EXPECT_EQ(isPoly800II, device == 12);
        if (device == 12) {
            EXPECT_STREQ(result.message, "Poly-800 II SysEx data was successfully loaded. Note that Delay and "
                                         "Equalizer settings are ignored.");
            EXPECT_STREQ(result.caption, "Poly-800 II SysEx Data Loaded");
        } else {
            EXPECT_STREQ(result.message, "Poly/EX-800 SysEx data was successfully loaded.");
            EXPECT_STREQ(result.caption, "Poly/EX-800 SysEx Data Loaded");
        }
        EXPECT_EQ(k->presetChanges, 1);

        for (int p = 0; p < 64; ++p) {
            expectImportedSlot(*k, p);
            const StateRead s = slotValues(*k, p);
            EXPECT_EQ(s.values[Param::DCO1Level], p % 32);
            EXPECT_EQ(s.values[Param::DCO2Level], 31 - p % 32);
            EXPECT_EQ(s.values[Param::VCFTrigger], 1);
            // The records leave all their unused bits at zero, and a Poly/EX-800 import reads that
            // as chorus on; the all-ones record in the clamping test reads as chorus off. A
            // Poly-800 II import gives 0 whatever the record says.
            EXPECT_EQ(s.values[Param::Chorus], device == 12 ? 0 : 1);
            EXPECT_EQ(s.values[Param::Bend], 2);  // a default the record does not carry
        }
        // Program 17 is current again and playing its imported record.
        expectProgram17CurrentAgain(*k);
        EXPECT_TRUE(k->legacyMode);
    }
}

TEST_F(SysExTest, ABankImportsRegardlessOfUpperBitsTheClosingByteAndFurtherBytes)
{
    // Loads an unaltered bank into a separate instance and returns its slots, as the result that
    // the altered file must reproduce.
    const auto reference = [&](int device) {
        auto other = fresh();
        bool ii = false;
        EXPECT_TRUE(other->loadBankFromSysEx(put("ref.syx", bankFile(device, distinctRecords())).c_str(), ii));
        return snapshot(*other).slots;
    };
    for (const int device : {1, 12}) {
        Bytes file = bankFile(device, distinctRecords(), {}, device == 12 ? 0xFF : 0);
        file.back() = 0x00;  // no closing F7
        // Sets bits 5 and 7 in every nibble byte, leaving the header and the closing byte alone.
        // The load is made without skipping the checksum, so the sum has to be taken from the low
        // nibbles only, just like the values.
        for (size_t i = 4; i + 1 < file.size(); ++i) file[i] |= 0xA0;
        bool ii = false;
        ASSERT_TRUE(k->loadBankFromSysEx(put("bank.syx", file).c_str(), ii));
        EXPECT_EQ(snapshot(*k).slots, reference(device)) << device;
        k = fresh();
    }
    // EX-800 and MIDI Dump Kit files import identically.
    EXPECT_EQ(reference(1), reference(6));
}

TEST_F(SysExTest, CodesBeyondARangeAreClamped)
{
    // With every bit set, each field carries its largest code. The cutoff byte reads 255 and must
    // end at 99, while a field whose range fills its bits, such as a level of 31, passes through
    // unchanged.
    Record all;
    all.fill(0xFF);
    bool ii = false;
    ASSERT_TRUE(k->loadBankFromSysEx(put("ff.syx", bankFile(1, std::vector<Record>(64, all))).c_str(), ii));
    const StateRead s = slotValues(*k, 0);
    const std::pair<int, double> expected[] = {
        {Param::DCO1Octave, 3},     {Param::DCO2Waveform, 2}, {Param::DCO2Interval, 12}, {Param::VCFCutoff, 99},
        {Param::VCFKbdTrack, 2},    {Param::DCOMode, 2},      {Param::Chorus, 0},        {Param::DCO1Level, 31},
        {Param::VCFResonance, 15},  {Param::DEG3Release, 31}, {Param::DCO2Detune, 3},    {Param::DCO2Feet2, 1},
        {Param::VCFEGIntensity, 15}};
    for (const auto& [param, value] : expected) EXPECT_EQ(s.values[param], value) << param;
}

TEST_F(SysExTest, ARefusedFileChangesNothing)
{
    const Bytes good = bankFile(1, distinctRecords());
    const Bytes goodII = bankFile(12, distinctRecords());
    const auto firstBytes = [](const Bytes& b, size_t n) { return Bytes(b.begin(), b.begin() + static_cast<long>(n)); };
    Bytes wrongType = good;
    wrongType[3] = 2;
    Bytes wrongStart = good, wrongMaker = good, wrongFamily = good;
    wrongStart[0] = 0xF1;
    wrongMaker[1] = 0x43;
    wrongFamily[2] = 0x22;
    struct Case {
        const char* what;
        Bytes bytes;
        bool headerAccepted;  // the sequence import, which reads less, takes the file
        bool poly800II;
    };
    const Case cases[] = {
        {"empty", {}, false, false},
        {"one byte", firstBytes(good, 1), false, false},
        {"two bytes", firstBytes(good, 2), false, false},
        {"three bytes", firstBytes(good, 3), false, false},
        {"header without D[0]", firstBytes(good, 5), false, false},
        {"device type 2", wrongType, false, false},
        {"first byte", wrongStart, false, false},
        {"second byte", wrongMaker, false, false},
        {"third byte", wrongFamily, false, false},
        {"Poly/EX-800 bank one byte short", firstBytes(good, 3269), true, false},
        {"Poly-800 II bank one byte short", firstBytes(goodII, 5379), true, true},
    };
    ASSERT_TRUE(k->RestorePreset(5));
    // A one-step sequence that is in none of the files, so a partly applied import would show up
    // in the snapshot comparison.
    k->sequence = {SeqStep{{{60, 90}}, false}};
    const programs::Snapshot before = snapshot(*k);
    for (const Case& c : cases) {
        const std::string file = put("bad.syx", c.bytes);
        // Again preset to the wrong value: the import must report the file's type even when it
        // refuses the file, true for a short Poly-800 II bank and false for a bad header.
        bool ii = !c.poly800II;
        const DumpResult bank = k->loadBankFromSysEx(file.c_str(), ii);
        EXPECT_FALSE(bank) << c.what;
        EXPECT_STREQ(bank.message, "Cannot load file!");
        EXPECT_STREQ(bank.caption, "Error");
        EXPECT_EQ(ii, c.poly800II) << c.what;
        EXPECT_EQ(snapshot(*k), before) << c.what;
        if (c.headerAccepted) continue;
        const DumpResult sequence = k->loadSeqFromSysEx(file.c_str());
        EXPECT_FALSE(sequence) << c.what;
        EXPECT_STREQ(sequence.message, "Cannot load file!");
        EXPECT_EQ(snapshot(*k), before) << c.what;
    }
    EXPECT_EQ(k->presetChanges, 0);

    // Paths that are no regular file, or none at all.
    mkfifo(path("fifo.syx").c_str(), 0600);
    fs::create_directory(files / "folder.syx");
    for (const std::string& bad : {std::string(), path("missing.syx"), path("fifo.syx"), path("folder.syx")}) {
        bool ii = false;
        EXPECT_FALSE(k->loadBankFromSysEx(bad.c_str(), ii)) << bad;
        EXPECT_FALSE(k->loadSeqFromSysEx(bad.c_str())) << bad;
    }
    bool ii = false;
    EXPECT_FALSE(k->loadBankFromSysEx(nullptr, ii));
    EXPECT_FALSE(k->loadSeqFromSysEx(nullptr));
}

// A file that ends right after the last byte the bank import reads has no checksum: it is
// damaged, and imports only with the check skipped.
TEST_F(SysExTest, TheShortestBanksImportOnlyWithTheChecksumSkipped)
{
    // The sizes are 4 + 2 * 1633 and 4 + 2 * 2688: everything up to the checksum byte, which is
    // left out together with the closing F7. One byte less is refused outright in the test above,
    // rather than reported as damaged.
    for (const auto& [device, size] : {std::pair{1, size_t{3270}}, std::pair{12, size_t{5380}}}) {
        Bytes file = bankFile(device, distinctRecords());
        file.resize(size);
        bool ii = false;
        const std::string path = put("short.syx", file);
        EXPECT_TRUE(k->loadBankFromSysEx(path.c_str(), ii).damaged) << device;
        ASSERT_TRUE(k->loadBankFromSysEx(path.c_str(), ii, DumpChecksum::Skip)) << device;
        EXPECT_EQ(slotValues(*k, 63).values[Param::VCFCutoff], 63);
    }
}

// Every data byte counts, the checksum's own included: one flipped byte anywhere refuses the
// file with nothing changed, and with the check skipped it loads as it reads.
TEST_F(SysExTest, AChecksumThatDoesNotMatchLoadsOnlyWithTheCheckSkipped)
{
    // One three-note chord, two rests and then the zero fill that ends the sequence, hence three
    // steps when undamaged. The second rest is D[5], the byte flipped in the sequence case below.
    const Bytes area = {0x3C, 0x40, 0xC3, 1, 1};
    for (const int device : {1, 12}) {
        SCOPED_TRACE(device);
        const Bytes good = bankFile(device, distinctRecords(), area);
        ASSERT_TRUE(sysexbank::checksumMatches(good.data(), good.size()));
        // Takes off the four header bytes and the closing F7, then counts two file bytes per data
        // byte. The checksum is the last of these, at dataCount - 1.
        const size_t dataCount = (good.size() - 5) / 2;
        // Record start plus 6, the cutoff's place in the record: D[399] in the Poly/EX-800 layout
        // and D[1160] in the Poly-800 II layout.
        const size_t slot5Cutoff = (device == 12 ? 1024 + 26 * 5 : 288 + 21 * 5) + 6;
        // Data byte i's low nibble in the file.
        const auto flipped = [&good](size_t i, uint8_t bits) {
            Bytes b = good;
            b[4 + 2 * i] ^= bits;
            return b;
        };
        const struct {
            const char* what;
            Bytes file;
            int cutoff5;   // slot 5's cutoff once loaded
            // Flipping 0x08 in slot 5's cutoff gives 5 ^ 8 = 13, which must be loaded as it stands
            // once the check is skipped.
            size_t steps;  // the sequence once loaded
        } cases[] = {
            {"a record byte", flipped(slot5Cutoff, 0x08), 5 ^ 0x08, 3},
            {"a sequence byte", flipped(5, 0x01), 5, 2},  // the second rest becomes the end code
            {"a reserved byte", flipped(0, 0x01), 5, 3},
            {"the checksum", flipped(dataCount - 1, 0x04), 5, 3},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            k = fresh();
            ASSERT_TRUE(k->RestorePreset(5));
            k->sequence = {SeqStep{{{60, 90}}, false}};
            const programs::Snapshot before = snapshot(*k);
            const std::string path = put("damaged.syx", c.file);
            bool ii = device != 12;
            // Both imports run while the list is built, before the first pass of the loop body.
            // The snapshot comparison therefore covers the two refusals together.
            for (const DumpResult& refused :
                 {k->loadBankFromSysEx(path.c_str(), ii), k->loadSeqFromSysEx(path.c_str())}) {
                programs::expectDamaged(refused);
                EXPECT_EQ(snapshot(*k), before);
            }
            EXPECT_EQ(k->presetChanges, 0);

            const DumpResult bank = k->loadBankFromSysEx(path.c_str(), ii, DumpChecksum::Skip);
            ASSERT_TRUE(bank);
            EXPECT_FALSE(bank.damaged);
            EXPECT_EQ(ii, device == 12);
            EXPECT_EQ(slotValues(*k, 5).values[Param::VCFCutoff], c.cutoff5);
            ASSERT_TRUE(k->loadSeqFromSysEx(path.c_str(), DumpChecksum::Skip));
            EXPECT_EQ(k->sequence.size(), c.steps);
        }
    }
}

TEST_F(SysExTest, ASequenceReplacesOnlyTheCurrentProgramsSteps)
{
    ASSERT_TRUE(k->RestorePreset(9));
    k->setPlain(Param::VCFCutoff, 42);  // an edit not yet stored
    k->chordMemory = {4, 7};
    k->seqStepIndex = 3;
    const programs::Snapshot before = snapshot(*k);

    // The codes read as a chord, two ties, a rest and the end code 0, so four steps; the 1 after
    // the end code must not be decoded. In the chord, 0x80 marks the last note and the pitch is
    // the low seven bits plus 24: 0xC3 gives 67 + 24 = 91. The file holds no velocities, and
    // imported notes get 100.
    const DumpResult result =
        k->loadSeqFromSysEx(put("seq.syx", bankFile(1, distinctRecords(), {0x3C, 0x40, 0xC3, 2, 2, 1, 0, 1})).c_str());
    ASSERT_TRUE(result);
    EXPECT_STREQ(result.message, "Poly-800 I/II SysEx sequence was successfully loaded.");
    EXPECT_STREQ(result.caption, "Poly-800 I/II SysEx Sequence Loaded");
    EXPECT_EQ(k->presetChanges, 1);
    ASSERT_EQ(k->sequence.size(), 4u);
    EXPECT_EQ(k->sequence[0].notes.size(), 3u);
    EXPECT_EQ(k->sequence[0].notes[2].note, 91);
    EXPECT_EQ(k->sequence[0].notes[2].velocity, 100);
    EXPECT_TRUE(k->sequence[2].tie);
    // A tie takes over the notes of the step before it, here through two ties in a row.
    EXPECT_EQ(k->sequence[2].notes.size(), 3u);
    EXPECT_TRUE(k->sequence[3].notes.empty());
    EXPECT_EQ(k->seqStepIndex, 0);

    programs::expectOnlyProgram9sSequenceChanged(*k, before, 4);
}

TEST_F(SysExTest, SequenceAreasEndAtTheirLimitOrTheFile)
{
    // Longer than the 256-byte area, so bankFile() cuts it there for the Poly/EX-800 layout, while
    // the 1000-byte area takes all 300 and still has zeros left to end on.
    const Bytes rests(300, 1);
    struct Case {
        const char* what;
        Bytes file;
        size_t steps;
    };
    Bytes endsInArea = bankFile(1, distinctRecords(), {1, 1, 1, 0x3C});
    endsInArea.resize(4 + 2 * 4);  // D[0] and three rests
    Bytes endsInChord = bankFile(1, distinctRecords(), {1, 1, 0x3C, 0x40, 0xC3});
    // Keeps D[0] to D[4], so the chord loses its last note, the one with 0x80 set. An unfinished
    // chord is dropped whole and only the two rests count.
    endsInChord.resize(4 + 2 * 5);
    Bytes oddEnd = bankFile(1, distinctRecords(), {1, 1, 1});
    oddEnd.resize(4 + 2 * 3 + 1);  // the third rest's high nibble is missing
    const Case cases[] = {
        {"empty area", bankFile(1, distinctRecords()), 0},
        {"256 rests in the Poly/EX-800 layout", bankFile(1, distinctRecords(), rests), 256},
        {"300 rests in the Poly-800 II layout", bankFile(12, distinctRecords(), rests), 300},
        {"file ends inside the area", endsInArea, 3},
        {"file ends inside a chord", endsInChord, 2},
        {"file ends inside a data byte", oddEnd, 2},
        {"no data byte after D[0]", Bytes{0xF0, 0x42, 0x21, 6, 0, 0}, 0},
    };
    // A file cut short has no checksum: these load only with the check skipped.
    for (const Case& c : cases) {
        // Starts from one step so that the cases expecting zero prove the old sequence was
        // replaced by an empty one.
        k->sequence = {SeqStep{{{60, 90}}, false}};
        ASSERT_TRUE(k->loadSeqFromSysEx(put("seq.syx", c.file).c_str(), DumpChecksum::Skip)) << c.what;
        EXPECT_EQ(k->sequence.size(), c.steps) << c.what;
    }
    // 256 rests run on into D[257]: whatever it holds is not decoded.
    Bytes behind = bankFile(1, distinctRecords(), rests);
    // Makes D[257] read 0xBC, which inside the area would be a complete single-note step. Decoding
    // one byte too far would give 257 steps.
    behind[4 + 2 * 257] = 0x0C;
    behind[4 + 2 * 257 + 1] = 0x0B;
    ASSERT_TRUE(k->loadSeqFromSysEx(put("seq.syx", behind).c_str(), DumpChecksum::Skip));
    EXPECT_EQ(k->sequence.size(), 256u);
}

// Programs with every record field distinct from slot to slot.
void giveDistinctPrograms(Kestrel& k)
{
    const std::vector<std::pair<int, int>> ranges = {
        {Param::DCO1Octave, 3},  {Param::DCO2Octave, 3},      {Param::DCO1Waveform, 2},  {Param::DCO2Waveform, 2},
        {Param::DCO1Feet16, 1},  {Param::DCO1Feet8, 1},       {Param::DCO1Feet4, 1},     {Param::DCO1Feet2, 1},
        {Param::DCO2Feet16, 1},  {Param::DCO2Feet8, 1},       {Param::DCO2Feet4, 1},     {Param::DCO2Feet2, 1},
        {Param::DCO2Detune, 3},  {Param::Chorus, 1},          {Param::DCOMode, 2},       {Param::DCO2Interval, 12},
        {Param::NoiseLevel, 15}, {Param::VCFEGIntensity, 15}, {Param::VCFEGPolarity, 2}, {Param::DCO1Level, 31},
        {Param::DCO2Level, 31},  {Param::VCFCutoff, 99},      {Param::VCFTrigger, 2},    {Param::MGFrequency, 15},
        {Param::MGDelay, 15},    {Param::MGDCO, 15},          {Param::MGVCF, 15},        {Param::VCFResonance, 15},
        {Param::VCFKbdTrack, 2}};
    for (int p = 0; p < 64; ++p) {
        k.RestorePreset(p);
        int salt = 7 * p + 3;
        for (const auto& [param, max] : ranges) {
            const int min = static_cast<int>(k.GetParam(param)->GetMin());
            // The salt advances with each parameter, so fields of equal width don't all get the
            // same value within a slot. The modulus keeps the value in range: slot 1 reaches the
            // cutoff with salt 31, and (31 * 5 + 1) % 100 = 56 for a range of 0 to 99.
            k.GetParam(param)->Set(min + (salt++ * 5 + p) % (max - min + 1));
        }
        for (int param = Param::DEG1Attack; param <= Param::DEG3Release; ++param)
            k.GetParam(param)->Set((p * 3 + param) % 32);
        k.ModifyCurrentPreset(nullptr);
    }
}

TEST_F(SysExTest, AnExportReadsBackForEveryTarget)
{
    giveDistinctPrograms(*k);
    ASSERT_TRUE(k->RestorePreset(40));
    k->setPlain(Param::Bend, 2);
    // Covers each kind of step: a chord, a tie, a rest and a single note. Note 24 is the lowest
    // code, 0, and is told apart from the end code only by its 0x80 flag, so it is written as
    // 0x80.
    k->sequence = {SeqStep{{{84, 90}, {88, 30}, {91, 100}}, false}, SeqStep{{}, true}, SeqStep{{}, false},
                   SeqStep{{{24, 64}}, false}};
    k->ModifyCurrentPreset(nullptr);
    const programs::Snapshot before = snapshot(*k);

    std::map<int, Bytes> written;
    for (const auto device : {Properties::EX800, Properties::MidiDumpKit, Properties::Poly800II}) {
        const std::string file = path("out.syx");
        const DumpResult result = k->saveBankToSysEx(file.c_str(), device);
        ASSERT_TRUE(result) << device;
        EXPECT_STREQ(result.message, "");
        EXPECT_EQ(k->GetCurrentPresetIdx(), 40);
        EXPECT_EQ(k->presetChanges, 0);
        const Bytes b = readFile(file);
        written[device] = b;
        const bool second = device == Properties::Poly800II;
        ASSERT_EQ(b.size(), second ? 5383u : 3273u);
        EXPECT_EQ(Bytes(b.begin(), b.begin() + 4), (Bytes{0xF0, 0x42, 0x21, static_cast<uint8_t>(device)}));
        EXPECT_EQ(b.back(), 0xF7);
        const size_t n = (b.size() - 5) / 2;
        std::vector<int> d(n);
        for (size_t i = 0; i < n; ++i) {
            ASSERT_LE(b[4 + 2 * i], 0x0F);
            ASSERT_LE(b[5 + 2 * i], 0x0F);
            d[i] = b[4 + 2 * i] | b[5 + 2 * i] << 4;
        }
        EXPECT_EQ(d[n - 1], std::accumulate(d.begin(), d.end() - 1, 0) % 256);
        // The member keeps the full sum, whereas the file holds it modulo 256.
        EXPECT_EQ(k->sysexChecksum, std::accumulate(d.begin(), d.end() - 1, 0));
        EXPECT_EQ(std::vector<int>(d.begin() + 1, d.begin() + 8), (std::vector<int>{0x3C, 0x40, 0xC3, 2, 1, 0x80, 0}));
        if (second) {
            for (int p = 0; p < 64; ++p) {
                EXPECT_EQ(d[1024 + 26 * p + 2] & 0x80, 0);
                for (int i = 21; i < 26; ++i) EXPECT_EQ(d[1024 + 26 * p + i], 0);
            }
        } else {
            EXPECT_EQ(d[266], 10);  // Bend 2
        }

        // Read back into another instance.
        auto other = fresh();
        bool ii = false;
        ASSERT_TRUE(other->loadBankFromSysEx(file.c_str(), ii));
        EXPECT_EQ(ii, second);
        for (int p = 0; p < 64; ++p) {
            const StateRead from = slotValues(*k, p), to = slotValues(*other, p);
            for (int param = Param::DCO1Octave; param <= Param::MGVCF; ++param) {
                // The chorus setting does not survive a Poly-800 II file and reads back as 0; the
                // other parameters in this range must match exactly.
                const double expected = param == Param::Chorus && second ? 0 : from.values[param];
                EXPECT_EQ(to.values[param], expected) << "slot " << p << " param " << param;
            }
        }
        ASSERT_TRUE(other->loadSeqFromSysEx(file.c_str()));
        ASSERT_EQ(other->sequence.size(), 4u);
        EXPECT_EQ(other->sequence[1].notes.size(), 3u);  // the tie after the chord repeats it
        EXPECT_TRUE(other->sequence[2].notes.empty());
        EXPECT_EQ(other->sequence[3].notes.at(0).note, 24);
    }
    // An export stores nothing.
    EXPECT_EQ(snapshot(*k), before);
    // EX-800 and MIDI Dump Kit files differ only in the device type.
    Bytes ex = written[Properties::EX800];
    // The checksum covers only data bytes, so changing the device byte in the header needs no new
    // checksum for the files to compare equal.
    ex[3] = Properties::MidiDumpKit;
    EXPECT_EQ(ex, written[Properties::MidiDumpKit]);
}

TEST_F(SysExTest, TheBendByteFollowsTheBendRange)
{
    // The range 0 to 12 is scaled to 0 to 63 and rounded down: a bend of 2 gives 2 * 63 / 12 =
    // 10.5, stored as 10.
    const int expected[] = {0, 5, 10, 15, 21, 26, 31, 36, 42, 47, 52, 57, 63};
    for (int bend = 0; bend <= 12; ++bend) {
        k->setPlain(Param::Bend, bend);
        k->ModifyCurrentPreset(nullptr);
        ASSERT_TRUE(k->saveBankToSysEx(path("bend.syx").c_str(), Properties::EX800));
        const Bytes b = readFile(files / "bend.syx");
        EXPECT_EQ(b[4 + 2 * 266] | b[5 + 2 * 266] << 4, expected[bend]) << bend;
    }
}

TEST_F(SysExTest, AFailedExportIsReported)
{
    ASSERT_TRUE(k->RestorePreset(12));
    fs::create_directory(files / "folder.syx");
    for (const std::string& bad : {std::string(), path("folder.syx"), path("no/such/folder.syx")}) {
        const DumpResult result = k->saveBankToSysEx(bad.c_str(), Properties::EX800);
        EXPECT_FALSE(result) << bad;
        EXPECT_STREQ(result.message, "Cannot save file!");
        EXPECT_STREQ(result.caption, "Error");
    }
    EXPECT_FALSE(k->saveBankToSysEx(nullptr, Properties::EX800));
    // 2 is none of the supported device types. The export must refuse it before creating the file,
    // which the next check confirms.
    EXPECT_FALSE(k->saveBankToSysEx(path("odd.syx").c_str(), static_cast<Properties::MidiDeviceID>(2)));
    EXPECT_FALSE(fs::exists(files / "odd.syx"));
    // A device is refused before anything is written (a full disk: saves_test.cpp).
    if (fs::exists("/dev/full")) {
        for (const auto device : {Properties::EX800, Properties::Poly800II})
            EXPECT_FALSE(k->saveBankToSysEx("/dev/full", device)) << device;
    }
    EXPECT_EQ(k->GetCurrentPresetIdx(), 12);
}

TEST_F(SysExTest, ASlotThatCannotBeSelectedIsNeverWrittenThroughAnother)
{
    giveDistinctPrograms(*k);
    ASSERT_TRUE(k->RestorePreset(3));
    const programs::Snapshot before = snapshot(*k);
    IPreset* broken = k->GetPreset(20);
    // Replaces slot 20's stored state with a single byte, too little to restore a program from.
    // The snapshot was taken before this, so slot 20 differs from it by the test's own doing.
    broken->mChunk.Clear();
    broken->mChunk.PutBytes("x", 1);

    // The export cannot read it: reported, and no other slot changed.
    EXPECT_FALSE(k->saveBankToSysEx(path("out.syx").c_str(), Properties::EX800));
    EXPECT_EQ(k->GetCurrentPresetIdx(), 3);
    programs::Snapshot after = snapshot(*k);
    // Puts the earlier slot 20 back into the copy only, so the comparison covers everything except
    // the slot broken on purpose.
    after.slots[20] = before.slots[20];
    EXPECT_EQ(after, before);

    // The import replaces it with its own record and leaves slot 3's neighbours to theirs.
    bool ii = false;
    ASSERT_TRUE(k->loadBankFromSysEx(put("bank.syx", bankFile(1, distinctRecords())).c_str(), ii));
    // Checks the current slot, the broken one and both its neighbours. A record written through
    // the wrong slot would show as a cutoff that differs from the slot number.
    for (const int p : {3, 19, 20, 21}) EXPECT_EQ(slotValues(*k, p).values[Param::VCFCutoff], p) << p;
    // Names count banks of eight from 1: slot 20 is 20 / 8 + 1 = 3 and 20 % 8 + 1 = 5.
    EXPECT_STREQ(k->GetPresetName(20), "Program 3-5");
    EXPECT_EQ(k->GetCurrentPresetIdx(), 3);
}

}  // namespace
