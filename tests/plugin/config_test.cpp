/*
 * Drives the reading and writing of the synth's ini file through loadConfig, saveConfig and the
 * two path setters, and compares either the settings or the file's text afterwards. Most settings
 * are members of the Synth, but the tape settings are static in TapeReader and outlive it, so the
 * fixture resets them around each test. Tests first store a marker value that the file does not
 * hold; after a load it tells a setting that was kept from one that was reset or read. loadConfig
 * returns 0 for a file it has read and 11 when there is none, while saveConfig returns 0 on
 * success and 1 when nothing was saved.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "configtext.h"
#include "file.h"
#include "profile.h"
#include "german_locale.h"
#include "scratch.h"
#include "synth.h"
#include "tapereader.h"

namespace {

namespace fs = std::filesystem;

// A bare Synth whose home, XDG folders and Music folder lie in a fresh temporary folder.
class ConfigTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Checked before the Synth is built, because its constructor already works out its paths
        // and creates the ini file there.
        ASSERT_FALSE(root.empty()) << "no scratch home";
        // Static values would carry over from an earlier test in the same process.
        TapeReader::parameters = TapeReader::Parameters{};
        Config config;
        config.nParams = 80;
        config.nPresets = 64;
        synth = std::make_unique<Synth>(InstanceInfo{}, config);
        // Worked out here independently of the synth, so a test can compare it with iniPath.
        ini = (root / "music" / "QuillfernMusic" / "kestrel.ini").string();
    }

    void TearDown() override
    {
        // The synth goes first, so the defaults set next stand whatever its destructor does.
        synth.reset();
        TapeReader::parameters = TapeReader::Parameters{};
    }

    // The temporary stream closes at the end of the statement, so the text is on disk when the
    // next call reads it. Binary mode keeps the line ends as given.
    void writeIni(const std::string& text) const { std::ofstream(ini, std::ios::binary | std::ios::trunc) << text; }

    // A missing file also gives an empty string, so an empty result alone does not prove that the
    // file exists.
    std::string readIni() const
    {
        std::ifstream in(ini, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    std::string value(const char* section, const char* key, const char* fallback = "<none>") const
    {
        char buffer[2048];
        GetPrivateProfileString(section, key, fallback, buffer, sizeof buffer, ini.c_str());
        return buffer;
    }

    // Loads a file of one section holding the one line (no line: the key is missing).
    void loadLine(const char* section, const char* line)
    {
        std::string text = std::string("[") + section + "]\n";
        if (line) text += std::string(line) + "\n";
        writeIni(text);
        // A fatal failure here leaves this helper but not the test that called it.
        ASSERT_EQ(synth->loadConfig(), 0);
    }

    // Order matters: root is initialised from home, and members are destroyed in reverse, so the
    // synth is gone before the scratch folder's owner.
    kestreltest::ScratchHome home{"kestrel-config"};
    const fs::path root = home.path();
    std::unique_ptr<Synth> synth;
    std::string ini;
};

TEST_F(ConfigTest, FreshFileLeavesEveryDefault)
{
    // None of these are the defaults, so the values expected below must come from loadConfig
    // itself.
    TapeReader::parameters = {true, true, 1, 2, 3};
    ASSERT_TRUE(Synth::fileExists(WDL_String(ini.c_str())));
    ASSERT_EQ(synth->iniPath.Get(), ini);
    // The constructor leaves an empty file, and the same check at the end shows that loading
    // writes nothing back.
    EXPECT_EQ(readIni(), "");
    EXPECT_EQ(synth->loadConfig(), 0);

    EXPECT_STREQ(synth->startupFxbPath.Get(), "");
    EXPECT_EQ(synth->editorScale, 0.5f);
    EXPECT_FALSE(synth->showParameters);
    // With no key in the file, the program folder falls back to the home folder.
    EXPECT_STREQ(synth->programPath.Get(), synth->homePath.Get());
    EXPECT_EQ(synth->homePath.Get(), (root / "home").string());
    EXPECT_FALSE(synth->midiThru);
    EXPECT_FALSE(synth->ignoreProgramChange);
    const TapeReader::Parameters& tape = TapeReader::parameters;
    EXPECT_FALSE(tape.highpassEnabled);
    EXPECT_FALSE(tape.lowpassEnabled);
    EXPECT_EQ(tape.highpassFrequency, 330);
    EXPECT_EQ(tape.lowpassFrequency, 5000);
    EXPECT_EQ(tape.threshold, 50);
    // The map has an entry for each controller from 0 to 119; -1 means that none is assigned.
    for (int n = 0; n < 120; ++n) EXPECT_EQ(synth->midiCCMap[n], -1) << n;
    EXPECT_EQ(readIni(), "");
}

TEST_F(ConfigTest, MissingFileReturns11AndKeepsSettings)
{
    // Markers: a load that cleared settings before finding the file missing would wipe them.
    synth->midiCCMap[3] = 7;
    synth->startupFxbPath.Set("/banks/a.fxb");
    fs::remove(ini);
    EXPECT_EQ(synth->loadConfig(), 11);
    EXPECT_EQ(synth->midiCCMap[3], 7);
    EXPECT_STREQ(synth->startupFxbPath.Get(), "/banks/a.fxb");
}

// Lets one table cover booleans that live in different objects: three in the Synth, one in the
// static tape settings.
enum class Flag { ShowParameters, MidiThru, IgnoreProgramChange, HighpassEnabled };

bool flag(Synth& synth, Flag which)
{
    switch (which) {
    case Flag::ShowParameters: return synth.showParameters;
    case Flag::MidiThru: return synth.midiThru;
    case Flag::IgnoreProgramChange: return synth.ignoreProgramChange;
    // Leaves the switch for the shared return below, so the function returns a value on every
    // path.
    case Flag::HighpassEnabled: break;
    }
    return TapeReader::parameters.highpassEnabled;
}

void setFlag(Synth& synth, Flag which, bool value)
{
    switch (which) {
    case Flag::ShowParameters: synth.showParameters = value; return;
    case Flag::MidiThru: synth.midiThru = value; return;
    case Flag::IgnoreProgramChange: synth.ignoreProgramChange = value; return;
    case Flag::HighpassEnabled: break;
    }
    TapeReader::parameters.highpassEnabled = value;
}

TEST_F(ConfigTest, BooleanSyntax)
{
    struct Row {
        Flag which;
        const char* section;
        const char* line;
        // Where the two differ, the line was acted on; where they match, the old value was kept.
        bool before, after;
    };
    // Just the lower-case word "true" gives true; "True", "yes" and "truex" give false. Blanks
    // around the value and a pair of quotes are dropped, and section and key names ignore case. An
    // empty value keeps the setting. A missing key keeps it too for the three Synth flags, but
    // resets the tape flag to false.
    const Row rows[] = {
        {Flag::ShowParameters, "Editor", "Show Parameters=true", false, true},
        {Flag::ShowParameters, "Editor", "Show Parameters=True", true, false},
        {Flag::ShowParameters, "Editor", nullptr, true, true},
        {Flag::MidiThru, "MIDI Global", "MIDI Thru=yes", true, false},
        {Flag::MidiThru, "MIDI Global", "MIDI Thru=  true\t", false, true},
        {Flag::MidiThru, "MIDI Global", "MIDI Thru=\"true\"", false, true},
        {Flag::MidiThru, "MIDI Global", "MIDI Thru=truex", true, false},
        {Flag::MidiThru, "MIDI Global", "MIDI Thru=", true, true},
        {Flag::MidiThru, "MIDI Global", "MIDI Thru=", false, false},
        {Flag::MidiThru, "MIDI Global", nullptr, true, true},
        {Flag::IgnoreProgramChange, "midi global", "IGNORE PROGRAM CHANGE=true", false, true},
        {Flag::IgnoreProgramChange, "MIDI Global", nullptr, true, true},
        {Flag::HighpassEnabled, "Tape Read", "Highpass Enabled=true", false, true},
        {Flag::HighpassEnabled, "Tape Read", "Highpass Enabled=", true, true},
        {Flag::HighpassEnabled, "Tape Read", nullptr, true, false},
    };
    for (const Row& row : rows) {
        setFlag(*synth, row.which, row.before);
        loadLine(row.section, row.line);
        EXPECT_EQ(flag(*synth, row.which), row.after)
            << (row.line ? row.line : "(missing)") << " before " << row.before;
    }
}

TEST_F(ConfigTest, TapeNumberSyntax)
{
    struct Row {
        const char* line;
        double after;
    };
    // 777 is the marker for a refused number and 330 the default for a missing key. Leading digits
    // count and text after them is dropped, so "250Hz" gives 250. A leading zero, a minus sign, no
    // digits, or a value above 2147483647 is refused: 2147483648 leaves 777.
    const Row rows[] = {
        {"Highpass Frequency=250Hz", 250},
        {"Highpass Frequency=+440", 440},
        {"Highpass Frequency=0330", 777},
        {"Highpass Frequency=-20", 777},
        {"Highpass Frequency=abc", 777},
        {"Highpass Frequency=", 777},
        {"Highpass Frequency=2147483647", 2147483647.0},
        {"Highpass Frequency=2147483648", 777},
        {"Highpass Frequency=99999999999999999999", 777},
        {nullptr, 330},
    };
    for (const Row& row : rows) {
        TapeReader::parameters.highpassFrequency = 777;
        loadLine("Tape Read", row.line);
        EXPECT_EQ(TapeReader::parameters.highpassFrequency, row.after) << (row.line ? row.line : "(missing)");
    }

    // The other two numbers, read from one section in a single load.
    writeIni("[Tape Read]\nLowpass Frequency=4000\nThreshold=35\n");
    TapeReader::parameters.lowpassFrequency = 1;
    ASSERT_EQ(synth->loadConfig(), 0);
    EXPECT_EQ(TapeReader::parameters.lowpassFrequency, 4000);
    EXPECT_EQ(TapeReader::parameters.threshold, 35);
}

TEST_F(ConfigTest, ControllerSyntax)
{
    struct Row {
        const char* line;
        int after;
    };
    // Unlike the tape numbers, bad text does not keep the old 33 but unassigns the controller with
    // -1, as do a missing key and a number too large either way. Only an empty value keeps 33.
    // Negative numbers are stored as they are, so "-5" gives -5, yet "-0" gives -1 where "0" and
    // "00" give 0.
    const Row rows[] = {
        {"CC7=12", 12},
        {"CC7=abc", -1},
        {"CC7=0", 0},
        {"CC7=00", 0},
        {"CC7=-5", -5},
        {"CC7=-0", -1},
        {"CC7=", 33},
        {"cc7=9", 9},
        {"CC7=99999999999999999999", -1},
        {"CC7=-99999999999999999999", -1},
        {nullptr, -1},
    };
    for (const Row& row : rows) {
        synth->midiCCMap[7] = 33;
        loadLine("MIDI Control", row.line);
        EXPECT_EQ(synth->midiCCMap[7], row.after) << (row.line ? row.line : "(missing)");
    }

    // CC119 is the last entry; a line for CC120 lies past the map, and the load still succeeds
    // with both end entries right.
    writeIni("[MIDI Control]\nCC0=1\nCC119=79\nCC120=5\n");
    ASSERT_EQ(synth->loadConfig(), 0);
    EXPECT_EQ(synth->midiCCMap[0], 1);
    EXPECT_EQ(synth->midiCCMap[119], 79);
}

TEST_F(ConfigTest, ScaleSyntax)
{
    struct Row {
        const char* line;
        float after;
    };
    // The marker 0.25 survives an empty value or a missing key. Text that is no finite float gives
    // 0, including 1e99, which is beyond a float's range. A negative scale is taken over as it is,
    // and "0.75x" is read up to the letter.
    const Row rows[] = {
        {"Scale=1.5", 1.5f}, {"Scale=abc", 0.0f},  {"Scale=-2", -2.0f}, {"Scale=0.75x", 0.75f}, {"Scale=inf", 0.0f},
        {"Scale=nan", 0.0f}, {"Scale=1e99", 0.0f}, {"Scale=", 0.25f},   {nullptr, 0.25f},
    };
    for (const Row& row : rows) {
        synth->editorScale = 0.25f;
        loadLine("Editor", row.line);
        EXPECT_EQ(synth->editorScale, row.after) << (row.line ? row.line : "(missing)");
    }

    // The last row left 0.25. Zero and negative scales, which a load can produce, are ignored
    // here, so they do not replace the scale in use.
    synth->resizeUI(0.0f);
    synth->resizeUI(-1.0f);
    EXPECT_EQ(synth->editorScale, 0.25f);
    synth->resizeUI(2.0f);
    EXPECT_EQ(synth->editorScale, 2.0f);
}

// The file before each save, and the state it is saved from.
constexpr const char* kBefore = "[Startup Bank]\n"
                                "File=/old/bank.fxb\n"
                                "\n"
                                "[Editor]\n"
                                "Scale=1.250000\n"
                                "Show Parameters=false\n"
                                "\n"
                                "[Global]\n"
                                "Path to Program Files=/old/programs\n"
                                "\n"
                                "[MIDI Global]\n"
                                "MIDI Thru=false\n"
                                "Ignore Program Change=false\n"
                                "\n"
                                "[Tape Read]\n"
                                "Highpass Enabled=false\n"
                                "Lowpass Enabled=false\n"
                                "Highpass Frequency=100\n"
                                "Lowpass Frequency=5000\n"
                                "Threshold=50\n"
                                "\n"
                                "[MIDI Control]\n"
                                "CC1=5\n";

// Changes the first match only. If the wanted text is absent the test fails, so a misspelt
// expectation cannot pass as an unchanged file.
std::string replaced(std::string text, const std::string& from, const std::string& to)
{
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

TEST_F(ConfigTest, SaveWritesOnlyTheStepsOfItsCode)
{
    // The base of each expected result: whatever the code, a save also writes the start-up bank.
    const std::string bank = replaced(kBefore, "File=/old/bank.fxb", "File=/new/bank.fxb");
    std::string tape = bank;
    // The first element names its type so that the list's type can be deduced; the braces after it
    // convert to the same pair.
    for (const auto& [from, to] :
         {std::pair<const char*, const char*>{"Highpass Enabled=false", "Highpass Enabled=true"},
          {"Lowpass Enabled=false", "Lowpass Enabled=true"},
          {"Highpass Frequency=100", "Highpass Frequency=330"},
          {"Lowpass Frequency=5000", "Lowpass Frequency=4999"},
          {"Threshold=50", "Threshold=-7"}})
        tape = replaced(tape, from, to);
    struct Row {
        int which;
        std::string after;
    };
    const Row rows[] = {
        {File::LoadTapeBank, tape},
        {File::LoadTapeSequence, tape},
        {File::ShowAllParameters, replaced(bank, "Show Parameters=false", "Show Parameters=true")},
        {File::MidiThru, replaced(bank, "MIDI Thru=false", "MIDI Thru=true")},
        {File::IgnoreProgramChange, replaced(bank, "Ignore Program Change=false", "Ignore Program Change=true")},
        // No editor open: the window's scale is unknown, so "Scale" is left as it is.
        {File::SaveWindowSize, bank},
        {0, bank},
    };
    // Each round starts from the same file and from a state that differs from it in all settings.
    // Comparing the whole text therefore also catches a step that wrote more than its code allows,
    // such as the program folder or a controller.
    for (const Row& row : rows) {
        writeIni(kBefore);
        synth->startupFxbPath.Set("/new/bank.fxb");
        synth->programPath.Set("/new/programs");
        synth->editorScale = 2.0f;
        synth->showParameters = synth->midiThru = synth->ignoreProgramChange = true;
        // Fractions are cut towards zero when written: 330.7 becomes 330, 4999.9 becomes 4999 and
        // -7.5 becomes -7.
        TapeReader::parameters = {true, true, 330.7, 4999.9, -7.5};
        for (int& entry : synth->midiCCMap) entry = -1;
        synth->midiCCMap[2] = 3;
        EXPECT_EQ(synth->saveConfig(row.which), 0);
        EXPECT_EQ(readIni(), row.after) << "which " << row.which;
    }
}

TEST_F(ConfigTest, SaveAllRoundTripsAndLeavesProgramPath)
{
    writeIni(kBefore);
    synth->startupFxbPath.Set("/banks/my bank.fxb");
    synth->programPath.Set("/new/programs");
    synth->showParameters = synth->midiThru = synth->ignoreProgramChange = true;
    TapeReader::parameters = {true, false, 250, 4000, 60};
    // Value 0 is a real assignment and must be written; -1 on the next entry must not be.
    synth->midiCCMap[0] = 0;
    synth->midiCCMap[1] = -1;
    synth->midiCCMap[74] = 12;
    synth->midiCCMap[119] = 79;
    EXPECT_EQ(synth->saveConfig(-1), 0);
    // Saving everything still leaves out the program folder, which storeProgramPath writes, and
    // the scale, as no editor is open.
    EXPECT_EQ(value("Global", "Path to Program Files"), "/old/programs");
    EXPECT_EQ(value("Editor", "Scale"), "1.250000");
    // The section is rebuilt in ascending order, so the old CC1=5 has to disappear rather than
    // stay beside the new lines.
    EXPECT_NE(readIni().find("[MIDI Control]\nCC0=0\nCC74=12\nCC119=79\n"), std::string::npos) << readIni();

    // Clears what was saved, so that the values checked below can come from the file alone. The
    // program folder still holds "/new/programs" and must be replaced by the file's older one.
    synth->startupFxbPath.Set("");
    synth->showParameters = synth->midiThru = synth->ignoreProgramChange = false;
    TapeReader::parameters = {};
    for (int& entry : synth->midiCCMap) entry = -1;
    ASSERT_EQ(synth->loadConfig(), 0);
    EXPECT_STREQ(synth->startupFxbPath.Get(), "/banks/my bank.fxb");
    EXPECT_STREQ(synth->programPath.Get(), "/old/programs");
    EXPECT_TRUE(synth->showParameters && synth->midiThru && synth->ignoreProgramChange);
    EXPECT_TRUE(TapeReader::parameters.highpassEnabled);
    EXPECT_FALSE(TapeReader::parameters.lowpassEnabled);
    EXPECT_EQ(TapeReader::parameters.highpassFrequency, 250);
    EXPECT_EQ(TapeReader::parameters.lowpassFrequency, 4000);
    EXPECT_EQ(TapeReader::parameters.threshold, 60);
    EXPECT_EQ(synth->midiCCMap[0], 0);
    EXPECT_EQ(synth->midiCCMap[1], -1);
    EXPECT_EQ(synth->midiCCMap[74], 12);
    EXPECT_EQ(synth->midiCCMap[119], 79);
}

TEST_F(ConfigTest, SaveAllWithNoControllerEmptiesTheSection)
{
    writeIni(kBefore);
    EXPECT_EQ(synth->saveConfig(-1), 0);
    const std::string text = readIni();
    const size_t at = text.find("[MIDI Control]");
    ASSERT_NE(at, std::string::npos) << text;
    // This is the last section of the file, so no equals sign from its heading to the end means
    // that no key is left in it.
    EXPECT_EQ(text.find('=', at), std::string::npos) << text;
    EXPECT_EQ(value("MIDI Control", "CC1"), "<none>");
}

TEST_F(ConfigTest, StartupBankUnsetAndSavedEmptyBothReadAsNone)
{
    EXPECT_EQ(synth->setStartupFxb("/banks/start.fxb"), 0);
    EXPECT_STREQ(synth->startupFxbPath.Get(), "/banks/start.fxb");
    EXPECT_EQ(value("Startup Bank", "File"), "/banks/start.fxb");

    // Unsetting removes the key but leaves the heading, whereas a save with no bank writes the key
    // with an empty value. Both must load as no bank.
    synth->unsetStartupFxb();
    EXPECT_STREQ(synth->startupFxbPath.Get(), "");
    EXPECT_NE(readIni().find("[Startup Bank]"), std::string::npos);
    EXPECT_EQ(value("Startup Bank", "File"), "<none>");
    // A stale path shows that the load clears the setting instead of skipping it.
    synth->startupFxbPath.Set("/stale.fxb");
    ASSERT_EQ(synth->loadConfig(), 0);
    EXPECT_STREQ(synth->startupFxbPath.Get(), "");

    EXPECT_EQ(synth->saveConfig(File::MidiThru), 0);
    EXPECT_EQ(value("Startup Bank", "File"), "");
    synth->startupFxbPath.Set("/stale.fxb");
    ASSERT_EQ(synth->loadConfig(), 0);
    EXPECT_STREQ(synth->startupFxbPath.Get(), "");

    // Null is written like an empty path.
    EXPECT_EQ(synth->setStartupFxb(nullptr), 0);
    EXPECT_EQ(value("Startup Bank", "File"), "");
}

TEST_F(ConfigTest, ProgramPathWrittenAndReadWhole)
{
    // The trailing blank is deliberate: it has to survive the round trip although blanks around a
    // plain value are dropped on reading.
    const std::string path = "/" + std::string(300, 'p') + "/programs with blanks ";
    WDL_String text(path.c_str());
    EXPECT_EQ(synth->storeProgramPath(&text), 1);
    EXPECT_EQ(synth->programPath.Get(), path);
    synth->programPath.Set("/elsewhere");
    ASSERT_EQ(synth->loadConfig(), 0);
    EXPECT_EQ(synth->programPath.Get(), path);

    // Null writes the current folder; an empty folder is written but reads as no change.
    synth->programPath.Set("/current");
    EXPECT_EQ(synth->storeProgramPath(nullptr), 1);
    EXPECT_EQ(value("Global", "Path to Program Files"), "/current");
    WDL_String empty;
    EXPECT_EQ(synth->storeProgramPath(&empty), 1);
    EXPECT_STREQ(synth->programPath.Get(), "");
    EXPECT_EQ(value("Global", "Path to Program Files"), "");
    // Here an empty value keeps the setting, unlike the start-up bank, which an empty value
    // clears.
    synth->programPath.Set("/kept");
    ASSERT_EQ(synth->loadConfig(), 0);
    EXPECT_STREQ(synth->programPath.Get(), "/kept");
}

TEST_F(ConfigTest, LineBreakInPathForgesNoKey)
{
    // Written as it stands, this text would become a section and a key of its own, and the next
    // load would assign controller 1. The whole path is refused, and storeProgramPath reports that
    // with 0.
    WDL_String forged("/x\n[MIDI Control]\nCC1=5");
    EXPECT_EQ(synth->storeProgramPath(&forged), 0);
    // The return value is 0 for a written path as well, so the file's text has to show that
    // nothing was stored.
    EXPECT_EQ(synth->setStartupFxb("/y\r\nFile=/evil.fxb"), 0);
    EXPECT_EQ(readIni().find("CC1"), std::string::npos) << readIni();
    EXPECT_EQ(readIni().find("evil"), std::string::npos) << readIni();
    ASSERT_EQ(synth->loadConfig(), 0);
    EXPECT_EQ(synth->midiCCMap[1], -1);
    EXPECT_STREQ(synth->startupFxbPath.Get(), "");
}

TEST_F(ConfigTest, AFileAtTheReadersLimitIsNeverWrittenPastIt)
{
    std::string text = "[MIDI Global]\nMIDI Thru=true\n";
    const std::string filler = std::string(1, ';').append(1000, '-').append(1, '\n');
    while (text.size() + filler.size() <= static_cast<size_t>(kProfileMaxFileSize)) text += filler;
    // What is left after the 1002-byte filler lines, less two for the semicolon and the line end
    // of the last comment. At least two bytes must be left, or the unsigned subtraction would
    // wrap.
    const size_t rest = static_cast<size_t>(kProfileMaxFileSize) - text.size() - 2;
    text.append(1, ';').append(rest, '-').append(1, '\n');
    ASSERT_EQ(text.size(), static_cast<size_t>(kProfileMaxFileSize));
    writeIni(text);

    synth->midiCCMap[7] = 12;
    // A save that does not fit is refused as a whole, with no part of it written.
    EXPECT_EQ(synth->saveConfig(-1), 1) << "every key would make the file too long";
    EXPECT_EQ(synth->setStartupFxb("/a.fxb"), 0);
    EXPECT_TRUE(readIni() == text) << "the old file is kept";
    // The file says true, so this shows that a file of exactly the limit is still read.
    synth->midiThru = false;
    ASSERT_EQ(synth->loadConfig(), 0);
    EXPECT_TRUE(synth->midiThru) << "and still read";
}

TEST_F(ConfigTest, PathsLongerThanTheirLimitAreRefusedNotCut)
{
    // 1022 characters are read; a longer path is refused whole and the setting keeps its value.
    for (const size_t length : {1022u, 1023u, 1101u}) {
        SCOPED_TRACE(length);
        std::string path(length, 'p');
        path[0] = '/';
        writeIni("[Startup Bank]\nFile=" + path + "\n[Global]\nPath to Program Files=" + path + "\n");
        synth->programPath.Set("/kept");
        ASSERT_EQ(synth->loadConfig(), 0);
        // The two settings treat a refused path differently: the start-up bank becomes empty, even
        // though the round before left a path in it, while the program folder keeps "/kept".
        EXPECT_EQ(synth->startupFxbPath.Get(), length <= 1022 ? path : std::string());
        EXPECT_EQ(synth->programPath.Get(), length <= 1022 ? path : std::string("/kept"));
    }
}

TEST_F(ConfigTest, NoConfigurationPathWritesNothing)
{
    fs::create_directories(root / "cwd");
    // An empty working folder would reveal a file created under a relative or empty name.
    const kestreltest::CurrentFolder inCwd(root / "cwd");
    synth->iniPath.Set("");
    synth->midiCCMap[4] = 2;
    EXPECT_EQ(synth->saveConfig(-1), 1) << "nothing saved is reported";
    EXPECT_EQ(synth->setStartupFxb("/a.fxb"), 0);
    EXPECT_EQ(synth->storeProgramPath(nullptr), 0);
    synth->unsetStartupFxb();
    EXPECT_EQ(synth->loadConfig(), 11);
    EXPECT_EQ(synth->midiCCMap[4], 2);
    EXPECT_TRUE(fs::is_empty(root / "cwd"));
}

// Restores LC_NUMERIC when the test ends.
class NumericLocale {
public:
    // A null name asks for the current locale without changing it. The answer is copied because a
    // later setlocale call may overwrite its storage.
    NumericLocale() : saved(std::setlocale(LC_NUMERIC, nullptr)) {}
    ~NumericLocale() { std::setlocale(LC_NUMERIC, saved.c_str()); }
    // False when the system does not know the locale; the current one then stays in force.
    bool set(const char* name) { return std::setlocale(LC_NUMERIC, name) != nullptr; }

private:
    std::string saved;
};

TEST_F(ConfigTest, NumbersIgnoreTheProcessLocale)
{
    kestreltest::GermanLocale german;
    ASSERT_TRUE(german.made()) << "localedef cannot make a German locale (package locales)";
    // Declared after the German locale, so it is destroyed first and the old setting is back
    // before that locale goes.
    NumericLocale locale;
    ASSERT_TRUE(locale.set(kestreltest::GermanLocale::kName));
    char probe[16];
    // Proves that the comma is really in force; otherwise the checks below would pass without
    // testing anything.
    std::snprintf(probe, sizeof probe, "%.1f", 0.5);
    ASSERT_STREQ(probe, "0,5");

    EXPECT_EQ(ConfigText::scaleText(0.5f), "0.500000");
    EXPECT_EQ(ConfigText::scaleText(0.70710677f), "0.707107");
    // A parser that followed the locale would stop at the point and read 0.
    loadLine("Editor", "Scale=0.75");
    EXPECT_EQ(synth->editorScale, 0.75f);

    TapeReader::parameters = {false, false, 330.7, 5000, 50};
    EXPECT_EQ(synth->saveConfig(File::LoadTapeBank), 0);
    EXPECT_EQ(value("Tape Read", "Highpass Frequency"), "330");
}

TEST(ConfigText, NumberFormats)
{
    EXPECT_EQ(ConfigText::scaleText(0.5f), "0.500000");
    EXPECT_EQ(ConfigText::scaleText(2.0f), "2.000000");
    EXPECT_EQ(ConfigText::truncatedText(330.7), "330");
    EXPECT_EQ(ConfigText::truncatedText(-7.9), "-7");
    // Values outside the range of a 32-bit int are held at its limits, and NaN becomes 0, since
    // converting either directly is undefined.
    EXPECT_EQ(ConfigText::truncatedText(1e300), "2147483647");
    EXPECT_EQ(ConfigText::truncatedText(-1e300), "-2147483648");
    EXPECT_EQ(ConfigText::truncatedText(std::nan("")), "0");
}

}  // namespace
