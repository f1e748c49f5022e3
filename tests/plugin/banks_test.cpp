// The factory banks as the build writes them, found where an installed bundle keeps them.

#include <cmath>
#include <fstream>

#include "programs_fixture.h"

#ifdef KESTREL_BANKS_DIR

namespace {

namespace fs = std::filesystem;
using programs::ProgramsTest;
using programs::snapshot;

// Lays both banks out as an installed bundle under the scratch folder. The path is set on the
// existing k, so it serves later restoreFactorySounds calls, not the construction of k.
class FactoryBanks : public ProgramsTest {
protected:
    void SetUp() override
    {
        // Has to run first: files and k are both used below.
        ProgramsTest::SetUp();
        const fs::path resources = files / "Kestrel.vst3" / "Contents" / "Resources";
        fs::create_directories(resources);
        for (const char* bank : {"poly800.fxb", "init.fxb"})
            fs::copy_file(fs::path(KESTREL_BANKS_DIR) / bank, resources / bank);
        k->pluginPath.Set((files.string() + "/").c_str());
    }
};

TEST_F(FactoryBanks, BothLoadWithSixtyFourNamedPrograms)
{
    // An index other than 0 shows that loading a bank leaves the current program number alone.
    k->SetCurrentPresetIdx(17);
    ASSERT_TRUE(k->restoreFactorySounds(true));
    EXPECT_EQ(k->GetCurrentPresetIdx(), 17);
    EXPECT_STREQ(k->GetPresetName(0), "Solid Bass");
    for (int i = 0; i < 64; ++i) {
        ASSERT_TRUE(k->GetPreset(i)->mInitialized) << i;
        // Makes program i current, so the parameter values read below are its own.
        ASSERT_TRUE(k->RestorePreset(i));
        EXPECT_NE(std::string(k->GetPresetName(i)), "") << i;
        EXPECT_EQ(k->GetParam(Param::LegacyMode)->Value(), 1) << k->GetPresetName(i);
        EXPECT_EQ(k->GetParam(Param::GodMode)->Value(), 0) << k->GetPresetName(i);
    }

    // Loads over the first bank in the same instance; LegacyMode turning from 1 to 0 in each
    // program shows that nothing of the hardware bank is left.
    ASSERT_TRUE(k->restoreFactorySounds(false));
    int god = 0, many = 0, sequences = 0, chords = 0;
    for (int i = 0; i < 64; ++i) {
        ASSERT_TRUE(k->RestorePreset(i));
        EXPECT_EQ(k->GetParam(Param::LegacyMode)->Value(), 0) << k->GetPresetName(i);
        // Booleans add as 0 or 1, so these are counts out of 64; the bounds below are minimums.
        god += k->godMode;
        many += k->voices64;
        sequences += !k->sequence.empty();
        chords += !k->chordMemory.empty();
    }
    EXPECT_GE(god, 24);
    EXPECT_GE(many, 24);
    EXPECT_GE(sequences, 8);
    EXPECT_GE(chords, 3);
}

TEST_F(FactoryBanks, WithoutTheBundleNothingChanges)
{
    k->pluginPath.Set((files.string() + "/elsewhere/").c_str());
    const programs::Snapshot before = snapshot(*k);
    EXPECT_FALSE(k->restoreFactorySounds(true));
    EXPECT_FALSE(k->restoreFactorySounds(false));
    EXPECT_TRUE(snapshot(*k) == before);
}

// A program outside a bundle (this test program) finds the factory bank relative to the
// current folder.
TEST_F(FactoryBanks, OutsideABundleTheHardwareBankIsLookedUpInTheCurrentFolder)
{
    {
        // Lives in an inner block around the constructor call alone; the checks below run after it
        // is gone.
        const kestreltest::CurrentFolder inFiles(files);
        k = fresh();
    }
    EXPECT_STREQ(k->pluginPath.Get(), "");
    EXPECT_TRUE(k->GetPreset(63)->mInitialized);
    EXPECT_STREQ(k->GetPresetName(0), "Solid Bass");
}

// The configured start-up bank loads at construction; a damaged one is forgotten and the
// hardware bank takes its place (here: none, as no bundle holds the test program).
TEST_F(FactoryBanks, TheStartUpBankLoadsAtConstructionAndADamagedOneIsForgotten)
{
    const fs::path bank = files / "Kestrel.vst3" / "Contents" / "Resources" / "init.fxb";
    std::vector<uint8_t> bytes = programs::readFile(bank);
    ASSERT_FALSE(bytes.empty());
    // One missing byte at the end is enough for the bank to be refused.
    bytes.pop_back();
    programs::writeFile(files / "damaged.fxb", bytes);

    // The path is read up to 1022 characters: a longer one is refused, never opened cut.
    const fs::path fits = kestreltest::pathOfLength(files / "long", 1022, "init.fxb");
    fs::create_directories(fits.parent_path());
    fs::copy_file(bank, fits);
    // Adds 79 characters to a path that exists. A reader that cut the line at 1022 would open the
    // good bank, and the refusal expected below would fail.
    const fs::path cut = fits.string() + std::string(1101 - 1022, 'x');

    // The variable must be set by now, as a path cannot be built from a null pointer.
    const fs::path ini = fs::path(std::getenv("XDG_MUSIC_DIR")) / "QuillfernMusic" / "kestrel.ini";
    for (const auto& [path, loads] : {std::pair{bank, true}, std::pair{files / "damaged.fxb", false},
                                      std::pair{fits, true}, std::pair{cut, false}}) {
        SCOPED_TRACE(path.string().size());
        // The old instance goes before the file is rewritten, so the new one alone meets the new
        // text.
        k.reset();
        {
            // The block closes the stream, which puts the text on disk before the constructor
            // reads it.
            std::ofstream out(ini);
            out << "[Startup Bank]\nFile=" << path.string() << "\n";
        }
        k = fresh();
        if (loads) {
            EXPECT_STREQ(k->startupFxbPath.Get(), path.c_str());
            EXPECT_TRUE(k->GetPreset(63)->mInitialized);
            // The first name tells the banks apart: the hardware bank starts with "Solid Bass".
            EXPECT_STREQ(k->GetPresetName(0), "God Bass");
            EXPECT_EQ(k->GetParam(Param::LegacyMode)->Value(), 0);
        } else {
            EXPECT_STREQ(k->startupFxbPath.Get(), "");
            EXPECT_FALSE(k->GetPreset(63)->mInitialized);
        }
    }
}

struct BankCase {
    const char* bank;
    bool hardware;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// BankCase.
void PrintTo(const BankCase& c, std::ostream* os)
{
    *os << c.bank;
}

class FactoryProgram : public FactoryBanks, public ::testing::WithParamInterface<BankCase> {};

// Every program plays a chord: finite, audible, not clipping.
TEST_P(FactoryProgram, EveryProgramSoundsCleanly)
{
    ASSERT_TRUE(k->restoreFactorySounds(GetParam().hardware));
    constexpr int kBlock = 512;
    // 17640 samples held and 8820 after release: 0.4 and 0.2 seconds at 44100 Hz.
    constexpr long kHeld = 44100 * 2 / 5;
    constexpr long kTail = 44100 / 5;
    for (int i = 0; i < 64; ++i) {
        k->changePreset(i);
        k->allNotesOff();
        // This block's output is dropped, so sound left from the previous program in it does not
        // count towards the peak.
        k->render(kBlock);
        const std::string name = k->GetPresetName(i);
        const std::vector<play::TimedMsg> chord = {{0, 0x90, 60, 100},   {0, 0x90, 64, 100},   {0, 0x90, 67, 100},
                                                   {kHeld, 0x80, 60, 0}, {kHeld, 0x80, 64, 0}, {kHeld, 0x80, 67, 0}};
        std::vector<double> right;
        const std::vector<double> left = play::play(*k, chord, kHeld + kTail, kBlock, &right);
        double peak = 0;
        bool finite = true;
        for (size_t n = 0; n < left.size(); ++n) {
            // Tracked apart from the peak, because std::max with peak listed first passes over a
            // NaN: a wholly NaN output would give peak 0.
            finite = finite && std::isfinite(left[n]) && std::isfinite(right[n]);
            peak = std::max({peak, std::fabs(left[n]), std::fabs(right[n])});
        }
        EXPECT_TRUE(finite) << name;
        EXPECT_GT(peak, 0.01) << name << " is silent";
        EXPECT_LT(peak, 1.0) << name << " clips: " << peak;
    }
}

// The bank name becomes part of the test name, so it may hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Banks, FactoryProgram, ::testing::Values(BankCase{"poly800", true}, BankCase{"init", false}),
                         [](const auto& info) { return std::string(info.param.bank); });

}  // namespace

#endif
