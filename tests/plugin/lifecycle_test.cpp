// Construction, resets and destruction of the plug-in object.

#include <sys/stat.h>

#include <fstream>

#include "play_fixture.h"

namespace {

using play::ScratchHome;
using play::TestKestrel;

// The variable is read again at each call, so the result follows a test's setenv. It must be set
// at that moment, since a path cannot be built from a null pointer.
std::filesystem::path musicFolder()
{
    return std::filesystem::path(std::getenv("XDG_MUSIC_DIR")) / "QuillfernMusic";
}

// The mask keeps the permission bits with setuid, setgid and sticky, and drops the file type. If
// stat fails, the test is marked failed but goes on, and the zeroed struct gives mode 0.
mode_t modeOf(const std::filesystem::path& path)
{
    struct stat info {};
    EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

using kestreltest::fileContents;

TEST(Lifecycle, CreatesTheConfigurationFolderAndFileWithExactModesWhateverTheUmask)
{
    ScratchHome home;
    // Under this mask an ordinary creation would give 0700 and 0600, so the exact modes below
    // appear only if the constructor gets past the mask.
    const mode_t previous = umask(077);
    {
        TestKestrel k;
    }
    // umask returns the mask it replaces, so this one call both restores the old mask and shows
    // that 077 was still in force.
    EXPECT_EQ(umask(previous), 077u) << "the process umask must stay as it was";
    EXPECT_EQ(modeOf(musicFolder()), 0774u);
    EXPECT_EQ(modeOf(musicFolder() / "kestrel.ini"), 0666u);
}

TEST(Lifecycle, CopiesALegacyConfigurationByteForByte)
{
    ScratchHome home;
    const auto legacyDir = std::filesystem::path(std::getenv("HOME")) / "Library/Application Support/QuillfernMusic";
    std::filesystem::create_directories(legacyDir);
    std::string bytes = "[MIDI Global]\nMIDI Thru=true\n; \xff\x01 binary tail \xfe\n";
    // The temporary stream is closed at the end of the statement, so the whole file is on disk
    // before the constructor looks for it.
    std::ofstream(legacyDir / "kestrel.ini", std::ios::binary) << bytes;

    TestKestrel k;
    EXPECT_EQ(fileContents(musicFolder() / "kestrel.ini"), bytes);
    EXPECT_TRUE(k.midiThru);
}

TEST(Lifecycle, WithoutAnyHomeNoConfigurationIsCreated)
{
    ScratchHome home;
    const char* music = std::getenv("XDG_MUSIC_DIR");
    // Copied into a string because the pointer from getenv may no longer be valid once the
    // environment is changed.
    const std::string musicDir = music;
    unsetenv("XDG_MUSIC_DIR");
    setenv("HOME", "/", 1);
    // The password database still names a home for root here; what must never happen is
    // a configuration folder at the filesystem root.
    {
        TestKestrel k;
    }
    EXPECT_FALSE(std::filesystem::exists("/QuillfernMusic"));
    setenv("XDG_MUSIC_DIR", musicDir.c_str(), 1);
}

// Every path under the scratch folder is one of the folders leading to the Music folder:
// nothing was made under any other name.
void expectOnlyTheFoldersTo(const std::filesystem::path& root, const std::filesystem::path& music)
{
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        const std::string path = entry.path().string();
        // rfind with position 0 is a "starts with" test. These three folders are skipped with all
        // their contents.
        if (path.rfind((root / "home").string(), 0) == 0 || path.rfind((root / "config").string(), 0) == 0 ||
            path.rfind((root / "cache").string(), 0) == 0)
            continue;
        const std::string whole = music.string();
        // A prefix counts only if it ends at a component border. For "/r/music/a", "/r/music"
        // leads there, but "/r/mus" does not, because the next character is "i" and not "/".
        const bool leads = whole.rfind(path, 0) == 0 && (whole.size() == path.size() || whole[path.size()] == '/');
        EXPECT_TRUE(leads && entry.is_directory()) << "made: " << path;
    }
}

TEST(Lifecycle, AConfigurationFolderPathTooLongIsRefusedNotCut)
{
    // The folder path "<Music>/QuillfernMusic" takes at most 1024 characters.
    for (const size_t length : {1024u, 1025u, 1134u + 15u}) {
        SCOPED_TRACE(length);
        ScratchHome home;
        // The suffix has 15 characters, so a length of 1024 means a Music path of 1009. In the
        // last round the Music path alone has 1134 characters and is already beyond the limit.
        const std::filesystem::path music =
            kestreltest::pathOfLength(home.path() / "music", length - std::string("/QuillfernMusic").size());
        setenv("XDG_MUSIC_DIR", music.c_str(), 1);
        TestKestrel k;
        if (length <= 1024) {
            EXPECT_EQ(k.iniPath.Get(), (music / "QuillfernMusic" / "kestrel.ini").string());
            EXPECT_TRUE(std::filesystem::is_regular_file(k.iniPath.Get()));
            continue;
        }
        EXPECT_STREQ(k.iniPath.Get(), "") << "the instance runs on its defaults";
        // Without a path, loading and saving return these codes. The walk that follows also
        // catches a folder made under a shortened name.
        EXPECT_EQ(k.loadConfig(), 11);
        EXPECT_EQ(k.saveConfig(-1), 1);
        expectOnlyTheFoldersTo(home.path(), music);
    }
}

TEST(Lifecycle, ALegacyFolderPathTooLongIsNotRead)
{
    // "<home>/Library/Application Support/QuillfernMusic" takes at most 1024 characters.
    const std::string below = "/Library/Application Support/QuillfernMusic";
    for (const size_t length : {1024u, 1025u}) {
        SCOPED_TRACE(length);
        ScratchHome home;
        // The part below the home has 43 characters, so the home gets 981 or 982.
        const std::filesystem::path longHome = kestreltest::pathOfLength(home.path() / "home", length - below.size());
        // At the folder's path and at that path cut to 1024 characters.
        const std::string folder = longHome.string() + below;
        // At 1024 both entries are the same path. At 1025 the second ends in "QuillfernMusi", so
        // code that cut the path would find a file there and turn MIDI Thru on.
        for (const std::string& at : {folder, folder.substr(0, 1024)}) {
            std::filesystem::create_directories(at);
            std::ofstream(at + "/kestrel.ini") << "[MIDI Global]\nMIDI Thru=true\n";
        }
        setenv("HOME", longHome.c_str(), 1);
        TestKestrel k;
        EXPECT_EQ(k.midiThru, length <= 1024);
        // With the long path the new file stays empty: neither legacy file was copied into it.
        EXPECT_EQ(fileContents(musicFolder() / "kestrel.ini").empty(), length > 1024);
    }
}

TEST(Lifecycle, AMissingStartupBankIsForgottenInMemoryOnly)
{
    ScratchHome home;
    std::filesystem::create_directories(musicFolder());
    std::ofstream(musicFolder() / "kestrel.ini") << "[Startup Bank]\nFile=/nowhere/gone.fxb\n";

    TestKestrel k;
    EXPECT_STREQ(k.startupFxbPath.Get(), "");
    // The constructor clears the path in its own field but does not write the file back, so the
    // user's entry survives.
    EXPECT_NE(fileContents(musicFolder() / "kestrel.ini").find("/nowhere/gone.fxb"), std::string::npos);
}

TEST(Lifecycle, ControlTickPerRate)
{
    ScratchHome home;
    TestKestrel k;
    EXPECT_EQ(k.tickInterval, 0) << "no tick before the first reset";
    // The interval is the rate divided by 1000 with the fraction dropped: 999 gives 0, where
    // rounding would give 1.
    for (auto [rate, tick] : {std::pair{44100.0, 44}, {48000.0, 48}, {96000.0, 96}, {999.0, 0}, {22050.5, 22}}) {
        k.prepare(rate, 256);
        EXPECT_EQ(k.tickInterval, tick) << rate;
    }
}

TEST(Lifecycle, ASameRateResetTouchesOnlyTheBaseState)
{
    ScratchHome home;
    TestKestrel k;
    k.prepare(44100.0, 256);
    k.midi(0x90, 60, 100);
    k.render(64);
    ASSERT_TRUE(k.voices[0].active);
    k.seqRunning = true;
    k.bankHold = true;
    k.midiLearnActive = true;

    // The rate is still 44100, so this reset forgets the pressed keys and ends MIDI learn, but
    // leaves the voices, the sequencer and bank hold alone.
    k.OnReset();
    EXPECT_TRUE(k.pressedKeys.empty());
    EXPECT_FALSE(k.midiLearnActive);
    EXPECT_TRUE(k.voices[0].active) << "voices keep sounding";
    EXPECT_TRUE(k.seqRunning);
    EXPECT_TRUE(k.bankHold);

    k.prepare(48000.0, 256);
    EXPECT_FALSE(k.voices[0].active) << "a new rate re-initialises the engine";
    EXPECT_FALSE(k.seqRunning);
    EXPECT_FALSE(k.bankHold);
    EXPECT_EQ(k.firstDigit, -1);
    // Voices read the pitch bend through a pointer to the plug-in's own field, which has to be in
    // place again after the engine is re-initialised.
    EXPECT_EQ(k.voices[5].pitchBendSource, &k.pitchBend);
}

TEST(Lifecycle, ANewRateAppliesTheChorusAndMgConstantsInForce)
{
    ScratchHome home;
    TestKestrel k;
    k.prepare(44100.0, 256);
    k.setPlain(Param::Chorus, 1.0);
    k.setPlain(Param::LegacyMode, 0.0);
    // These values are taken after both parameters are set, so the new rate must bring back the
    // constants those settings chose and not start-up defaults.
    const double offset = k.chorus.offset, depth = k.chorus.depth, rate = k.chorus.mg.increment;
    const double mgIncrement = k.mg.increment;
    k.prepare(48000.0, 256);
    EXPECT_DOUBLE_EQ(k.chorus.offset, offset);
    EXPECT_DOUBLE_EQ(k.chorus.depth, depth);
    EXPECT_DOUBLE_EQ(k.chorus.mg.increment, rate);
    EXPECT_DOUBLE_EQ(k.mg.increment, mgIncrement);
    // 1920 samples are 40 ms at 48000 Hz.
    EXPECT_EQ(k.chorus.length, 1920);
}

}  // namespace

TEST(Lifecycle, ClosingTheEditorDropsThePluginsPointersToItsControls)
{
    ScratchHome home;
    TestKestrel k;
    // Stand-ins that are never dereferenced: only the pointers' clearing matters.
    alignas(8) char controls[4];
    // Four different non-null addresses, so each null check below can pass only if OnUIClose
    // cleared that very pointer.
    k.midiLearnSwitch = reinterpret_cast<IControl*>(&controls[0]);
    k.infoDisplay = reinterpret_cast<IControl*>(&controls[1]);
    k.numberDisplay = reinterpret_cast<IControl*>(&controls[2]);
    k.tapeLoadDialog = reinterpret_cast<IControl*>(&controls[3]);
    k.OnUIClose();
    EXPECT_EQ(k.midiLearnSwitch, nullptr);
    EXPECT_EQ(k.infoDisplay, nullptr);
    EXPECT_EQ(k.numberDisplay, nullptr);
    EXPECT_EQ(k.tapeLoadDialog, nullptr);
}
