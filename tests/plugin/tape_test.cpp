// Bank and sequence import from tape recordings, which the test encoder draws from a byte
// stream of either layout.
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <limits>
#include <numeric>
#include <string>
#include <vector>

#include "file.h"
#include "profile.h"
#include "programs_fixture.h"
#include "tapereader.h"
#include "tapesignal.h"

namespace {

namespace fs = std::filesystem;
using hwprogram::Record;
using programs::snapshot;
using Bytes = std::vector<uint8_t>;

// Encodes made-up dumps as audio recordings, has the instrument import them, and compares what it
// then holds with what was encoded. A Stream lays out the bytes, the fixture's record() writes
// them as a recording, and loadBankFromTape() or loadSeqFromTape() decodes that file again. Bank
// tests then look at the 64 program slots, sequence tests at the current program's steps, and
// others at the settings written to the ini file. The decoder's settings live in the static
// TapeReader::parameters, which outlives any one instrument, so the fixture resets them before and
// after each test.
class NotifyingKestrel : public programs::CountingKestrel {
public:
    void InformHostOfPresetChange() override { ++presetChanges; }
    int presetChanges = 0;
};

// Slot p's record: cutoff p, MG frequency and delay from p, DEG1 attack p, DCO1 level p.
Record distinct(int p)
{
    // Slot 37 gives r[4] = 0x20, r[5] = 1, r[6] = 37, r[7] = 0x25 and r[9] = 5. Values taken
    // modulo 32 repeat in the upper half of the bank, so slots 32 apart differ only in r[6] and
    // r[7].
    Record r{};
    // The five-bit level is split: its upper three bits go to the top of r[4], its lower two to
    // the bottom of r[5]. Level 5 becomes 0x20 and 1.
    r[4] = static_cast<uint8_t>(((p % 32) >> 2) << 5);
    r[5] = static_cast<uint8_t>(p & 3);
    r[6] = static_cast<uint8_t>(p);
    r[7] = static_cast<uint8_t>((p % 16) | ((p / 16) << 4));
    r[9] = static_cast<uint8_t>(p % 32);
    return r;
}

// The byte stream of a tape dump. From its third byte on it holds the data bytes of a SysEx
// bank, the last of them their checksum. Bytes that no import reads are `other`; the first
// and the last are never 0xFF, which the leader and the trailer would take.
struct Stream {
    bool poly800II = false;
    Bytes area;
    uint8_t other = 0x5A;
    uint8_t further = 0;
    bool checksum = true;  // false: the last byte is `other` too
    // A checksum of 0xFF, which the closing run of 0xFF bytes swallows on tape.
    bool checksumFF = false;
    std::vector<Record> records = [] {
        std::vector<Record> all;
        for (int p = 0; p < 64; ++p) all.push_back(distinct(p));
        return all;
    }();

    Bytes bytes() const
    {
        Bytes out(3, other);
        const size_t areaSize = poly800II ? 1000 : 256;
        for (size_t i = 0; i < areaSize; ++i) out.push_back(i < area.size() ? area[i] : 0);
        const size_t afterArea = out.size();
        out.insert(out.end(), poly800II ? 23 : 31, other);
        for (const Record& r : records) {
            out.insert(out.end(), r.begin(), r.end());
            if (poly800II) out.insert(out.end(), 5, further);
        }
        if (!poly800II) out.push_back(other);
        unsigned sum = std::accumulate(out.begin() + 2, out.end(), 0u);
        // Moved by a byte no import reads.
        const uint8_t wanted = static_cast<uint8_t>(checksumFF ? 0xFF : sum % 256 == 0xFF ? 0 : sum);
        out[afterArea] = static_cast<uint8_t>(out[afterArea] + wanted - sum);
        sum = wanted;
        out.push_back(checksum ? static_cast<uint8_t>(sum) : other);
        return out;
    }
};

// Slot 5's cutoff in the stream.
size_t slot5Cutoff(bool poly800II)
{
    return (poly800II ? 1026 + 26 * 5 : 290 + 21 * 5) + 6;
}

using programs::expectImportedSlot;
using programs::expectProgram17CurrentAgain;
using programs::slotValues;

class TapeImportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TapeReader::parameters = {};
        k = fresh();
    }
    void TearDown() override
    {
        // The instrument goes before the settings are reset and before the scratch folders, which
        // are members, are removed.
        k.reset();
        TapeReader::parameters = {};
    }

    std::unique_ptr<NotifyingKestrel> fresh() const
    {
        auto instance = std::make_unique<NotifyingKestrel>();
        instance->prepare();
        return instance;
    }
    // Calls without a name share one path, so such a recording has to be loaded before the next
    // one is made.
    std::string record(const Bytes& stream, const char* name = "tape.wav") const
    {
        const std::string path = (files / name).string();
        tapesignal::writeTape(path, stream);
        return path;
    }
    std::string tapeSetting(const char* key) const
    {
        char value[256];
        const std::string ini = (home.path() / "music" / "QuillfernMusic" / "kestrel.ini").string();
        GetPrivateProfileString("Tape Read", key, "<none>", value, sizeof value, ini.c_str());
        return value;
    }

    play::ScratchHome home{"kestrel-tape-home"};
    kestreltest::ScratchDir scratch{"kestrel-tape"};
    // Initialised from scratch, so it must stay declared after it.
    const fs::path files = scratch.path();
    std::unique_ptr<NotifyingKestrel> k;
};

TEST_F(TapeImportTest, ABankFillsEverySlotAndKeepsTheCurrentProgram)
{
    for (const bool second : {false, true}) {
        SCOPED_TRACE(second ? "Poly-800 II" : "Poly/EX-800");
        // A new instance for each layout starts presetChanges at 0 and leaves no slots from the
        // previous pass.
        k = fresh();
        ASSERT_TRUE(k->RestorePreset(17));
        k->setPlain(Param::Tune, 0.3);  // not carried by the record: back to its default
        Stream stream;
        stream.poly800II = second;
        stream.records[0][5] = 0x10;  // DCO2 level 4 from bits 2-6, DCO1 level 0
        stream.records[1][5] = 0x7C;  // DCO2 level 31
        stream.records[2][2] = 0x80;  // chorus off where the layout has the bit
        // Starts as the wrong answer, so the check below passes only if the import writes the
        // detected layout.
        bool isPoly800II = !second;
        const DumpResult result = k->loadBankFromTape(record(stream.bytes()).c_str(), isPoly800II);
        ASSERT_TRUE(result);
        EXPECT_EQ(isPoly800II, second);
        if (second) {
            EXPECT_STREQ(result.message, "Poly-800 II Tape data was successfully loaded. Note that Delay and "
                                         "Equalizer settings are ignored.");
            EXPECT_STREQ(result.caption, "Poly-800 II Tape Data Loaded");
        } else {
            EXPECT_STREQ(result.message, "Poly/EX-800 Tape data was successfully loaded.");
            EXPECT_STREQ(result.caption, "Poly/EX-800 Tape Data Loaded");
        }
        EXPECT_EQ(k->presetChanges, 1);

        for (int p = 0; p < 64; ++p) {
            expectImportedSlot(*k, p);
            // The condition groups as (second || p == 2) ? 0 : 1. The first layout has chorus on
            // unless the bit set above turns it off; the second layout yields 0 for every slot.
            EXPECT_EQ(slotValues(*k, p).values[Param::Chorus], second || p == 2 ? 0 : 1) << p;
        }
        EXPECT_EQ(slotValues(*k, 0).values[Param::DCO2Level], 4);
        EXPECT_EQ(slotValues(*k, 0).values[Param::DCO1Level], 0);
        EXPECT_EQ(slotValues(*k, 1).values[Param::DCO2Level], 31);
        // Record 5 has 0x20 in r[4] and 1 in r[5], and the two parts join again as 1 * 4 + 1 = 5.
        EXPECT_EQ(slotValues(*k, 5).values[Param::DCO1Level], 5);

        expectProgram17CurrentAgain(*k);
    }
}

TEST_F(TapeImportTest, OnlyTheRecordsOfTheStreamCount)
{
    for (const bool second : {false, true}) {
        Stream plain, busy;
        plain.poly800II = busy.poly800II = second;
        // In the Poly-800 II layout these 256 codes fill only the start of the area, and zeros
        // make up the rest of the 1000.
        busy.area = Bytes(256, 0x3C);
        busy.other = 0xA7;
        busy.further = 0xFF;
        bool ii = false;
        ASSERT_TRUE(k->loadBankFromTape(record(plain.bytes()).c_str(), ii));
        // The busy stream goes into a second instance, so both sets of slots exist side by side
        // for the comparison. The records are the same in both streams.
        auto other = fresh();
        ASSERT_TRUE(other->loadBankFromTape(record(busy.bytes()).c_str(), ii));
        EXPECT_EQ(snapshot(*other).slots, snapshot(*k).slots) << second;
    }
}

TEST_F(TapeImportTest, ARecordingThatIsNoWholeStreamChangesNothing)
{
    k->saveConfig(File::LoadTapeBank);
    TapeReader::parameters.threshold = 45;
    Stream second;
    second.poly800II = true;
    const Bytes good = Stream{}.bytes();
    const Bytes goodII = second.bytes();
    const auto cut = [](Bytes b, size_t bytes) {
        b.erase(b.end() - static_cast<std::ptrdiff_t>(bytes), b.end());
        return b;
    };
    const auto longer = [](Bytes b) {
        b.push_back(0x33);
        return b;
    };
    tapesignal::writeFile((files / "noise.wav").string(), tapesignal::wav({std::vector<double>(20000, 0.0)}, 44100));
    const std::pair<const char*, std::string> cases[] = {
        {"1614 bytes", record(cut(good, 22), "1614.wav")},
        {"1637 bytes", record(longer(good), "1637.wav")},
        {"2669 bytes", record(cut(goodII, 22), "2669.wav")},
        {"2692 bytes", record(longer(goodII), "2692.wav")},
        {"silence", (files / "noise.wav").string()},
        {"missing file", (files / "missing.wav").string()},
        {"empty path", ""},
    };

    ASSERT_TRUE(k->RestorePreset(5));
    k->sequence = {SeqStep{{{60, 90}}, false}};
    const programs::Snapshot before = snapshot(*k);
    for (const auto& [what, path] : cases) {
        bool ii = true;
        const DumpResult bank = k->loadBankFromTape(path.c_str(), ii);
        EXPECT_FALSE(bank) << what;
        EXPECT_STREQ(bank.message, "Cannot load file!");
        EXPECT_STREQ(bank.caption, "Error");
        EXPECT_TRUE(ii) << what;
        const DumpResult sequence = k->loadSeqFromTape(path.c_str());
        EXPECT_FALSE(sequence) << what;
        EXPECT_STREQ(sequence.message, "Cannot load file!");
        EXPECT_EQ(snapshot(*k), before) << what;
    }
    bool ii = false;
    EXPECT_FALSE(k->loadBankFromTape(nullptr, ii));
    EXPECT_FALSE(k->loadSeqFromTape(nullptr));
    EXPECT_EQ(k->presetChanges, 0);
    // The settings of a failed decode are not remembered.
    EXPECT_EQ(tapeSetting("Threshold"), "50");
}

// The closing run takes the 0xFF bytes that end the data with it: a dump whose checksum is
// 0xFF loads, and a stream cut by no more than a closing run is asked about, as damaged.
TEST_F(TapeImportTest, TheBytesTheClosingRunTookAreGivenBack)
{
    for (const bool second : {false, true}) {
        SCOPED_TRACE(second ? "Poly-800 II" : "Poly/EX-800");
        Stream ff;
        ff.poly800II = second;
        ff.checksumFF = true;
        ff.area = {0x3C, 0x40, 0xC3, 2, 2, 1, 0, 1};
        const Bytes stream = ff.bytes();
        ASSERT_EQ(stream.back(), 0xFF);
        {
            TapeReader reader(record(stream).c_str());
            ASSERT_EQ(reader.readData() + 1, static_cast<int>(stream.size()));
        }
        k = fresh();
        bool ii = !second;
        ASSERT_TRUE(k->loadBankFromTape(record(stream).c_str(), ii));
        EXPECT_EQ(ii, second);
        for (int p = 0; p < 64; ++p) expectImportedSlot(*k, p);
        ASSERT_TRUE(k->loadSeqFromTape(record(stream).c_str()));
        EXPECT_EQ(k->sequence.size(), 4u);

        Stream plain;
        plain.poly800II = second;
        for (const size_t missing : {size_t{1}, size_t{21}}) {
            Bytes cut = plain.bytes();
            cut.resize(cut.size() - missing);
            if (cut.back() == 0xFF) cut.back() = 0x5A;
            const programs::Snapshot before = snapshot(*k);
            EXPECT_TRUE(k->loadBankFromTape(record(cut).c_str(), ii).damaged) << missing;
            EXPECT_TRUE(k->loadSeqFromTape(record(cut).c_str()).damaged) << missing;
            EXPECT_EQ(snapshot(*k), before);
        }
    }
}

TEST_F(TapeImportTest, ASuccessfulImportSavesTheTapeSettings)
{
    // A reference to the shared settings, so later assignments reach the next import directly.
    TapeReader::Parameters& settings = TapeReader::parameters;
    settings.highpassEnabled = true;
    settings.highpassFrequency = 200;
    settings.lowpassEnabled = true;
    settings.lowpassFrequency = 7000;
    settings.threshold = 40;
    bool ii = false;
    ASSERT_TRUE(k->loadBankFromTape(record(Stream{}.bytes()).c_str(), ii));
    EXPECT_EQ(tapeSetting("Highpass Enabled"), "true");
    EXPECT_EQ(tapeSetting("Highpass Frequency"), "200");
    EXPECT_EQ(tapeSetting("Lowpass Enabled"), "true");
    EXPECT_EQ(tapeSetting("Lowpass Frequency"), "7000");
    EXPECT_EQ(tapeSetting("Threshold"), "40");

    settings.lowpassEnabled = false;
    settings.threshold = 35;
    ASSERT_TRUE(k->loadSeqFromTape(record(Stream{}.bytes()).c_str()));
    EXPECT_EQ(tapeSetting("Lowpass Enabled"), "false");
    EXPECT_EQ(tapeSetting("Threshold"), "35");

    // A value the decoder could not use was replaced by its initial one, and that is kept.
    settings.threshold = std::numeric_limits<double>::infinity();
    // The highpass is still enabled from above, so this frequency belongs to a filter that is
    // switched on.
    settings.highpassFrequency = std::nan("");
    ASSERT_TRUE(k->loadSeqFromTape(record(Stream{}.bytes()).c_str()));
    EXPECT_EQ(settings.threshold, 50);
    EXPECT_EQ(settings.highpassFrequency, 330);
    EXPECT_EQ(tapeSetting("Threshold"), "50");
    EXPECT_EQ(tapeSetting("Highpass Frequency"), "330");
}

TEST_F(TapeImportTest, ASequenceReplacesOnlyTheCurrentProgramsSteps)
{
    ASSERT_TRUE(k->RestorePreset(9));
    k->setPlain(Param::VCFCutoff, 42);  // an edit not yet stored
    k->chordMemory = {4, 7};
    k->seqStepIndex = 3;
    const programs::Snapshot before = snapshot(*k);

    Stream stream;
    // Note codes are raised by 24, and the top bit marks a chord's last note: 0x3C, 0x40 and 0xC3
    // give 84, 88 and 91. Each 2 is a tie that repeats the chord, 1 is a rest and 0 ends the
    // sequence, so the final 1 is not read. That makes four steps.
    stream.area = {0x3C, 0x40, 0xC3, 2, 2, 1, 0, 1};
    const DumpResult result = k->loadSeqFromTape(record(stream.bytes()).c_str());
    ASSERT_TRUE(result);
    EXPECT_STREQ(result.message, "Poly-800 I/II Tape sequence was successfully loaded.");
    EXPECT_STREQ(result.caption, "Poly-800 I/II Tape Sequence Loaded");
    EXPECT_EQ(k->presetChanges, 1);
    ASSERT_EQ(k->sequence.size(), 4u);
    ASSERT_EQ(k->sequence[0].notes.size(), 3u);
    EXPECT_EQ(k->sequence[0].notes[0].note, 84);
    EXPECT_EQ(k->sequence[0].notes[2].note, 91);
    EXPECT_EQ(k->sequence[0].notes[2].velocity, 100);
    EXPECT_TRUE(k->sequence[1].tie && k->sequence[2].tie);
    EXPECT_EQ(k->sequence[2].notes.size(), 3u);
    EXPECT_TRUE(k->sequence[3].notes.empty());
    EXPECT_FALSE(k->sequence[3].tie);
    // The index was 3 before the import, so the 0 shows that playback starts over with the new
    // steps.
    EXPECT_EQ(k->seqStepIndex, 0);

    programs::expectOnlyProgram9sSequenceChanged(*k, before, 4);
}

TEST_F(TapeImportTest, SequenceAreasEndAtAnEndCodeTheLimitOrTheStream)
{
    const auto repeat = [](std::initializer_list<std::pair<size_t, Bytes>> runs) {
        Bytes out;
        for (const auto& [count, pattern] : runs)
            for (size_t i = 0; i < count; ++i) out.insert(out.end(), pattern.begin(), pattern.end());
        return out;
    };
    struct Case {
        const char* what;
        Stream stream;
        size_t steps;
    };
    Stream endCode, rests, restsAndTies, restsAndChords, tiesAtTheLimit, secondRests, cutChord;
    endCode.area = {0, 1, 1};
    rests.area = repeat({{256, {1}}});
    restsAndTies.area = repeat({{200, {1}}, {56, {2}}});
    // 78 two-note chords fill the area; the decode runs on through the 31 rests after it
    // up to the first record, which begins with 0.
    restsAndChords.area = repeat({{100, {1}}, {78, {0x30, 0xB4}}});
    restsAndChords.other = 0x01;
    tiesAtTheLimit.area = repeat({{254, {1}}, {1, {0xBC}}, {2, {2}}});
    secondRests.poly800II = true;
    secondRests.area = repeat({{1000, {1}}});
    // Note codes without the last-note bit up to the end of the stream (the checksum would
    // end the chord, so it is left out, and the check skipped): the cut chord is left out.
    cutChord.area = repeat({{10, {1}}, {246, {0x30}}});
    cutChord.other = 0x30;
    cutChord.checksum = false;
    for (Record& r : cutChord.records) r.fill(0x30);
    const Case cases[] = {
        {"end code first", endCode, 0},
        {"256 rests", rests, 256},
        {"200 rests and 56 ties", restsAndTies, 256},
        {"chords without an end code", restsAndChords, 100 + 78 + 31},
        {"a chord's ties at the limit", tiesAtTheLimit, 256},
        {"1000 rests in the Poly-800 II layout", secondRests, 1000},
        {"a chord cut off by the end of the stream", cutChord, 10},
    };
    for (const Case& c : cases) {
        k->sequence = {SeqStep{{{60, 90}}, false}};
        const DumpChecksum checksum = c.stream.checksum ? DumpChecksum::Check : DumpChecksum::Skip;
        ASSERT_TRUE(k->loadSeqFromTape(record(c.stream.bytes()).c_str(), checksum)) << c.what;
        EXPECT_EQ(k->sequence.size(), c.steps) << c.what;
    }
}

// One flipped byte anywhere from the third on, the checksum's own included: both imports
// refuse the recording with nothing changed and no settings saved; with the check skipped
// it loads as it reads.
TEST_F(TapeImportTest, AChecksumThatDoesNotMatchLoadsOnlyWithTheCheckSkipped)
{
    k->saveConfig(File::LoadTapeBank);
    for (const bool second : {false, true}) {
        SCOPED_TRACE(second ? "Poly-800 II" : "Poly/EX-800");
        Stream stream;
        stream.poly800II = second;
        stream.area = {0x3C, 0x40, 0xC3, 1, 1};
        const Bytes good = stream.bytes();
        const auto flipped = [&good](size_t i, uint8_t bits) {
            Bytes b = good;
            b[i] ^= bits;
            return b;
        };
        const struct {
            const char* what;
            Bytes bytes;
            int cutoff5;
            size_t steps;
        } cases[] = {
            {"a record byte", flipped(slot5Cutoff(second), 0x08), 5 ^ 0x08, 3},
            {"a sequence byte", flipped(3 + 4, 0x01), 5, 2},  // the second rest becomes the end code
            {"the first byte of the sum", flipped(2, 0x40), 5, 3},
            {"the checksum", flipped(good.size() - 1, 0x02), 5, 3},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            k = fresh();
            TapeReader::parameters.threshold = 45;
            ASSERT_TRUE(k->RestorePreset(5));
            k->sequence = {SeqStep{{{60, 90}}, false}};
            const programs::Snapshot before = snapshot(*k);
            const std::string path = record(c.bytes);
            bool ii = !second;
            for (const DumpResult& refused :
                 {k->loadBankFromTape(path.c_str(), ii), k->loadSeqFromTape(path.c_str())}) {
                programs::expectDamaged(refused);
                EXPECT_EQ(snapshot(*k), before);
            }
            EXPECT_EQ(ii, !second);
            EXPECT_EQ(k->presetChanges, 0);
            EXPECT_EQ(tapeSetting("Threshold"), "50");

            ASSERT_TRUE(k->loadBankFromTape(path.c_str(), ii, DumpChecksum::Skip));
            EXPECT_EQ(ii, second);
            EXPECT_EQ(slotValues(*k, 5).values[Param::VCFCutoff], c.cutoff5);
            ASSERT_TRUE(k->loadSeqFromTape(path.c_str(), DumpChecksum::Skip));
            EXPECT_EQ(k->sequence.size(), c.steps);
            EXPECT_EQ(tapeSetting("Threshold"), "45");
            TapeReader::parameters = {};
            k->saveConfig(File::LoadTapeBank);
        }
    }
}

#ifdef KESTREL_BANKS_DIR
// The factory bank as the hardware dumps it to tape: two header bytes, then the data bytes of
// its SysEx bank, which is written to `syx`.
Bytes factoryTapeStream(Properties::MidiDeviceID device, const std::string& syx)
{
    auto source = std::make_unique<NotifyingKestrel>();
    source->prepare();
    EXPECT_TRUE(source->LoadBankFromFXB(KESTREL_BANKS_DIR "/poly800.fxb"));
    EXPECT_STREQ(source->GetPresetName(0), "Solid Bass");
    EXPECT_TRUE(source->saveBankToSysEx(syx.c_str(), device));
    const Bytes file = programs::readFile(syx);
    Bytes stream{0x5A, 0x5A};
    for (size_t i = 4; i + 2 < file.size(); i += 2) stream.push_back(static_cast<uint8_t>(file[i] | file[i + 1] << 4));
    return stream;
}

// Its checksum matches, and it loads as the SysEx bank does.
TEST_F(TapeImportTest, TheFactoryBankDumpedToTapeLoadsAsItsSysExBank)
{
    for (const auto device : {Properties::EX800, Properties::Poly800II}) {
        SCOPED_TRACE(device);
        const std::string syx = (files / "factory.syx").string();
        const Bytes stream = factoryTapeStream(device, syx);
        ASSERT_EQ(stream.size(), device == Properties::Poly800II ? 2691u : 1636u);
        k = fresh();
        bool ii = false;
        ASSERT_TRUE(k->loadBankFromTape(record(stream).c_str(), ii));
        auto bySysEx = fresh();
        ASSERT_TRUE(bySysEx->loadBankFromSysEx(syx.c_str(), ii));
        EXPECT_EQ(snapshot(*k).slots, snapshot(*bySysEx).slots);
    }
}

// A noisy recording of it, decoded with the low-pass on, gives a stream of the right length
// with wrong bytes in it: the checksum tells, and nothing loads.
TEST_F(TapeImportTest, ANoisyFactoryDumpThatDecodesWrongLoadsNothing)
{
    const Bytes stream = factoryTapeStream(Properties::EX800, (files / "factory.syx").string());
    tapesignal::Tape tape;
    tape.noiseDb = -12;
    const std::string path = (files / "noisy.wav").string();
    tapesignal::writeTape(path, stream, tape);
    TapeReader::parameters.lowpassEnabled = true;
    {
        TapeReader reader(path.c_str());
        ASSERT_EQ(reader.readData(), 1636);
        ASSERT_NE(reader.bytes, stream);
    }
    const programs::Snapshot before = snapshot(*k);
    bool ii = false;
    EXPECT_TRUE(k->loadBankFromTape(path.c_str(), ii).damaged);
    EXPECT_EQ(snapshot(*k), before);
}
#endif

}  // namespace
