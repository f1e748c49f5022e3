/*
 * Checks the calls that read and write keys in an ini file, from the text they accept to what they
 * leave on disk. Each test has its own scratch folder with one file path in it, and no file there
 * at first. Tests put raw text in place and read raw text back without the calls under test, so
 * reading and writing can be judged apart. File times and inode numbers show whether a call
 * rewrote the file. Later tests change the file between calls, pass forged names and values, write
 * from several threads and go through a symbolic link.
 */
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "profile.h"
#include "scratch.h"

namespace {
class Profile : public ::testing::Test {
protected:
    // Rewrites the file in place and keeps its inode, as an outside editor might, whereas
    // WritePrivateProfileString puts a new file in its place.
    void write(const std::string& text) { std::ofstream(path, std::ios::binary) << text; }
    std::string contents() const
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // Reads one key and checks that the returned count is the text's length without its NUL. The
    // default text "DEFAULT" tells a missing key from one stored empty.
    std::string get(const char* section, const char* key, const char* def = "DEFAULT", int size = 1023)
    {
        std::vector<char> out(static_cast<size_t>(size) + 1, 'x');
        const int n = GetPrivateProfileString(section, key, def, out.data(), size, path.c_str());
        EXPECT_EQ(n, static_cast<int>(std::strlen(out.data())));
        return out.data();
    }
    // The word struct is needed because a function named stat hides the type's plain name.
    struct stat info() const
    {
        struct stat s {};
        EXPECT_EQ(::stat(path.c_str(), &s), 0);
        return s;
    }
    // Moves the file's times into the past, so a rewrite would show.
    void backdate()
    {
        // Both the access and the modification time become one billion seconds after the epoch,
        // far enough back that any rewrite gives a later one.
        const struct timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    }
    std::vector<std::string> folderEntries() const { return kestreltest::folderEntries(dir.path()); }

    kestreltest::ScratchDir dir;
    // Built from dir, so dir must stay declared above it.
    std::string path = dir.file("kestrel.ini");
};
}  // namespace

TEST_F(Profile, ReadingMatchesCaseStripsBlanksAndOnePairOfQuotes)
{
    write("[Editor]\n"
          "Scale = 1.5  \n"
          "Show Parameters=\t true\t\n"
          "quoted=\"  spaced  \"\n"
          "single='one'\n"
          "twice=\"\"x\"\"\n"
          "open=\"half\n"
          "emptyQuotes=\"\"\n"
          "empty=\n"
          "blank=    \n"
          "; comment=1\n"
          "eq=a=b\n"
          "  [Global]  \r\n"
          "Path to Program Files=/home/u/Programs\r\n");
    struct Case {
        const char* section;
        const char* key;
        const char* expected;
    };
    // Blanks around a value go first, then one matching pair of quotes: twice holds \"\"x\"\" and
    // gives \"x\", while the lone quote of open stays. A line is split at its first equals sign,
    // so eq gives a=b. A line that starts with a semicolon is no key at all.
    const Case cases[] = {
        {"Editor", "Scale", "1.5"},
        {"EDITOR", "scale", "1.5"},
        {"editor", "SHOW PARAMETERS", "true"},
        {"Editor", "quoted", "  spaced  "},
        {"Editor", "single", "one"},
        {"Editor", "twice", "\"x\""},
        {"Editor", "open", "\"half"},
        {"Editor", "emptyQuotes", ""},
        {"Editor", "empty", ""},  // exists: "" not the default
        {"Editor", "blank", ""},
        {"Editor", "; comment", "DEFAULT"},
        {"Editor", "eq", "a=b"},
        {"Editor", "missing", "DEFAULT"},
        {"Global", "path to program files", "/home/u/Programs"},  // CRLF lines
        {"Nowhere", "Scale", "DEFAULT"},
    };
    for (const Case& c : cases) EXPECT_EQ(get(c.section, c.key), c.expected) << c.section << "/" << c.key;

    // Cut to size - 1; the default is cut the same way; a null default is "".
    EXPECT_EQ(get("Global", "Path to Program Files", "", 6), "/home");
    EXPECT_EQ(get("Editor", "missing", "0123456789", 4), "012");
    EXPECT_EQ(get("Editor", "missing", nullptr), "");
    // A buffer of one byte has room for the NUL alone, so the count is 0 and the byte must still
    // be written.
    char one[1] = {'x'};
    EXPECT_EQ(GetPrivateProfileString("Editor", "Scale", "", one, 1, path.c_str()), 0);
    EXPECT_EQ(one[0], '\0');
    EXPECT_EQ(GetPrivateProfileString("Editor", "Scale", "", nullptr, 10, path.c_str()), 0);
}

TEST_F(Profile, MissingOrUnreadableFileGivesTheDefault)
{
    EXPECT_EQ(get("Editor", "Scale", "0.5"), "0.5");
    EXPECT_FALSE(std::filesystem::exists(path));  // reading creates nothing
    std::filesystem::create_directory(path);      // not a regular file
    EXPECT_EQ(get("Editor", "Scale", "0.5"), "0.5");
    // Writing must fail as well, and must not put a file in the directory's place.
    EXPECT_FALSE(WritePrivateProfileString("Editor", "Scale", "1", path.c_str()));
    EXPECT_TRUE(std::filesystem::is_directory(path));
}

TEST_F(Profile, WritesCreateSectionsAndKeysAndReadBack)
{
    ASSERT_TRUE(WritePrivateProfileString("Startup Bank", "File", "", path.c_str()));
    ASSERT_TRUE(WritePrivateProfileString("Editor", "Scale", "0.500000", path.c_str()));
    ASSERT_TRUE(WritePrivateProfileString("editor", "Show Parameters", "false", path.c_str()));
    ASSERT_TRUE(WritePrivateProfileString("EDITOR", "SCALE", "1.000000", path.c_str()));
    // Names match without regard to case and keep their first spelling, so writing EDITOR/SCALE
    // changes the Scale line where it stands, ahead of Show Parameters. A blank line separates a
    // new section from the one before.
    EXPECT_EQ(contents(), "[Startup Bank]\nFile=\n\n[Editor]\nScale=1.000000\nShow Parameters=false\n");
    EXPECT_EQ(get("Startup Bank", "File"), "");

    // Values that the reader would alter are stored so that they read back unchanged.
    const char* tricky[] = {"  lead",  "trail\t",         "\"quoted\"", "'single'",
                            "a=b;c#d", "[not a section]", "\"",         "x\"y\""};
    // Every pass overwrites the same key. Only the value read back is checked, not the form it
    // takes on disk.
    for (const char* value : tricky) {
        ASSERT_TRUE(WritePrivateProfileString("Global", "Path", value, path.c_str())) << value;
        EXPECT_EQ(get("Global", "Path"), value);
    }
    EXPECT_EQ(get("Editor", "Scale"), "1.000000");

    // A long path reads back whole with a large enough buffer.
    const std::string longPath = "/home/user/" + std::string(200, 'p') + "/Programs";
    ASSERT_TRUE(WritePrivateProfileString("Global", "Path to Program Files", longPath.c_str(), path.c_str()));
    EXPECT_EQ(get("Global", "Path to Program Files"), longPath);

    // No temporary file stays behind.
    EXPECT_EQ(folderEntries(), std::vector<std::string>{"kestrel.ini"});
}

TEST_F(Profile, WritingTheStoredValueLeavesTheFileUntouched)
{
    // Case, blanks and quotes differ from what is written below, so the call must compare the
    // value as read, not the text of the line.
    write("[MIDI Global]\nmidi thru = \"true\"\n");
    ::chmod(path.c_str(), 0640);
    backdate();
    const struct stat before = info();
    ASSERT_TRUE(WritePrivateProfileString("MIDI Global", "MIDI Thru", "true", path.c_str()));
    // Deleting what is not there counts as success and must not touch the file either.
    ASSERT_TRUE(WritePrivateProfileString("Nowhere", "Key", nullptr, path.c_str()));  // deleting nothing
    ASSERT_TRUE(WritePrivateProfileString("Nowhere", nullptr, nullptr, path.c_str()));
    const struct stat same = info();
    EXPECT_EQ(same.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(same.st_ino, before.st_ino);
    EXPECT_EQ(contents(), "[MIDI Global]\nmidi thru = \"true\"\n");

    // A change replaces the file as a whole (a new inode) and keeps its permission bits.
    ASSERT_TRUE(WritePrivateProfileString("MIDI Global", "MIDI Thru", "false", path.c_str()));
    const struct stat after = info();
    EXPECT_NE(after.st_ino, before.st_ino);
    // This holds because backdate moved the old time far into the past; two writes within one
    // second would otherwise look alike.
    EXPECT_GT(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    // The mask drops the file type bits and leaves the permission bits.
    EXPECT_EQ(after.st_mode & 07777, 0640u);
    // The key keeps its stored spelling, while the blanks and quotes around the old value go with
    // the rewritten line.
    EXPECT_EQ(contents(), "[MIDI Global]\nmidi thru=false\n");
}

TEST_F(Profile, AnExternalEditIsSeenAtTheNextCall)
{
    ASSERT_TRUE(WritePrivateProfileString("Tape Read", "Threshold", "50", path.c_str()));
    EXPECT_EQ(get("Tape Read", "Threshold"), "50");
    // Same size, same second: only the content differs.
    write("[Tape Read]\nThreshold=60\n");
    // A cached copy checked only by size and whole seconds would still answer 50.
    EXPECT_EQ(get("Tape Read", "Threshold"), "60");
    write("[Tape Read]\nThreshold=70\nHighpass Enabled=true\n");
    // The write must start from the file as it is now; from a remembered copy it would lose
    // Highpass Enabled. The new key goes to the end of its section.
    ASSERT_TRUE(WritePrivateProfileString("Tape Read", "Lowpass Enabled", "false", path.c_str()));
    EXPECT_EQ(contents(), "[Tape Read]\nThreshold=70\nHighpass Enabled=true\nLowpass Enabled=false\n");
}

TEST_F(Profile, AFileReadLongAfterItsLastChangeStillShowsEveryLaterEdit)
{
    // The first block of a section and the first line of a key count, as for a write.
    write("Orphan=1\n[Tape Read]\nThreshold=50\nthreshold=51\n[Other]\nK=1\n[TAPE READ]\nThreshold=52\nX=1\n");
    // The pause lets the file grow older than its last change before it is first read.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_EQ(get("tape read", "THRESHOLD"), "50");
    // X stands only in the second block of the same section, and repeated blocks are not merged.
    EXPECT_EQ(get("Tape Read", "X"), "DEFAULT");
    // A line above the first header belongs to no section, and an empty section name does not
    // reach it.
    EXPECT_EQ(get("", "Orphan"), "DEFAULT");
    EXPECT_EQ(get("Other", "K"), "1");

    // In place, same size, long after the read: the change time moves.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    write("Orphan=1\n[Tape Read]\nThreshold=60\nthreshold=51\n[Other]\nK=1\n[TAPE READ]\nThreshold=52\nX=1\n");
    EXPECT_EQ(get("Tape Read", "Threshold"), "60");
    std::filesystem::remove(path);
    // Once the file is gone, its old values must not be served from memory.
    EXPECT_EQ(get("Tape Read", "Threshold"), "DEFAULT");
    write("[Tape Read]\nThreshold=70\n");
    EXPECT_EQ(get("Tape Read", "Threshold"), "70");
}

TEST_F(Profile, LineBreaksAndOtherForgeriesAreRefusedAndWriteNothing)
{
    write("[Startup Bank]\nFile=/old.fxb\n");
    backdate();
    const struct stat before = info();
    struct Case {
        const char* section;
        const char* key;
        const char* value;
    };
    // Each row would change the meaning of the file if written as given. The first value would
    // plant a [MIDI Control] section with CC1=5; the key a=b would read back as key a; a key
    // starting with a semicolon would become a comment, and a bracket in a section name would end
    // its header early.
    const Case cases[] = {
        {"Startup Bank", "File", "/x.fxb\n[MIDI Control]\nCC1=5"},
        {"Startup Bank", "File", "/x.fxb\r"},
        {"Startup Bank", "Fi\nle", "v"},
        {"Start\rup", "File", "v"},
        {"Startup Bank", "a=b", "v"},
        {"Startup Bank", "[Evil]", "v"},
        {"Startup Bank", ";hidden", "v"},
        {"Startup Bank", "", "v"},
        {"Evil]x", "File", "v"},
        {nullptr, "File", "v"},
    };
    for (const Case& c : cases)
        EXPECT_FALSE(WritePrivateProfileString(c.section, c.key, c.value, path.c_str())) << (c.key ? c.key : "null");
    EXPECT_FALSE(WritePrivateProfileString("Startup Bank", "File", "v", nullptr));
    // A list ends with two NULs: the one written here and the one the compiler adds to the
    // literal.
    const char forged[] = "File=/x\n[Other]\0";
    EXPECT_FALSE(WritePrivateProfileSection("Startup Bank", forged, path.c_str()));
    // An entry without an equals sign makes the call refuse the list.
    EXPECT_FALSE(WritePrivateProfileSection("Startup Bank", "no equals sign\0", path.c_str()));
    EXPECT_EQ(contents(), "[Startup Bank]\nFile=/old.fxb\n");
    EXPECT_EQ(info().st_mtim.tv_sec, before.st_mtim.tv_sec);
}

TEST_F(Profile, SectionReplacementAndDeletion)
{
    write("; settings\n[Startup Bank]\nFile=/a.fxb\nOther=1\n\n[MIDI Control]\nCC7=12\nCC1=3\n\n[Editor]\nScale=0.5\n");
    // The empty list empties the section, keeping its header.
    ASSERT_TRUE(WritePrivateProfileSection("startup bank", "", path.c_str()));
    EXPECT_EQ(get("Startup Bank", "File"), "DEFAULT");
    EXPECT_EQ(get("Editor", "Scale"), "0.5");
    // The header survived the emptying, so the key returns to the same place in the file.
    ASSERT_TRUE(WritePrivateProfileString("Startup Bank", "File", "", path.c_str()));
    EXPECT_EQ(get("Startup Bank", "File"), "");

    // A list replaces the keys.
    ASSERT_TRUE(WritePrivateProfileSection("MIDI Control", "CC2=4\0CC3=5\0", path.c_str()));
    // CC7 was not in the new list, so it is gone: the list replaces the section's keys and is not
    // merged with them.
    EXPECT_EQ(get("MIDI Control", "CC7"), "DEFAULT");
    EXPECT_EQ(get("MIDI Control", "CC3"), "5");

    // A missing section is created, even empty.
    ASSERT_TRUE(WritePrivateProfileSection("Tape Read", "", path.c_str()));

    // A null value deletes a key, a null key the section, a null list too.
    ASSERT_TRUE(WritePrivateProfileString("MIDI Control", "CC2", nullptr, path.c_str()));
    EXPECT_EQ(get("MIDI Control", "CC2"), "DEFAULT");
    ASSERT_TRUE(WritePrivateProfileString("Editor", nullptr, nullptr, path.c_str()));
    EXPECT_EQ(get("Editor", "Scale"), "DEFAULT");
    // The comment above the first section survives all these changes, and the empty [Tape Read]
    // stands at the end as a header alone.
    EXPECT_EQ(contents(), "; settings\n[Startup Bank]\nFile=\n\n[MIDI Control]\nCC3=5\n\n[Tape Read]\n");
    ASSERT_TRUE(WritePrivateProfileSection("Tape Read", nullptr, path.c_str()));
    // Removing the last section also takes the blank line that set it apart.
    EXPECT_EQ(contents(), "; settings\n[Startup Bank]\nFile=\n\n[MIDI Control]\nCC3=5\n");

    // Emptying an already empty section changes nothing on disk.
    ASSERT_TRUE(WritePrivateProfileSection("Startup Bank", "", path.c_str()));
    ASSERT_TRUE(WritePrivateProfileString("Startup Bank", "File", nullptr, path.c_str()));
    // The file is backdated only now, after the real changes, so the time shows the effect of the
    // next call alone.
    backdate();
    const struct stat before = info();
    ASSERT_TRUE(WritePrivateProfileSection("Startup Bank", "", path.c_str()));
    EXPECT_EQ(info().st_mtim.tv_sec, before.st_mtim.tv_sec);
}

// A write reads the whole file, changes one key and replaces the file. Two writers starting from
// the same content would drop each other's key, so the calls have to take turns.
TEST_F(Profile, ConcurrentWritersLoseNoKey)
{
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([this, t] {
            for (int i = 0; i < 20; ++i) {
                // Eight threads with 20 keys each make 160 different names: thread 3 at step 5
                // writes CC65 with the value 5.
                const std::string key = "CC" + std::to_string(t * 20 + i);
                WritePrivateProfileString("MIDI Control", key.c_str(), std::to_string(i).c_str(), path.c_str());
                char out[16];
                // The result is ignored; the read is there to run between the writes of other
                // threads.
                GetPrivateProfileString("MIDI Control", key.c_str(), "", out, sizeof out, path.c_str());
            }
        });
    for (std::thread& t : threads) t.join();
    // The value follows from the key's number: 65 % 20 is 5, as written for CC65.
    for (int n = 0; n < 160; ++n)
        EXPECT_EQ(get("MIDI Control", ("CC" + std::to_string(n)).c_str()), std::to_string(n % 20)) << n;
    EXPECT_EQ(folderEntries(), std::vector<std::string>{"kestrel.ini"});
}

TEST_F(Profile, ASymlinkedFileIsUpdatedWhereItPoints)
{
    // A second folder holds the real file, so the link leads out of the folder it lies in.
    kestreltest::ScratchDir other;
    const std::string real = other.file("real.ini");
    std::ofstream(real) << "[A]\nk=1\n";
    std::filesystem::create_symlink(real, path);
    ASSERT_TRUE(WritePrivateProfileString("A", "k", "2", path.c_str()));
    // Renaming a new file over the link would leave a regular file here and the old value in
    // real.ini. With the link intact, the 2 read below must come from the real file.
    EXPECT_TRUE(std::filesystem::is_symlink(path));
    EXPECT_EQ(get("A", "k"), "2");
}
