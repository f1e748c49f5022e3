/*
 * Checks how a Kestrel saves and loads single programs and 64-slot banks, and how copying,
 * pasting, switching and resetting programs move state between the live sound and the slots. A
 * typical test fills one instance, saves it to a scratch file, loads that file into a fresh
 * instance and compares values, names or raw bytes. The refusal tests damage a good file with one
 * entry of a table and require equal snapshots before and after the load. File offsets in those
 * tables depend on the layouts that the two save tests pin down, so a layout change must be
 * carried into both.
 */
#include <sys/stat.h>

#include <cstdio>
#include <functional>
#include <limits>

#include "programs_fixture.h"

namespace {

namespace fs = std::filesystem;
using programs::bytesOf;
using programs::chunkOf;
using programs::getBE;
using programs::getLE;
using programs::giveProgram;
using programs::ProgramsTest;
using programs::readFile;
using programs::snapshot;
using programs::writeFile;

// Every slot initialised by the initial program, as a bank import would do.
void initialiseAll(Kestrel& k)
{
    for (int i = 0; i < 64; ++i) {
        // initPreset acts on the current slot: it names the slot by its position and stores the
        // program there. The index therefore has to move before each call.
        k.SetCurrentPresetIdx(i);
        k.GetPreset(i)->mInitialized = true;
        k.initPreset();
    }
    k.SetCurrentPresetIdx(0);
}

// A program file is 60 bytes of big-endian header, the "tffp" tag, a little-endian 32-bit number
// and then the serialized state, which is why the state begins at 60 + 4 + 4 = 68.
TEST_F(ProgramsTest, AProgramFileHasTheHeaderAndSavesBackIdentically)
{
    k->SetPresetName(0, "A name longer than twenty-eight bytes");
    giveProgram(*k, 55, {4, 7}, 60);
    ASSERT_TRUE(k->SavePresetAsFXP(file("a.fxp").c_str()));
    const std::vector<uint8_t> b = readFile(files / "a.fxp");
    IByteChunk state;
    k->SerializeState(state);
    ASSERT_EQ(b.size(), 68u + state.Size());
    EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "CcnK");
    EXPECT_EQ(getBE(b, 4), static_cast<int32_t>(b.size()));  // chunk size + 60
    EXPECT_EQ(std::string(b.begin() + 8, b.begin() + 12), "FPCh");
    EXPECT_EQ(getBE(b, 12), 1);
    EXPECT_EQ(std::string(b.begin() + 16, b.begin() + 20), "kstl");
    EXPECT_EQ(getBE(b, 20), 20403);
    EXPECT_EQ(getBE(b, 24), 80);
    // The name field spans bytes 28 to 55, so it holds 28 characters and has no room for a
    // terminating zero when the name is this long.
    EXPECT_EQ(std::string(b.begin() + 28, b.begin() + 56), "A name longer than twenty-ei");
    // This size covers what follows the header, so it includes the 8 bytes of tag and number as
    // well as the state.
    EXPECT_EQ(getBE(b, 56), static_cast<int32_t>(b.size()) - 60);
    EXPECT_EQ(std::string(b.begin() + 60, b.begin() + 64), "tffp");
    EXPECT_EQ(getLE<int32_t>(b, 64), 65536);
    EXPECT_EQ(std::vector<uint8_t>(b.begin() + 68, b.end()), bytesOf(state));

    // Load into another instance's initialised slot, save again: the same bytes, apart from
    // the name, which the file cut to 28 characters.
    auto other = fresh();
    // The slot has to count as initialised before the load, otherwise re-selecting it replaces the
    // name from the file with the platform's.
    other->GetPreset(0)->mInitialized = true;
    other->SetPresetName(0, "A name longer than twenty-eight bytes");
    ASSERT_TRUE(other->loadProgramFromFXP(file("a.fxp").c_str(), false, false));
    EXPECT_STREQ(other->GetPresetName(0), "A name longer than twenty-ei");
    ASSERT_TRUE(other->SavePresetAsFXP(file("b.fxp").c_str()));
    // The first file still carries the long name inside its state, so it cannot match the second.
    // From the second save on the name is already cut, and two further saves must agree byte for
    // byte.
    auto third = fresh();
    third->GetPreset(0)->mInitialized = true;
    ASSERT_TRUE(third->loadProgramFromFXP(file("b.fxp").c_str(), false, false));
    ASSERT_TRUE(third->SavePresetAsFXP(file("c.fxp").c_str()));
    EXPECT_EQ(readFile(files / "b.fxp"), readFile(files / "c.fxp"));
    EXPECT_EQ(third->GetParam(Param::VCFCutoff)->Value(), 55);
    EXPECT_EQ(third->chordMemory, (std::vector<int>{4, 7}));
    ASSERT_EQ(third->sequence.size(), 2u);
}

TEST_F(ProgramsTest, AProgramFileLoadsWholeSoundOnlyOrSequenceOnly)
{
    auto source = fresh();
    source->GetPreset(0)->mInitialized = true;
    source->SetPresetName(0, "From File");
    giveProgram(*source, 25, {3}, 45);
    ASSERT_TRUE(source->SavePresetAsFXP(file("p.fxp").c_str()));

    // One way of loading, with the values expected afterwards. The chord memory belongs to the
    // sound half, so it follows skipSound together with the cutoff.
    struct Mode {
        bool skipSound, skipSequence;
        double cutoff;
        std::vector<int> chord;
        int firstNote;
    };
    // The file holds cutoff 25, chord {3} and first note 45; the target starts with 80, {9} and
    // 70. Skipping the sequence keeps 70, and skipping the sound keeps 80 and {9}.
    for (const Mode& m :
         {Mode{false, false, 25, {3}, 45}, Mode{false, true, 25, {3}, 70}, Mode{true, false, 80, {9}, 45}}) {
        auto target = fresh();
        // Slot 2 shows that the load goes to the current slot, although the file was saved from
        // slot 0.
        target->SetCurrentPresetIdx(2);
        target->GetPreset(2)->mInitialized = true;
        target->SetPresetName(2, "Old Name");
        giveProgram(*target, 80, {9}, 70);
        ASSERT_TRUE(target->loadProgramFromFXP(file("p.fxp").c_str(), m.skipSound, m.skipSequence));
        // The name is taken from the file in each mode, even when only the sequence is loaded.
        // Pasting from the clipboard differs here.
        EXPECT_STREQ(target->GetPresetName(2), "From File");
        EXPECT_EQ(target->GetParam(Param::VCFCutoff)->Value(), m.cutoff);
        EXPECT_EQ(target->chordMemory, m.chord);
        ASSERT_FALSE(target->sequence.empty());
        EXPECT_EQ(target->sequence[0].notes[0].note, m.firstNote);
        // The slot holds what is playing.
        IByteChunk current;
        target->SerializeState(current);
        EXPECT_EQ(bytesOf(target->GetPreset(2)->mChunk), bytesOf(current));
    }
}

TEST_F(ProgramsTest, AProgramFileNamesFromItsField)
{
    auto source = fresh();
    source->GetPreset(0)->mInitialized = true;
    source->SetPresetName(0, "ABCDEFGHIJKLMNOPQRSTUVWXYZ01");  // 28 bytes, no zero
    ASSERT_TRUE(source->SavePresetAsFXP(file("full.fxp").c_str()));
    // An empty name field means the file has no name to give, so the slot that loads it keeps its
    // own.
    source->SetPresetName(0, "");
    ASSERT_TRUE(source->SavePresetAsFXP(file("empty.fxp").c_str()));

    k->GetPreset(0)->mInitialized = true;
    k->SetPresetName(0, "Kept");
    ASSERT_TRUE(k->loadProgramFromFXP(file("empty.fxp").c_str(), false, false));
    EXPECT_STREQ(k->GetPresetName(0), "Kept");
    ASSERT_TRUE(k->loadProgramFromFXP(file("full.fxp").c_str(), false, false));
    EXPECT_STREQ(k->GetPresetName(0), "ABCDEFGHIJKLMNOPQRSTUVWXYZ01");

    // A slot that never held a program takes the platform's name on re-selection.
    auto blank = fresh();
    ASSERT_TRUE(blank->loadProgramFromFXP(file("full.fxp").c_str(), false, false));
    EXPECT_STREQ(blank->GetPresetName(0), "user preset 1");
    EXPECT_TRUE(blank->GetPreset(0)->mInitialized);
}

TEST_F(ProgramsTest, AProgramFileWithoutTagOrTrailerStillLoads)
{
    auto source = fresh();
    giveProgram(*source, 61, {}, 50);
    ASSERT_TRUE(source->SavePresetAsFXP(file("p.fxp").c_str()));
    std::vector<uint8_t> b = readFile(files / "p.fxp");
    // No "tffp" tag: the state starts at 60.
    std::vector<uint8_t> untagged(b.begin(), b.begin() + 60);
    // Dropping bytes 60 to 67 leaves the size fields in the header 8 too large, and the load has
    // to succeed regardless.
    untagged.insert(untagged.end(), b.begin() + 68, b.end());
    writeFile(files / "untagged.fxp", untagged);
    k->GetPreset(0)->mInitialized = true;
    ASSERT_TRUE(k->loadProgramFromFXP(file("untagged.fxp").c_str(), false, false));
    EXPECT_EQ(k->GetParam(Param::VCFCutoff)->Value(), 61);

    // The earlier layout without a trailer, ending the file: Legacy Mode, Brightness and
    // Gain Boost come off.
    std::vector<uint8_t> old(b.begin(), b.end() - 9);
    // The nine bytes removed are the whole trailer. A file cut inside the trailer is refused, so
    // only its complete absence counts as the earlier layout.
    writeFile(files / "old.fxp", old);
    auto other = fresh();
    other->GetPreset(0)->mInitialized = true;
    ASSERT_TRUE(other->loadProgramFromFXP(file("old.fxp").c_str(), false, false));
    EXPECT_EQ(other->GetParam(Param::VCFCutoff)->Value(), 61);
    EXPECT_EQ(other->GetParam(Param::LegacyMode)->Value(), 0);
    EXPECT_EQ(other->GetParam(Param::GainBoost)->Value(), 0);
}

// Keeps the first n bytes.
void cut(std::vector<uint8_t>& b, size_t n)
{
    // A buffer that is already short enough stays as it is, so a cut can only shorten a file.
    if (b.size() > n) b.erase(b.begin() + static_cast<long>(n), b.end());
}

// A file that is refused changes nothing at all.
struct Refusal {
    // Also used as the suffix of the generated test name, so it must be unique within its table
    // and contain only letters, digits and underscores.
    const char* name;
    // Edits the bytes of a valid file in place, before they are written out as the bad one.
    std::function<void(std::vector<uint8_t>&)> damage;
};

// GoogleTest finds this by argument-dependent lookup and prints the case name in failure messages
// instead of the raw bytes of the struct.
void PrintTo(const Refusal& r, std::ostream* os)
{
    *os << r.name;
}

// Offsets count from the layout above. A cut to 66 bytes keeps the tag but only half of the number
// after it. Byte 15 is the low byte of the big-endian version at 12. The state begins at 68 and
// has its name length at 17, little-endian, so setting the fourth byte of that length to 0xff
// makes it negative.
const Refusal kProgramRefusals[] = {
    {"Short", [](std::vector<uint8_t>& b) { cut(b, 55); }},
    {"EndsInsideTheTag", [](std::vector<uint8_t>& b) { cut(b, 66); }},
    {"NoState", [](std::vector<uint8_t>& b) { cut(b, 59); }},
    {"WrongMagic", [](std::vector<uint8_t>& b) { b[0] = 'X'; }},
    {"WrongVersion", [](std::vector<uint8_t>& b) { b[15] = 2; }},
    {"WrongPlugin", [](std::vector<uint8_t>& b) { b[19] = 'x'; }},
    {"ParameterListForm", [](std::vector<uint8_t>& b) { std::memcpy(b.data() + 8, "FxCk", 4); }},
    {"CutState", [](std::vector<uint8_t>& b) { cut(b, b.size() - 300); }},
    {"CutInTrailer", [](std::vector<uint8_t>& b) { cut(b, b.size() - 3); }},
    {"NaNValue",
     [](std::vector<uint8_t>& b) {
         // The values are 8-byte doubles that start after the 17 bytes and the 4-byte name length,
         // hence 21. The offset counts no name bytes and lands on the value with index 5. Copying
         // with memcpy avoids an unaligned write.
         const double nan = std::numeric_limits<double>::quiet_NaN();
         std::memcpy(b.data() + 68 + 21 + 8 * 5, &nan, 8);
     }},
    {"NegativeNameLength", [](std::vector<uint8_t>& b) { b[68 + 17 + 3] = 0xff; }},
};

class ProgramRefusal : public ProgramsTest, public ::testing::WithParamInterface<Refusal> {};

TEST_P(ProgramRefusal, ChangesNothing)
{
    auto source = fresh();
    giveProgram(*source, 20, {4}, 50);
    ASSERT_TRUE(source->SavePresetAsFXP(file("p.fxp").c_str()));
    std::vector<uint8_t> b = readFile(files / "p.fxp");
    GetParam().damage(b);
    writeFile(files / "bad.fxp", b);

    k->GetPreset(0)->mInitialized = true;
    k->SetPresetName(0, "Mine");
    // Stores the live program in the slot after the renaming, so the snapshot starts from a slot
    // that already holds both.
    k->ModifyCurrentPreset();
    const programs::Snapshot before = snapshot(*k);
    EXPECT_FALSE(k->loadProgramFromFXP(file("bad.fxp").c_str(), false, false));
    // The second way to load a program file has to refuse the same damage, and the snapshot is
    // compared only after both attempts.
    EXPECT_FALSE(k->LoadPresetFromFXP(file("bad.fxp").c_str()));
    EXPECT_TRUE(snapshot(*k) == before);
}

// The lambda replaces the numeric suffix with the case name, giving tests such as
// Files/ProgramRefusal.ChangesNothing/Short.
INSTANTIATE_TEST_SUITE_P(Files, ProgramRefusal, ::testing::ValuesIn(kProgramRefusals),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ProgramsTest, OnlyRegularFilesAreRead)
{
    fs::create_directories(files / "folder.fxp");
    // Opening a FIFO for reading normally waits until a writer appears, so a load that opened it
    // without checking the file type would hang here rather than fail.
    ASSERT_EQ(::mkfifo(file("fifo.fxb").c_str(), 0600), 0);
    const programs::Snapshot before = snapshot(*k);
    for (const char* path : {"folder.fxp", "fifo.fxb", "missing.fxp"}) {
        EXPECT_FALSE(k->loadProgramFromFXP(file(path).c_str(), false, false)) << path;
        EXPECT_FALSE(k->LoadBankFromFXB(file(path).c_str())) << path;
    }
    EXPECT_FALSE(k->loadProgramFromFXP(nullptr, false, false));
    EXPECT_FALSE(k->loadProgramFromFXP("", false, false));
    EXPECT_FALSE(k->LoadBankFromFXB(""));
    EXPECT_FALSE(k->SavePresetAsFXP(""));
    EXPECT_FALSE(k->SaveBankAsFXB(nullptr));
    EXPECT_FALSE(k->SavePresetAsFXP(file("fifo.fxb").c_str()));  // would block
    EXPECT_TRUE(snapshot(*k) == before);
}

TEST_F(ProgramsTest, ABankOfInitialProgramsIs45288BytesAndSavesBackIdentically)
{
    initialiseAll(*k);
    k->SetCurrentPresetIdx(0);
    ASSERT_TRUE(k->SaveBankAsFXB(file("a.fxb").c_str()));
    const std::vector<uint8_t> b = readFile(files / "a.fxb");
    // The size is 168 + 64 * 705. The 168 bytes are the 160-byte header plus tag and number; each
    // record takes 4 bytes of name length, 11 of name, 1 flag byte and 689 of state.
    ASSERT_EQ(b.size(), 45288u);
    EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "CcnK");
    EXPECT_EQ(getBE(b, 4), 45288);
    EXPECT_EQ(std::string(b.begin() + 8, b.begin() + 12), "FBCh");
    EXPECT_EQ(getBE(b, 12), 2);
    EXPECT_EQ(std::string(b.begin() + 16, b.begin() + 20), "kstl");
    EXPECT_EQ(getBE(b, 20), 20403);
    EXPECT_EQ(getBE(b, 24), 64);
    EXPECT_EQ(getBE(b, 28), 0);
    EXPECT_EQ(getBE(b, 156), 45288 - 160);
    EXPECT_EQ(std::string(b.begin() + 160, b.begin() + 164), "tffp");
    EXPECT_EQ(getLE<int32_t>(b, 164), 65536);
    EXPECT_EQ(getLE<int32_t>(b, 168), 11);
    EXPECT_EQ(std::string(b.begin() + 172, b.begin() + 183), "Program 1-1");
    EXPECT_EQ(b[183], 1);

    // Give the slots something to carry, then load -> save -> load -> save.
    k->SetCurrentPresetIdx(9);
    giveProgram(*k, 44, {2, 9}, 66);
    // Writes the live edits into slot 9 under a new name before slot 0 becomes current again, so
    // the bank saved next contains them.
    k->ModifyCurrentPreset("Nine");
    k->SetCurrentPresetIdx(0);
    ASSERT_TRUE(k->SaveBankAsFXB(file("b.fxb").c_str()));
    auto other = fresh();
    other->SetCurrentPresetIdx(30);
    ASSERT_TRUE(other->LoadBankFromFXB(file("b.fxb").c_str()));
    EXPECT_EQ(other->GetCurrentPresetIdx(), 30);  // not the file's
    EXPECT_STREQ(other->GetPresetName(9), "Nine");
    ASSERT_TRUE(other->SaveBankAsFXB(file("c.fxb").c_str()));
    auto third = fresh();
    // The file records the saving instance's current slot and loading does not adopt it. This
    // instance must stand on 30 like the previous one for the two saved files to match.
    third->SetCurrentPresetIdx(30);
    ASSERT_TRUE(third->LoadBankFromFXB(file("c.fxb").c_str()));
    ASSERT_TRUE(third->SaveBankAsFXB(file("d.fxb").c_str()));
    EXPECT_EQ(readFile(files / "c.fxb"), readFile(files / "d.fxb"));
    // Loading a bank fills the slots; restoring slot 9 makes its program live so that its values
    // can be read.
    third->RestorePreset(9);
    EXPECT_EQ(third->GetParam(Param::VCFCutoff)->Value(), 44);
    EXPECT_EQ(third->chordMemory, (std::vector<int>{2, 9}));
}

// Record r starts at 168 + 705 * r with a little-endian name length. Setting byte 3 to 0x80 turns
// the length 11 negative, while 0x7f in byte 2 of record 10 makes it 0x7f000b, or 8323083, far
// beyond the file. The cut to 63 records leaves the header still announcing 64. "FPCh" is the form
// code of a single program, which a bank load must not accept.
const Refusal kBankRefusals[] = {
    {"Short", [](std::vector<uint8_t>& b) { cut(b, 150); }},
    {"WrongMagic", [](std::vector<uint8_t>& b) { b[1] = 'X'; }},
    {"WrongPlugin", [](std::vector<uint8_t>& b) { b[16] = 'x'; }},
    {"UnknownForm", [](std::vector<uint8_t>& b) { std::memcpy(b.data() + 8, "FPCh", 4); }},
    {"SixtyThreeRecords", [](std::vector<uint8_t>& b) { cut(b, 168 + 63 * 705); }},
    {"CutInTheLastRecord", [](std::vector<uint8_t>& b) { cut(b, b.size() - 40); }},
    {"NegativeNameLength", [](std::vector<uint8_t>& b) { b[168 + 3] = 0x80; }},
    {"NameLengthPastTheEnd", [](std::vector<uint8_t>& b) { b[168 + 705 * 10 + 2] = 0x7f; }},
    {"NaNInARecord",
     [](std::vector<uint8_t>& b) {
         // Record 20 starts at 14268. Its state follows 16 bytes later, the values 32 bytes into
         // the state (17 + 4 + 11 for the name), and index 3 adds 24, giving 14340. Twenty good
         // records come first, so a load that stored each record as it read it would already have
         // changed slots.
         const double nan = std::numeric_limits<double>::quiet_NaN();
         std::memcpy(b.data() + 168 + 705 * 20 + 16 + 32 + 8 * 3, &nan, 8);
     }},
    {"ListFormWithoutPrograms", [](std::vector<uint8_t>& b) { std::memcpy(b.data() + 8, "FxBk", 4); }},
};

class BankRefusal : public ProgramsTest, public ::testing::WithParamInterface<Refusal> {};

TEST_P(BankRefusal, ChangesNothing)
{
    auto source = fresh();
    initialiseAll(*source);
    ASSERT_TRUE(source->SaveBankAsFXB(file("a.fxb").c_str()));
    std::vector<uint8_t> b = readFile(files / "a.fxb");
    // The damage offsets assume records of exactly 705 bytes, which holds only while each name has
    // 11 characters. A different size stops the test here instead of damaging the wrong bytes.
    ASSERT_EQ(b.size(), 45288u);
    GetParam().damage(b);
    writeFile(files / "bad.fxb", b);

    k->SetCurrentPresetIdx(4);
    giveProgram(*k, 70, {5}, 61);
    k->GetPreset(4)->mInitialized = true;
    k->ModifyCurrentPreset("Mine");
    const programs::Snapshot before = snapshot(*k);
    EXPECT_FALSE(k->LoadBankFromFXB(file("bad.fxb").c_str()));
    EXPECT_TRUE(snapshot(*k) == before);
}

INSTANTIATE_TEST_SUITE_P(Files, BankRefusal, ::testing::ValuesIn(kBankRefusals),
                         [](const auto& info) { return std::string(info.param.name); });

// Builds by hand the other bank form, in which each program is a list of normalised big-endian
// floats instead of a serialized state. A record takes 28 + 28 + 80 * 4 = 376 bytes.
TEST_F(ProgramsTest, AParameterListBankLoadsItsValues)
{
    std::vector<uint8_t> b;
    // Appends a 32-bit value with its highest byte first, so 64 becomes 0, 0, 0, 64. The cast to
    // unsigned keeps the shifts free of sign extension.
    auto be = [&](int32_t v) {
        for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> s));
    };
    auto cc = [&](const char* code) { b.insert(b.end(), code, code + 4); };
    // The size fields are written as zero and the load must still work, so it cannot rely on them.
    // These seven fields take 28 bytes, and the zero fill brings the header up to 156, where the
    // first program starts.
    cc("CcnK"), be(0), cc("FxBk"), be(1), cc("kstl"), be(1), be(64);
    b.resize(156, 0);
    for (int p = 0; p < 64; ++p) {
        cc("CcnK"), be(0), cc("FxCk"), be(1), cc("kstl"), be(1), be(80);
        char name[28] = {};
        std::snprintf(name, sizeof name, "List %d", p);
        b.insert(b.end(), name, name + 28);
        for (int i = 0; i < 80; ++i) {
            // The cutoff runs to 99, so program p stores p / 99; slot 12 holds about 0.1212 and
            // reads back as 12. The detour through float is why the check below allows a small
            // tolerance.
            const float v = i == Param::VCFCutoff ? static_cast<float>(p) / 99.0f : 0.0f;
            uint32_t bits;
            std::memcpy(&bits, &v, 4);
            be(static_cast<int32_t>(bits));
        }
    }
    writeFile(files / "list.fxb", b);
    ASSERT_TRUE(k->LoadBankFromFXB(file("list.fxb").c_str()));
    EXPECT_STREQ(k->GetPresetName(12), "List 12");
    k->RestorePreset(12);
    EXPECT_NEAR(k->GetParam(Param::VCFCutoff)->Value(), 12, 1e-4);
}

TEST_F(ProgramsTest, TheClipboardPastesWholeSoundOnlyAndSequenceOnly)
{
    k->SetCurrentPresetIdx(5);
    k->GetPreset(5)->mInitialized = true;
    k->SetPresetName(5, "Five");
    giveProgram(*k, 15, {4, 7}, 52);
    k->ModifyCurrentPreset();
    k->copyPreset();
    EXPECT_EQ(k->clipboardIndex, 5);
    k->SetPresetName(5, "Five Renamed");  // the paste takes the name at pasting time

    struct Mode {
        bool skipSound, skipSequence;
        const char* name;
        double cutoff;
        int firstNote;
        // Whether the paste also writes the slot, or changes only the live program.
        bool slotStored;
    };
    // Slot 5 was copied with cutoff 15 and first note 52; slot 20 holds 88 and 77. A sequence-only
    // paste keeps the target's name and leaves its slot as it was, unlike the two modes that bring
    // in the sound.
    for (const Mode& m :
         {Mode{false, false, "Five Renamed", 15, 52, true}, Mode{false, true, "Five Renamed", 15, 77, true},
          Mode{true, false, "Twenty", 88, 52, false}}) {
        k->changePreset(20);
        k->GetPreset(20)->mInitialized = true;
        k->SetPresetName(20, "Twenty");
        giveProgram(*k, 88, {1}, 77);
        // Stores the target first, so slot and live program agree before the paste and a
        // difference afterwards comes from the paste alone.
        k->ModifyCurrentPreset();
        const std::vector<uint8_t> slotBefore = bytesOf(k->GetPreset(20)->mChunk);

        k->pastePreset(m.skipSound, m.skipSequence);
        EXPECT_STREQ(k->GetPresetName(20), m.name);
        EXPECT_EQ(k->GetParam(Param::VCFCutoff)->Value(), m.cutoff);
        EXPECT_EQ(k->chordMemory, (m.skipSound ? std::vector<int>{1} : std::vector<int>{4, 7}));
        EXPECT_EQ(k->sequence[0].notes[0].note, m.firstNote);
        IByteChunk current;
        k->SerializeState(current);
        if (m.slotStored)
            EXPECT_EQ(bytesOf(k->GetPreset(20)->mChunk), bytesOf(current));
        else
            EXPECT_EQ(bytesOf(k->GetPreset(20)->mChunk), slotBefore);
        // Leaving slot 20 stores its live edits there, which is why the next round sets its name
        // and program afresh.
        k->changePreset(5);
    }

    // A damaged clipboard pastes nothing.
    k->clipboardChunk.Resize(100);
    const programs::Snapshot before = snapshot(*k);
    k->pastePreset(false, false);
    // The qualified call runs the base class's own paste without arguments, which must reject the
    // shortened chunk too.
    k->Synth::pastePreset();
    EXPECT_TRUE(snapshot(*k) == before);
    k->clipboardChunk.Clear();
    k->pastePreset(false, false);
    EXPECT_TRUE(snapshot(*k) == before);
}

TEST_F(ProgramsTest, ChangingProgramsStoresTheEditsOfTheProgramLeft)
{
    // Each slot needs a stored program, as the test expects the default cutoff of 99 on first
    // reaching slot 0.
    initialiseAll(*k);
    k->changePreset(63);
    k->setPlain(Param::VCFCutoff, 11);
    k->hostEdits.clear();
    k->changePreset(0);  // as UP from 63 gives
    EXPECT_EQ(k->GetCurrentPresetIdx(), 0);
    EXPECT_EQ(k->GetParam(Param::VCFCutoff)->Value(), 99);
    k->setPlain(Param::VCFCutoff, 22);
    k->changePreset(63);  // as DOWN from 0 gives
    // The 11 was set while slot 63 was current and was not stored explicitly, so it can only
    // return if leaving the slot saved it.
    EXPECT_EQ(k->GetParam(Param::VCFCutoff)->Value(), 11);
    k->changePreset(0);
    EXPECT_EQ(k->GetParam(Param::VCFCutoff)->Value(), 22);
    EXPECT_STREQ(k->GetPresetName(63), "Program 8-8");
    // The controller has no program-change parameter: nothing goes to the host for it.
    for (const auto& edit : k->hostEdits) EXPECT_LT(edit.id, Param::Count);

    // An index out of range changes nothing but still stores the current edits.
    k->changePreset(64);
    // Valid indexes run from 0 to 63, so 64 is the first one refused.
    EXPECT_EQ(k->GetCurrentPresetIdx(), 0);
}

TEST_F(ProgramsTest, TheInitialProgramResetsNamesAndStoresTheSlot)
{
    k->SetCurrentPresetIdx(13);
    k->GetPreset(13)->mInitialized = true;
    giveProgram(*k, 3, {4, 7}, 40);
    // Moves the two sustain values to 2 and 20, away from the 31 and 0 expected below, so the
    // checks show a real reset.
    k->setPlain(Param::DEG1Sustain, 2);
    k->setPlain(Param::DEG3Sustain, 20);
    k->hostEdits.clear();
    k->initPreset();
    // Names count banks of eight from one: 13 / 8 = 1 with remainder 5 gives 2-6, just as slot 63
    // gives 8-8.
    EXPECT_STREQ(k->GetPresetName(13), "Program 2-6");
    EXPECT_TRUE(k->chordMemory.empty());
    EXPECT_TRUE(k->sequence.empty());
    // The count equals the 80 parameters given in the file headers, so the host hears of the reset
    // in full and not just of the values changed above.
    EXPECT_EQ(k->hostEdits.size(), 80u);
    for (int i = 0; i < Param::Count; ++i) {
        const IParam* p = k->GetParam(i);
        EXPECT_NEAR(p->Value(), p->GetDefault(), 1e-9) << p->GetName();
    }
    EXPECT_EQ(k->GetParam(Param::DEG3BreakPoint)->Value(), 0);
    EXPECT_EQ(k->GetParam(Param::DEG3Sustain)->Value(), 0);
    EXPECT_EQ(k->GetParam(Param::DEG1Sustain)->Value(), 31);
    EXPECT_EQ(k->GetParam(Param::DEG2BreakPoint)->Value(), 31);
    IByteChunk current;
    k->SerializeState(current);
    EXPECT_EQ(bytesOf(k->GetPreset(13)->mChunk), bytesOf(current));
    // The state takes 678 bytes plus the name, here the 11 characters of "Program 2-6". Together
    // with 16 bytes of record head this gives the 705 used by the bank offsets.
    EXPECT_EQ(current.Size(), 678 + 11);

    k->SetCurrentPresetIdx(0);
    k->initPreset();
    EXPECT_STREQ(k->GetPresetName(0), "Program 1-1");
}

}  // namespace
