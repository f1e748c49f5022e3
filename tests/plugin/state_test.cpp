/*
 * Checks the byte layout of a saved program and how it is read back. Chunks come either from
 * SerializeState on a prepared instance or from Bytes, which appends raw fields so that a test can
 * cut, omit or falsify one of them. Two ways of reading are compared: unserializeState applies
 * what it could read even when it returns -1, while UnserializeState and unserializeQuillfernState
 * leave the instance as it was when the chunk is damaged. Only the last of these also moves to the
 * stored program and renames it. In the calls of unserializeState the third argument skips the
 * sound and the fourth the sequence.
 */
#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

#include "programs_fixture.h"

namespace {

using programs::bytesOf;
using programs::chunkOf;
using programs::getLE;
using programs::ProgramsTest;
using programs::putLE;
using programs::snapshot;

// A chunk put together field by field.
struct Bytes {
    std::vector<uint8_t> b;

    // The appending calls return the object itself so that they chain. On a temporary the result
    // has to be copied within the same statement, as `Bytes b = Bytes{}.magic()...` does; a
    // reference kept to it would dangle.
    Bytes& magic()
    {
        // Exactly 13 characters without a terminating zero, so the program index that follows
        // starts at byte 13.
        b.insert(b.end(), versionMagic, versionMagic + kVersionMagicLength);
        return *this;
    }
    Bytes& i32(int32_t v) { return putLE(b, v), *this; }
    Bytes& u8(uint8_t v) { return b.push_back(v), *this; }
    Bytes& f64(double v) { return putLE(b, v), *this; }
    Bytes& name(const std::string& s)
    {
        // The length goes first and no terminator follows: "Abcd" takes 4 + 4 bytes, and an empty
        // name just the 4 bytes of its length.
        i32(static_cast<int32_t>(s.size()));
        b.insert(b.end(), s.begin(), s.end());
        return *this;
    }
    // 80 values: every one `fill`, with Volume `volume`.
    Bytes& values(double volume, double fill = 0.0)
    {
        f64(volume);
        for (int i = 1; i < Param::Count; ++i) f64(fill);
        return *this;
    }
    // The length counts the bytes after itself: 4 for the version and 1 for the flag make 5. It is
    // passed in rather than computed, so a case can state any length.
    Bytes& trailer(int32_t length, int32_t version, uint8_t flag) { return i32(length).i32(version).u8(flag); }
};

// Values that differ from the defaults everywhere they can, so that a read is visible.
Bytes soundValues(Bytes b)
{
    // Writes one double per parameter, 80 * 8 = 640 bytes, because the reader finds the chord
    // count only by its distance from the first value.
    for (int i = 0; i < Param::Count; ++i) {
        double v = 0;
        switch (i) {
        case Param::Volume: v = 0.25; break;
        case Param::VCFCutoff: v = 42; break;
        case Param::DCO1Octave: v = 3; break;
        case Param::DCOMode: v = 2; break;
        // These three go in as 1 so that a trailer which switches them off, or leaves them alone,
        // shows in the result.
        case Param::GainBoost:
        case Param::Brightness:
        case Param::LegacyMode: v = 1; break;
        case Param::SeqFrequency: v = 90; break;
        default: v = 0; break;
        }
        b.f64(v);
    }
    return b;
}

// Pins the fixed part of the layout: 13 magic + 4 index + 4 name length + 640 values + 4 chord
// count + 4 step count + 9 trailer = 678.
TEST_F(ProgramsTest, AnEmptyProgramIs678BytesWithTheFieldsInPlace)
{
    // A program other than 0, so that the index field can be told from the zero fields around it.
    k->SetCurrentPresetIdx(9);
    IByteChunk chunk;
    ASSERT_TRUE(k->SerializeState(chunk));
    const std::vector<uint8_t> b = bytesOf(chunk);
    ASSERT_EQ(b.size(), 678u);
    EXPECT_EQ(std::string(b.begin(), b.begin() + 13), "Kestrel_2.4.2");
    EXPECT_EQ(getLE<int32_t>(b, 13), 9);
    EXPECT_EQ(getLE<int32_t>(b, 17), 0);
    EXPECT_EQ(getLE<double>(b, 21), 0.5);  // Volume
    EXPECT_EQ(getLE<double>(b, 21 + 8 * Param::VCFCutoff), 99.0);
    EXPECT_EQ(getLE<int32_t>(b, 661), 0);  // chord count
    EXPECT_EQ(getLE<int32_t>(b, 665), 0);  // step count
    EXPECT_EQ(getLE<int32_t>(b, 669), 5);
    EXPECT_EQ(getLE<int32_t>(b, 673), 2403);
    EXPECT_EQ(b[677], 1);  // Legacy Mode is on by default
}

// The variable parts add 42 bytes to the 678 of an empty program: 4 for the name, 3 * 4 for the
// chord and 26 for the steps, where a step takes 1 + 4 bytes plus 8 per note (5 + 21).
TEST_F(ProgramsTest, AFullProgramIs720BytesAndReadsBackWhole)
{
    k->SetPresetName(0, "Abcd");
    k->setPlain(Param::VCFCutoff, 37);
    k->setPlain(Param::LegacyMode, 0);
    k->GetParam(70)->Set(1);  // reserved: always written as 0
    k->chordMemory = {4, 7, 12};
    // A tie without notes comes first, so the second step's offset (690) also proves that an empty
    // note list still writes its count.
    k->sequence = {SeqStep{{}, true}, SeqStep{{{60, 100}, {64, 90}}, false}};

    IByteChunk chunk;
    ASSERT_TRUE(k->SerializeState(chunk));
    const std::vector<uint8_t> b = bytesOf(chunk);
    ASSERT_EQ(b.size(), 720u);
    EXPECT_EQ(getLE<int32_t>(b, 17), 4);
    EXPECT_EQ(std::string(b.begin() + 21, b.begin() + 25), "Abcd");
    // The four characters of the name shift everything after them: the values start at 25 here,
    // not at 21.
    EXPECT_EQ(getLE<double>(b, 25 + 8 * Param::VCFCutoff), 37.0);
    EXPECT_EQ(getLE<double>(b, 25 + 8 * 70), 0.0);
    EXPECT_EQ(k->GetParam(70)->Value(), 1.0) << "saving changes no parameter";
    EXPECT_EQ(getLE<int32_t>(b, 665), 3);
    EXPECT_EQ(getLE<int32_t>(b, 669), 4);
    EXPECT_EQ(getLE<int32_t>(b, 677), 12);
    EXPECT_EQ(getLE<int32_t>(b, 681), 2);  // steps
    EXPECT_EQ(b[685], 1);                  // tie
    EXPECT_EQ(getLE<int32_t>(b, 686), 0);
    EXPECT_EQ(b[690], 0);
    EXPECT_EQ(getLE<int32_t>(b, 691), 2);
    EXPECT_EQ(getLE<int32_t>(b, 695), 60);
    EXPECT_EQ(getLE<int32_t>(b, 699), 100);
    EXPECT_EQ(getLE<int32_t>(b, 703), 64);
    EXPECT_EQ(getLE<int32_t>(b, 707), 90);
    EXPECT_EQ(getLE<int32_t>(b, 711), 5);
    EXPECT_EQ(getLE<int32_t>(b, 715), 2403);
    EXPECT_EQ(b[719], 0);

    auto other = fresh();
    // Set to 1 beforehand, so that the 0 found after the read must have come from the chunk.
    other->GetParam(71)->Set(1);
    EXPECT_EQ(other->unserializeState(chunk, 0, false, false), 720);
    EXPECT_EQ(other->GetParam(Param::VCFCutoff)->Value(), 37.0);
    EXPECT_EQ(other->GetParam(Param::LegacyMode)->Value(), 0.0);
    EXPECT_EQ(other->GetParam(71)->Value(), 0.0);
    EXPECT_EQ(other->chordMemory, (std::vector<int>{4, 7, 12}));
    ASSERT_EQ(other->sequence.size(), 2u);
    EXPECT_TRUE(other->sequence[0].tie);
    EXPECT_TRUE(other->sequence[0].notes.empty());
    ASSERT_EQ(other->sequence[1].notes.size(), 2u);
    EXPECT_EQ(other->sequence[1].notes[1].note, 64);
    EXPECT_EQ(other->sequence[1].notes[1].velocity, 90);
    EXPECT_STREQ(other->GetPresetName(0), "");  // only a host restore renames
}

// How a chunk must read through the reader that applies what it read (unserializeState).
struct ReadCase {
    const char* name;
    std::function<Bytes()> chunk;
    // A complete case has its check run after both ways of reading; an incomplete one only after
    // unserializeState, since the platform path must leave nothing to check.
    bool complete;  // reads whole (position = size) or gives -1
    std::function<void(play::TestKestrel&)> check;
};

// Looks at the parameters and at the engine's own flags, which have to agree after a read.
void expectTrailerOff(play::TestKestrel& k)
{
    EXPECT_EQ(k.GetParam(Param::GainBoost)->Value(), 0);
    EXPECT_EQ(k.GetParam(Param::Brightness)->Value(), 0);
    EXPECT_EQ(k.GetParam(Param::LegacyMode)->Value(), 0);
    EXPECT_FALSE(k.gainBoost);
    EXPECT_FALSE(k.brightness);
    EXPECT_FALSE(k.legacyMode);
}

// Each chunk isolates one rule of the reader. The numbers after the values are, in order, the
// chord count and its entries, the step count and its steps, then the trailer.
const ReadCase kReadCases[] = {
    {"NoMagicReadsValuesFirst", [] { return soundValues(Bytes{}).i32(1).i32(5).i32(0).trailer(5, 2403, 1); }, true,
     [](play::TestKestrel& k) {
         // Without the magic there is no index and no name either: the first byte already belongs
         // to Volume.
         EXPECT_EQ(k.GetParam(Param::VCFCutoff)->Value(), 42);
         EXPECT_EQ(k.chordMemory, std::vector<int>{5});
         EXPECT_EQ(k.GetParam(Param::LegacyMode)->Value(), 1);
     }},
    {"TrailerLengthZeroTurnsTheFlagsOff",
     [] { return soundValues(Bytes{}.magic().i32(0).name("x")).i32(0).i32(0).i32(0); }, true, expectTrailerOff},
    {"Version1900FlagSetsBrightnessAndLegacy",
     [] {
         // All values are 0 here, so whatever is on afterwards was switched on by the trailer's
         // flag.
         Bytes b = Bytes{}.magic().i32(0).name("");
         for (int i = 0; i < Param::Count; ++i) b.f64(0);
         return b.i32(0).i32(0).trailer(5, 1900, 1);
     },
     true,
     [](play::TestKestrel& k) {
         EXPECT_EQ(k.GetParam(Param::Brightness)->Value(), 1);
         EXPECT_EQ(k.GetParam(Param::LegacyMode)->Value(), 1);
         EXPECT_EQ(k.GetParam(Param::GainBoost)->Value(), 0);
     }},
    {"Version2403FlagOffKeepsBrightnessAndBoost",
     [] { return soundValues(Bytes{}.magic().i32(0).name("")).i32(0).i32(0).trailer(5, 2403, 0); }, true,
     [](play::TestKestrel& k) {
         // With version 2403 the flag decides Legacy Mode alone; the other two keep the 1 from
         // their own values.
         EXPECT_EQ(k.GetParam(Param::LegacyMode)->Value(), 0);
         EXPECT_EQ(k.GetParam(Param::Brightness)->Value(), 1);
         EXPECT_EQ(k.GetParam(Param::GainBoost)->Value(), 1);
     }},
    {"NoTrailer", [] { return soundValues(Bytes{}).i32(0).i32(0); }, false,
     [](play::TestKestrel& k) {
         // The values were applied before the end was met, and the missing trailer length has the
         // effect of a length of 0.
         EXPECT_EQ(k.GetParam(Param::VCFCutoff)->Value(), 42);
         expectTrailerOff(k);
     }},
    {"VersionMissing", [] { return soundValues(Bytes{}).i32(0).i32(0).i32(5); }, false,
     [](play::TestKestrel& k) {
         // Unlike a missing length, a length of 5 without a version leaves Gain Boost at its
         // stored 1; Brightness and Legacy Mode still go off.
         EXPECT_EQ(k.GetParam(Param::Brightness)->Value(), 0);
         EXPECT_EQ(k.GetParam(Param::LegacyMode)->Value(), 0);
         EXPECT_EQ(k.GetParam(Param::GainBoost)->Value(), 1);
     }},
    {"FlagMissingCountsAsZero", [] { return soundValues(Bytes{}).i32(0).i32(0).i32(5).i32(2403); }, false,
     [](play::TestKestrel& k) {
         EXPECT_EQ(k.GetParam(Param::LegacyMode)->Value(), 0);
         EXPECT_EQ(k.GetParam(Param::Brightness)->Value(), 1);
     }},
    {"CutInsideTheSequence",
     [] { return soundValues(Bytes{}).i32(0).i32(3).u8(0).i32(1).i32(60).i32(100).u8(1).i32(0).u8(0).i32(2).i32(62); },
     false,
     [](play::TestKestrel& k) {
         // The third step announces two notes but the data ends after the first note number. The
         // two steps before it must be there; whether a part of the third is kept is left open.
         ASSERT_GE(k.sequence.size(), 2u);
         EXPECT_EQ(k.sequence[0].notes.size(), 1u);
         EXPECT_TRUE(k.sequence[1].tie);
         expectTrailerOff(k);
     }},
    {"HugeChordCountStopsAtTheEnd", [] { return soundValues(Bytes{}).i32(2000000000).i32(3).i32(7).i32(12); }, false,
     [](play::TestKestrel& k) {
         // The count promises two billion entries and the data holds three. Those three are kept,
         // so the reader must stop at the end of the data and not trust the count for its storage.
         EXPECT_EQ(k.chordMemory, (std::vector<int>{3, 7, 12}));
     }},
    {"HugeStepAndNoteCounts", [] { return soundValues(Bytes{}).i32(0).i32(0x7fffffff).u8(0).i32(0x7fffffff).i32(60); },
     false, [](play::TestKestrel& k) { EXPECT_LE(k.sequence.size(), 1u); }},
    {"NegativeNameLengthZeroesVolume",
     [] { return soundValues(Bytes{}.magic().i32(0).i32(-5)).i32(0).i32(0).trailer(5, 2403, 1); }, false,
     [](play::TestKestrel& k) {
         // The failure falls on the first value: Volume is set as for 0, and the cutoff keeps its
         // default 99 although the chunk holds 42.
         EXPECT_EQ(k.GetParam(Param::Volume)->Value(), 0);
         EXPECT_EQ(k.GetParam(Param::VCFCutoff)->Value(), 99);  // stays
     }},
    {"HugeNameLength", [] { return soundValues(Bytes{}.magic().i32(0).i32(0x7ffffff0)).i32(0).i32(0); }, false,
     [](play::TestKestrel& k) { EXPECT_EQ(k.GetParam(Param::Volume)->Value(), 0); }},
    {"NaNValueIsAFailedRead",
     [] {
         // Three good values, then the NaN at index 3. The rest of the chunk is well formed, so
         // only the NaN can make the read fail.
         Bytes b;
         b.f64(0.75).f64(0.2).f64(2).f64(std::numeric_limits<double>::quiet_NaN());
         for (int i = 4; i < Param::Count; ++i) b.f64(0);
         return b.i32(0).i32(0).trailer(5, 2403, 1);
     },
     false,
     [](play::TestKestrel& k) {
         // Values ahead of the NaN are applied, the failing one is taken as 0, and those behind it
         // are not touched.
         EXPECT_EQ(k.GetParam(Param::Volume)->Value(), 0.75);
         EXPECT_EQ(k.GetParam(Param::SeqFrequency)->Value(), 1);  // set as for 0: clamped to its minimum
         EXPECT_EQ(k.GetParam(Param::DCO1Octave)->Value(), 2);    // after the failure: unchanged
     }},
    {"InfinityValueIsAFailedRead",
     [] {
         // Here the very first value fails, so Volume itself drops from its default 0.5 to 0.
         Bytes b;
         b.f64(std::numeric_limits<double>::infinity());
         for (int i = 1; i < Param::Count; ++i) b.f64(0);
         return b.i32(0).i32(0).trailer(5, 2403, 1);
     },
     false, [](play::TestKestrel& k) { EXPECT_EQ(k.GetParam(Param::Volume)->Value(), 0); }},
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ReadCase. It prints the case's name in place of the raw bytes of the struct.
void PrintTo(const ReadCase& c, std::ostream* os)
{
    *os << c.name;
}

// ProgramsTest brings the instance `k` and fresh(); the second base supplies GetParam() and lets
// TEST_P run the body once per case.
class ChunkRead : public ProgramsTest, public ::testing::WithParamInterface<ReadCase> {};

TEST_F(ProgramsTest, ListsLongerThanOneCopyingPieceAreWrittenAndReadWhole)
{
    // The writer copies the lists in pieces of some thousand entries and notes: a chord and a
    // sequence well beyond that, with one step longer than a piece, come out as they are.
    std::vector<int> chord(10000);
    // 97 is prime and the pattern does not line up with round piece sizes, so a piece lost or
    // written twice changes the bytes.
    for (size_t i = 0; i < chord.size(); ++i) chord[i] = static_cast<int>(i % 97);
    std::vector<SeqStep> steps;
    for (int s = 0; s < 3000; ++s) {
        SeqStep step{{}, s % 5 == 0};
        // Step 1234 alone has 20000 notes; the others have 0 to 3, so empty steps occur too.
        const int notes = s == 1234 ? 20000 : s % 4;
        for (int n = 0; n < notes; ++n) step.notes.push_back(SeqNote{(s + n) % 128, 1 + n % 127});
        steps.push_back(std::move(step));
    }
    k->chordMemory = chord;
    k->sequence = steps;

    IByteChunk chunk;
    ASSERT_TRUE(k->SerializeState(chunk));
    // The same content goes through writeStateChunk directly, as the reference for the bytes
    // SerializeState produced.
    StateContent content;
    content.program = k->GetCurrentPresetIdx();
    content.name = k->GetPresetName(content.program);
    for (int i = 0; i < Param::Reserved; ++i)
        if (const IParam* param = k->GetParam(i)) content.values[i] = param->Value();
    // Legacy Mode is also passed apart from the values because the trailer's flag carries it.
    content.legacy = k->GetParam(Param::LegacyMode)->Value() >= 0.5;
    content.chord = chord;
    content.sequence = steps;
    IByteChunk expected;
    ASSERT_TRUE(writeStateChunk(expected, content));
    EXPECT_TRUE(bytesOf(chunk) == bytesOf(expected));

    // Read back with the bound every step keeps.
    k->sequence.clear();
    // The position still reaches the end of the chunk although the long step is shortened: surplus
    // notes are read over, not left for the next field. The writer itself does not shorten, as the
    // comparison above shows.
    ASSERT_EQ(k->UnserializeState(chunk, 0), chunk.Size());
    ASSERT_EQ(k->sequence.size(), steps.size());
    for (size_t s = 0; s < steps.size(); ++s) {
        const SeqStep& read = k->sequence[s];
        ASSERT_EQ(read.tie, steps[s].tie) << s;
        ASSERT_EQ(read.notes.size(), std::min(steps[s].notes.size(), static_cast<size_t>(kMostNotes))) << s;
        for (size_t n = 0; n < read.notes.size(); ++n)
            ASSERT_TRUE(read.notes[n].note == steps[s].notes[n].note &&
                        read.notes[n].velocity == steps[s].notes[n].velocity)
                << s << " " << n;
    }
}
// Runs the strict path first on `k`, then the lenient one on a fresh instance, so that nothing the
// first read applied can pass for the work of the second.
TEST_P(ChunkRead, AppliesWhatItReadOrRefusesThroughThePlatformPath)
{
    const ReadCase& c = GetParam();
    const IByteChunk chunk = chunkOf(c.chunk().b);

    // The platform's callers (program recall, bank load, host restore): whole or nothing.
    const programs::Snapshot before = snapshot(*k);
    const int platformPos = k->UnserializeState(chunk, 0);
    if (c.complete) {
        EXPECT_EQ(platformPos, chunk.Size());
        c.check(*k);
    } else {
        EXPECT_EQ(platformPos, -1);
        EXPECT_TRUE(snapshot(*k) == before) << "a damaged chunk changed the instance";
        // ValidateState has to give the same verdict as the read, without a read having been
        // applied.
        EXPECT_EQ(k->ValidateState(chunk, 0), -1);
    }

    // The reader itself applies what it read, as the layout says.
    auto other = fresh();
    const int pos = other->unserializeState(chunk, 0, false, false);
    EXPECT_EQ(pos, c.complete ? chunk.Size() : -1);
    c.check(*other);
    EXPECT_EQ(other->transposeAmount, 0);
}

INSTANTIATE_TEST_SUITE_P(Chunks, ChunkRead, ::testing::ValuesIn(kReadCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ProgramsTest, SkippingTheSoundKeepsItButTakesSequenceAndLegacyFlag)
{
    auto source = fresh();
    programs::giveProgram(*source, 20, {3, 7}, 48);
    source->setPlain(Param::LegacyMode, 0);
    IByteChunk chunk;
    source->SerializeState(chunk);

    programs::giveProgram(*k, 80, {5}, 72);
    // The extra step makes this sequence differ in length from the stored one; afterwards only the
    // chunk's two steps may remain.
    k->sequence.push_back(SeqStep{});
    k->transposeAmount = 4;
    EXPECT_EQ(k->unserializeState(chunk, 0, true, false), chunk.Size());
    EXPECT_EQ(k->GetParam(Param::VCFCutoff)->Value(), 80);
    EXPECT_EQ(k->chordMemory, std::vector<int>{5});
    ASSERT_EQ(k->sequence.size(), 2u);
    EXPECT_EQ(k->sequence[0].notes[0].note, 48);
    // The trailer's flag is applied even though the sound, and with it the parameter values, is
    // skipped.
    EXPECT_EQ(k->GetParam(Param::LegacyMode)->Value(), 0);
    // Taking a new sequence clears the transposition of 4 left from the old one.
    EXPECT_EQ(k->transposeAmount, 0);

    // Skipping the sequence: the same position, the sequence as it was.
    auto third = fresh();
    third->sequence = {SeqStep{{{30, 1}}, false}};
    EXPECT_EQ(third->unserializeState(chunk, 0, false, true), chunk.Size());
    EXPECT_EQ(third->GetParam(Param::VCFCutoff)->Value(), 20);
    ASSERT_EQ(third->sequence.size(), 1u);
    EXPECT_EQ(third->sequence[0].notes[0].note, 30);
}

// The counterpart of NaNValueIsAFailedRead: values that are skipped are not judged, so the read
// runs to the end and Volume keeps its default.
TEST_F(ProgramsTest, SkippingTheSoundIgnoresNonFiniteValues)
{
    Bytes b;
    b.f64(std::numeric_limits<double>::quiet_NaN());
    for (int i = 1; i < Param::Count; ++i) b.f64(0);
    b.i32(0).i32(1).u8(0).i32(1).i32(50).i32(90).trailer(5, 2403, 1);
    const IByteChunk chunk = chunkOf(b.b);
    EXPECT_EQ(k->unserializeState(chunk, 0, true, false), chunk.Size());
    EXPECT_EQ(k->GetParam(Param::Volume)->Value(), 0.5);
    ASSERT_EQ(k->sequence.size(), 1u);
}

// A host restore renames the stored slot and switches to it; other restores never do.
TEST_F(ProgramsTest, AHostRestoreReconcilesProgramIndexAndName)
{
    auto source = fresh();
    source->SetCurrentPresetIdx(5);
    source->SetPresetName(5, "Five");
    programs::giveProgram(*source, 33, {4}, 50);
    IByteChunk chunk;
    source->SerializeState(chunk);

    k->SetPresetName(0, "Zero");
    // Kept for comparison: moving from slot 0 to 5 must not store anything into the slot being
    // left.
    const std::vector<uint8_t> slot0 = bytesOf(k->GetPreset(0)->mChunk);
    EXPECT_EQ(k->unserializeQuillfernState(chunk, 0), chunk.Size());
    EXPECT_FALSE(k->IsHostRestoring());
    EXPECT_EQ(k->GetCurrentPresetIdx(), 5);
    EXPECT_STREQ(k->GetPresetName(5), "Five");
    EXPECT_STREQ(k->GetPresetName(0), "Zero");
    EXPECT_EQ(bytesOf(k->GetPreset(0)->mChunk), slot0);
    EXPECT_EQ(k->GetParam(Param::VCFCutoff)->Value(), 33);
    // After the switch slot 5 has to hold the restored sound itself, byte for byte what the
    // instance would save now, or recalling it later would bring back something else.
    IByteChunk current;
    k->SerializeState(current);
    EXPECT_EQ(bytesOf(k->GetPreset(5)->mChunk), bytesOf(current));

    // The same program: only the name changes.
    auto again = fresh();
    again->SetCurrentPresetIdx(5);
    EXPECT_EQ(again->unserializeQuillfernState(chunk, 0), chunk.Size());
    EXPECT_STREQ(again->GetPresetName(5), "Five");
    // Already on program 5, no switch takes place, so the slot's own chunk stays empty.
    EXPECT_EQ(again->GetPreset(5)->mChunk.Size(), 0);

    // Program recall with that chunk renames and switches nothing.
    auto recall = fresh();
    EXPECT_EQ(recall->UnserializeState(chunk, 0), chunk.Size());
    EXPECT_EQ(recall->GetCurrentPresetIdx(), 0);
    EXPECT_STREQ(recall->GetPresetName(5), "");
}

TEST_F(ProgramsTest, AHostRestoreCutsLongNamesAndIgnoresOutOfRangeIndices)
{
    const std::string longName(100, 'n');
    Bytes b = soundValues(Bytes{}.magic().i32(7).name(longName)).i32(0).i32(0).trailer(5, 2403, 1);
    // All 100 characters are consumed although 63 are kept; otherwise the values would be read
    // from the middle of the name.
    EXPECT_EQ(k->unserializeQuillfernState(chunkOf(b.b), 0), static_cast<int>(b.b.size()));
    EXPECT_EQ(std::string(k->GetPresetName(7)), std::string(63, 'n'));
    EXPECT_EQ(k->GetCurrentPresetIdx(), 7);

    auto other = fresh();
    // The two nearest indices outside 0 to 63. The read still succeeds, but the current program
    // and all names stay.
    for (const int index : {64, -1}) {
        Bytes out = soundValues(Bytes{}.magic().i32(index).name("Away")).i32(0).i32(0).trailer(5, 2403, 1);
        EXPECT_GT(other->unserializeQuillfernState(chunkOf(out.b), 0), 0);
        EXPECT_EQ(other->GetCurrentPresetIdx(), 0);
        for (int i = 0; i < 64; ++i) EXPECT_STREQ(other->GetPresetName(i), "");
    }
}

TEST_F(ProgramsTest, ADamagedHostStateRenamesAndChangesNothing)
{
    auto source = fresh();
    source->SetCurrentPresetIdx(3);
    source->SetPresetName(3, "Three");
    programs::giveProgram(*source, 12, {4, 7}, 40);
    IByteChunk chunk;
    source->SerializeState(chunk);
    std::vector<uint8_t> bytes = bytesOf(chunk);
    // The cuts fall inside the magic, inside the name length (bytes 17 to 20), among the values,
    // ahead of the 9-byte trailer, and just before the final flag byte.
    for (const size_t cut : {size_t{5}, size_t{20}, size_t{500}, bytes.size() - 20, bytes.size() - 1}) {
        const programs::Snapshot before = snapshot(*k);
        const std::vector<uint8_t> part(bytes.begin(), bytes.begin() + static_cast<long>(cut));
        EXPECT_EQ(k->unserializeQuillfernState(chunkOf(part), 0), -1) << cut;
        EXPECT_TRUE(snapshot(*k) == before) << cut;
    }
}

// A chord memory of 10^6 entries and a step of 10^6 notes, from a host state and from a
// program file: the first 128 of each are kept and the rest read over, so that what follows
// them reads as written; the program stores what it kept.
TEST_F(ProgramsTest, AChordOrAStepKeepsAtMostOneNotePerKey)
{
    StateContent content;
    for (int i = 0; i < Param::Reserved; ++i)
        if (const IParam* param = k->GetParam(i)) content.values[i] = param->Value();
    content.values[Param::VCFCutoff] = 77;
    content.name = "Crowd";
    for (int i = 0; i < 1000000; ++i) content.chord.push_back(i % 24 + 1);
    SeqStep crowd;
    for (int i = 0; i < 1000000; ++i) crowd.notes.push_back({36 + i % 60, 1 + i % 100});
    // Two small steps follow the crowded one: they come out right only if exactly the surplus
    // notes were read over.
    content.sequence = {crowd, SeqStep{{{60, 90}}, false}, SeqStep{{}, true}};
    content.legacy = true;
    IByteChunk chunk;
    ASSERT_TRUE(writeStateChunk(chunk, content));

    const auto expectBounded = [&](const Kestrel& read, const char* how) {
        SCOPED_TRACE(how);
        EXPECT_EQ(read.chordMemory, std::vector<int>(content.chord.begin(), content.chord.begin() + 128));
        ASSERT_EQ(read.sequence.size(), 3u);
        ASSERT_EQ(read.sequence[0].notes.size(), 128u);
        // Entry 127 is the last one kept: 127 % 60 = 7 gives note 43, and 127 % 100 = 27 gives
        // velocity 28.
        EXPECT_EQ(read.sequence[0].notes[127].note, 36 + 127 % 60);
        EXPECT_EQ(read.sequence[0].notes[127].velocity, 1 + 127 % 100);
        ASSERT_EQ(read.sequence[1].notes.size(), 1u);
        EXPECT_EQ(read.sequence[1].notes[0].note, 60);
        EXPECT_TRUE(read.sequence[2].tie);
        const IParam* cutoff = read.GetParam(Param::VCFCutoff);
        ASSERT_NE(cutoff, nullptr);
        EXPECT_EQ(cutoff->Value(), 77);
        EXPECT_TRUE(read.legacyMode) << "the trailer after them";
    };

    auto restored = fresh();
    EXPECT_EQ(restored->unserializeQuillfernState(chunk, 0), chunk.Size());
    expectBounded(*restored, "host state");
    // Read over, not kept, with the sound skipped as well.
    EXPECT_EQ(restored->unserializeState(chunk, 0, true, false), chunk.Size());

    IByteChunk file;
    fxfile::MakeProgramFile(file, MakeFourCC('k', 's', 't', 'l'), 20403, Param::Count, "Crowd", chunk);
    programs::writeFile(files / "crowd.fxp", bytesOf(file));
    auto loaded = fresh();
    // The local chunk `file` hides the fixture's function of that name, hence `this->`.
    ASSERT_TRUE(loaded->loadProgramFromFXP(this->file("crowd.fxp").c_str(), false, false));
    expectBounded(*loaded, "program file");
    IByteChunk stored;
    ASSERT_TRUE(loaded->SerializeState(stored));
    // With the name "Crowd" the bounded program takes 2242 bytes: 678 + 5 for the name, 512 for
    // the chord and 1029 + 13 + 5 for the steps. The full lists would take about 12 million.
    EXPECT_LT(stored.Size(), 4000);
}

TEST_F(ProgramsTest, TheChunkReaderStopsExactlyAtEachChunksEnd)
{
    // Two chunks back to back, as in a bank: the second starts where the first ended.
    IByteChunk both;
    programs::giveProgram(*k, 10, {2}, 30);
    // SerializeState appends to the chunk it is given, so the size after this call is where the
    // second program will begin.
    k->SerializeState(both);
    const int first = both.Size();
    programs::giveProgram(*k, 90, {9}, 90);
    k->SerializeState(both);
    auto other = fresh();
    EXPECT_EQ(other->unserializeState(both, 0, false, false), first);
    EXPECT_EQ(other->GetParam(Param::VCFCutoff)->Value(), 10);
    EXPECT_EQ(other->unserializeState(both, first, false, false), both.Size());
    EXPECT_EQ(other->GetParam(Param::VCFCutoff)->Value(), 90);
    // The magic is looked for at exactly the given position: one byte further on it no longer
    // matches.
    EXPECT_TRUE(isNewVersion_2_4_2(both, first));
    EXPECT_FALSE(isNewVersion_2_4_2(both, first + 1));
}

}  // namespace
