/*
 * Checks how the program finds its folders on Linux: the bundle around a loaded module, the user's
 * home and the music folder. The two bundle functions get a module path as plain text, so their
 * tables need no files, while one test loads a real library to look up a module by an address
 * inside it. The home and music tests use a fixture that points the environment into a scratch
 * folder. The music folder can come from a variable, from the user-dirs file or from the home
 * folder, and finding it also creates it. Where a lookup fails, the tests mostly also expect the
 * result to be emptied.
 */
#include <dlfcn.h>
#include <pwd.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "IPlugPaths.h"
#include "scratch.h"

namespace fs = std::filesystem;

namespace {
// Every variable the paths read points into a fresh folder.
class Paths : public ::testing::Test {
protected:
    // Only the home folder is created. The config folder is merely named, so a test starts without
    // a user-dirs file unless it writes one.
    Paths()
    {
        fs::create_directory(home());
        env.set("HOME", home());
        // A value inherited from the user's session would send SharedMusicPath to a real folder
        // outside the scratch one.
        env.unset("XDG_MUSIC_DIR");
        env.set("XDG_CONFIG_HOME", dir.file("config"));
    }
    std::string home() const { return dir.file("home"); }

    kestreltest::ScratchDir dir;
    kestreltest::EnvGuard env;
};

// Gives the current user's home from the password database, whatever HOME says, or "" when there
// is no entry.
std::string passwdHome()
{
    // getpwuid returns storage that a later call may overwrite, so the text is copied into the
    // returned string at once.
    const passwd* entry = getpwuid(getuid());
    return entry && entry->pw_dir ? entry->pw_dir : "";
}
}  // namespace

TEST(PluginPath, BundleParentIsThreeFoldersAboveTheModuleFolder)
{
    struct Case {
        const char* module;
        bool ok;
        const char* expected;
    };
    // The path must be absolute and read parent, name.vst3, Contents, module folder, file. From
    // the first row, dropping Kestrel.so, x86_64-linux, Contents and Kestrel.vst3 leaves
    // "/usr/lib/vst3/". The bundle may have any name, but ".vst3" alone is not one, and doubled
    // slashes collapse into one.
    const Case cases[] = {
        {"/usr/lib/vst3/Kestrel.vst3/Contents/x86_64-linux/Kestrel.so", true, "/usr/lib/vst3/"},
        {"/home/u/.vst3/Kestrel.vst3/Contents/x86_64-linux/Kestrel.so", true, "/home/u/.vst3/"},
        {"/Kestrel.vst3/Contents/x86_64-linux/Kestrel.so", true, "/"},
        {"//a//Kestrel.vst3/Contents//x86_64-linux/Kestrel.so", true, "/a/"},
        {"/a/Other.vst3/Contents/x86_64-linux/Other.so", true, "/a/"},
        {"/Contents/x86_64-linux/Kestrel.so", false, ""},
        {"Kestrel.vst3/Contents/x86_64-linux/Kestrel.so", false, ""},
        // Outside a bundle: a tool or a test program in a build folder.
        {"/work/kestrel/build/release/tests/plugin_tests", false, ""},
        {"/work/kestrel/build/release/tools/kestrel-render/kestrel-render", false, ""},
        {"/a/Kestrel/Contents/x86_64-linux/Kestrel.so", false, ""},
        {"/a/.vst3/Contents/x86_64-linux/Kestrel.so", false, ""},
        {"/a/Kestrel.vst3/Resources/x86_64-linux/Kestrel.so", false, ""},
        {"", false, ""},
    };
    for (const Case& c : cases) {
        // The path starts as "junk", so a refusal that left the old text in place would show.
        WDL_String path("junk");
        EXPECT_EQ(BundleParentFromModuleFile(path, c.module), c.ok) << c.module;
        EXPECT_STREQ(path.Get(), c.expected) << c.module;
    }
    WDL_String path;
    EXPECT_FALSE(BundleParentFromModuleFile(path, nullptr));
}

TEST(BundleResources, AreContentsResourcesBesideTheModulesFolder)
{
    // Here only the Contents folder is required, not a name ending in .vst3:
    // "/Contents/x86_64-linux/Kestrel.so" is accepted, though the test above refuses it.
    const struct {
        const char* module;
        bool ok;
        const char* expected;
    } cases[] = {
        {"/usr/lib/vst3/Kestrel.vst3/Contents/x86_64-linux/Kestrel.so", true,
         "/usr/lib/vst3/Kestrel.vst3/Contents/Resources/"},
        {"//a//Kestrel.vst3/Contents//x86_64-linux/Kestrel.so", true, "/a/Kestrel.vst3/Contents/Resources/"},
        {"/Contents/x86_64-linux/Kestrel.so", true, "/Contents/Resources/"},
        {"/x86_64-linux/Kestrel.so", false, ""},
        {"Kestrel.vst3/Contents/x86_64-linux/Kestrel.so", false, ""},
        {"", false, ""},
    };
    for (const auto& c : cases) {
        WDL_String path("junk");
        EXPECT_EQ(BundleResourcesFromModuleFile(path, c.module), c.ok) << c.module;
        EXPECT_STREQ(path.Get(), c.expected) << c.module;
    }
}

TEST(PluginPath, FindsTheBundleOfALoadedModule)
{
    // A copy of a small system library stands in for the plug-in inside a bundle.
    const char* candidates[] = {"/usr/lib/x86_64-linux-gnu/libz.so.1", "/lib/x86_64-linux-gnu/libz.so.1"};
    std::string library;
    for (const char* c : candidates)
        if (fs::exists(c)) library = c;
    // Other distributions keep libz elsewhere, so its absence skips the test and does not fail it.
    if (library.empty()) GTEST_SKIP() << "no libz to load";

    kestreltest::ScratchDir dir;
    const fs::path binary = dir.path() / "Kestrel.vst3" / "Contents" / "x86_64-linux";
    fs::create_directories(binary);
    fs::copy_file(library, binary / "Kestrel.so");
    void* handle = dlopen((binary / "Kestrel.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr) << dlerror();
    // Looking the symbol up through this handle gives an address inside the copy, even if the
    // program has another libz loaded.
    void* symbol = dlsym(handle, "zlibVersion");
    ASSERT_NE(symbol, nullptr);

    WDL_String path;
    ASSERT_TRUE(PluginPath(path, static_cast<const void*>(symbol)));
    // The scratch folder may be reached through a symbolic link, so the expected path is resolved
    // first.
    EXPECT_EQ(std::string(path.Get()), fs::canonical(dir.path()).string() + "/");
    WDL_String module;
    ASSERT_TRUE(ModulePath(module, symbol));
    EXPECT_EQ(fs::path(module.Get()).filename(), "Kestrel.so");
    // The module is closed only after both lookups, since its addresses mean nothing once it is
    // unloaded.
    dlclose(handle);

    // From inside this program, which is in no bundle: nothing, so that the caller looks in
    // the current folder.
    WDL_String own("junk");
    EXPECT_FALSE(PluginPath(own, "com.quillfern.kestrel"));
    EXPECT_STREQ(own.Get(), "");
    own.Set("junk");
    EXPECT_FALSE(PluginPath(own, static_cast<const void*>(nullptr)));
    EXPECT_STREQ(own.Get(), "");
}

TEST_F(Paths, HomeComesFromHomeElseThePasswordDatabase)
{
    WDL_String path;
    env.set("HOME", home() + "//");
    ASSERT_TRUE(HomePath(path));
    EXPECT_EQ(std::string(path.Get()), home());

    // Unset, empty, relative or the root: the password database decides.
    const std::string fromDatabase = passwdHome();
    // The cast gives all the elements one type; a bare nullptr beside string literals would not
    // compile in this list.
    for (const char* value : {static_cast<const char*>(nullptr), "", "relative/home", "/", "///"}) {
        if (value)
            env.set("HOME", value);
        else
            env.unset("HOME");
        // The database entry must meet the same rules as HOME, absolute and not the root;
        // otherwise HomePath has to fail.
        const bool usable = !fromDatabase.empty() && fromDatabase[0] == '/' && fs::path(fromDatabase) != "/";
        EXPECT_EQ(HomePath(path), usable) << (value ? value : "unset");
        if (usable) {
            // Trailing slashes are dropped as for HOME, so "/home/u/" is expected as "/home/u".
            std::string expected = fromDatabase;
            while (expected.size() > 1 && expected.back() == '/') expected.pop_back();
            EXPECT_EQ(std::string(path.Get()), expected);
        } else
            EXPECT_STREQ(path.Get(), "");
    }
}

TEST_F(Paths, MusicFolderFromTheEnvironmentIsCreatedWithItsParents)
{
    const std::string music = dir.file("media/audio/Music");
    env.set("XDG_MUSIC_DIR", music + "/");
    WDL_String path;
    ASSERT_TRUE(SharedMusicPath(path));
    EXPECT_EQ(std::string(path.Get()), music);
    EXPECT_TRUE(fs::is_directory(music));
    // The default folder must not appear as a side effect when another one was chosen.
    EXPECT_FALSE(fs::exists(home() + "/Music"));
    // A relative value is not a place.
    env.set("XDG_MUSIC_DIR", "Music");
    ASSERT_TRUE(SharedMusicPath(path));
    EXPECT_EQ(std::string(path.Get()), home() + "/Music");
}

TEST_F(Paths, MusicFolderFromTheUserDirsFile)
{
    fs::create_directories(dir.file("config"));
    {
        std::ofstream file(dir.file("config/user-dirs.dirs"));
        // The comment and the desktop entry have to be passed over, $HOME replaced, and the space
        // inside the quotes kept.
        file << "# written by xdg-user-dirs-update\n"
                "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
                "XDG_MUSIC_DIR=\"$HOME/Meine Musik\"\n";
    }
    WDL_String path;
    ASSERT_TRUE(SharedMusicPath(path));
    EXPECT_EQ(std::string(path.Get()), home() + "/Meine Musik");
    EXPECT_TRUE(fs::is_directory(home() + "/Meine Musik"));

    {
        // Opening the stream again truncates the file, so this one line is all it holds.
        std::ofstream file(dir.file("config/user-dirs.dirs"));
        file << "XDG_MUSIC_DIR=\"" << dir.file("elsewhere") << "\"\n";
    }
    ASSERT_TRUE(SharedMusicPath(path));
    EXPECT_EQ(std::string(path.Get()), dir.file("elsewhere"));

    // "$HOME/" means the entry is switched off: the default folder is used.
    {
        std::ofstream file(dir.file("config/user-dirs.dirs"));
        file << "XDG_MUSIC_DIR=\"$HOME/\"\n";
    }
    ASSERT_TRUE(SharedMusicPath(path));
    EXPECT_EQ(std::string(path.Get()), home() + "/Music");

    // A line longer than the reader takes is skipped, never read cut: nothing made of a part.
    {
        std::ofstream file(dir.file("config/user-dirs.dirs"));
        file << "XDG_MUSIC_DIR=\"" << kestreltest::pathOfLength(dir.file("long"), 4200).string() << "\"\n";
    }
    ASSERT_TRUE(SharedMusicPath(path));
    EXPECT_EQ(std::string(path.Get()), home() + "/Music");
    EXPECT_FALSE(fs::exists(dir.file("long")));

    // A NUL byte ends the line's text early, but the line after it is still read as it is.
    {
        std::ofstream file(dir.file("config/user-dirs.dirs"), std::ios::binary);
        // The first line starts with a NUL, so its entry must not count; the second has one in the
        // middle. std::string(1, '\0') is needed because streaming a "\0" literal would write
        // nothing.
        file << std::string(1, '\0') << "XDG_MUSIC_DIR=\"" << dir.file("not this") << "\"\n"
             << "XDG_DESKTOP_DIR=" << std::string(1, '\0') << "\"$HOME/Desktop\"\n"
             << "XDG_MUSIC_DIR=\"" << dir.file("after") << "\"\n";
    }
    ASSERT_TRUE(SharedMusicPath(path));
    EXPECT_EQ(std::string(path.Get()), dir.file("after"));
}

TEST_F(Paths, MusicFolderDefaultsToHomeMusicAndNeverCreatesAHome)
{
    WDL_String path;
    ASSERT_TRUE(SharedMusicPath(path));
    EXPECT_EQ(std::string(path.Get()), home() + "/Music");
    EXPECT_TRUE(fs::is_directory(home() + "/Music"));
    ASSERT_TRUE(SharedMusicPath(path));  // existing: fine
    EXPECT_EQ(std::string(path.Get()), home() + "/Music");

    const std::string ghost = dir.file("no-such-home");
    env.set("HOME", ghost);
    EXPECT_FALSE(SharedMusicPath(path));
    EXPECT_STREQ(path.Get(), "");
    // A missing home makes the call fail; creating Music with its parents would have made the home
    // as well.
    EXPECT_FALSE(fs::exists(ghost));

    // A file where the folder should be.
    env.set("HOME", home());
    // The folder made by the calls above has to go first, or the file could not take its name.
    fs::remove(home() + "/Music");
    std::ofstream(home() + "/Music") << "x";
    EXPECT_FALSE(SharedMusicPath(path));
}
