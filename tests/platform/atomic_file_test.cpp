// The one file writer's own cases; what every save does with it is in plugin/saves_test.cpp.

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "AtomicFile.h"
#include "scratch.h"

namespace {
namespace fs = std::filesystem;
using kestreltest::fileContents;

// Counts what lies in the folder; a result of 1 shows that only the target is left and no
// temporary file.
size_t entries(const fs::path& folder)
{
    return kestreltest::folderEntries(folder).size();
}
}  // namespace

TEST(AtomicFile, NothingChangesUntilTheCommit)
{
    kestreltest::ScratchDir dir("atomic-file");
    const std::string target = dir.file("bank.fxb");
    std::ofstream(target) << "old";
    {
        // The inner scope runs the destructor before the checks below, which expect it to remove
        // the temporary file and leave the target alone.
        AtomicFile file;
        ASSERT_TRUE(file.Open(target.c_str()));
        ASSERT_TRUE(file.Write("new", 3));
        EXPECT_EQ(fileContents(target), "old");
        // The temporary file sits beside its target because a rename replaces a file in one step
        // only within one file system.
        EXPECT_EQ(fs::path(file.TemporaryPath()).parent_path(), dir.path());
    }  // dropped without a commit
    EXPECT_EQ(fileContents(target), "old");
    EXPECT_EQ(entries(dir.path()), 1u);

    AtomicFile file;
    ASSERT_TRUE(file.Open(target.c_str()));
    ASSERT_TRUE(file.Write("new", 3));
    ASSERT_TRUE(file.Commit());
    EXPECT_EQ(fileContents(target), "new");
    EXPECT_EQ(file.TemporaryPath(), "");
    EXPECT_EQ(entries(dir.path()), 1u);
    // Once committed there is nothing more to write.
    EXPECT_FALSE(file.Write("x", 1));
    EXPECT_FALSE(file.Commit());
    EXPECT_EQ(fileContents(target), "new");
}

TEST(AtomicFile, RefusalsSayWhy)
{
    kestreltest::ScratchDir dir("atomic-file");
    // A link may name a file that does not exist; "gone" is never created.
    fs::create_symlink(dir.file("gone"), dir.file("dangling"));
    const struct {
        std::string path;
        const char* why;
    } cases[] = {
        {"", "no file name"},
        {dir.path().string(), "is a directory"},
        {"/dev/zero", "not a regular file"},
        {dir.file("dangling"), "a symbolic link to nothing"},
        {dir.file("missing/file"), "no folder"},
    };
    for (const auto& c : cases) {
        std::string why;
        EXPECT_FALSE(WriteFileAtomically(c.path.c_str(), "x", 1, &why)) << c.path;
        // Only a part of the message is compared, so the full wording may say more.
        EXPECT_NE(why.find(c.why), std::string::npos) << c.path << ": " << why;
    }
    // The reason is optional, and a null path is refused like an empty one.
    EXPECT_FALSE(WriteFileAtomically(nullptr, "x", 1));
}

TEST(AtomicFile, ANameAsLongAsTheFileSystemTakesStillSaves)
{
    kestreltest::ScratchDir dir("atomic-file");
    // 255 bytes is the longest name common Linux file systems take, so a temporary name made by
    // adding even one character to the target's would be refused.
    const std::string target = dir.file(std::string(255, 'n'));
    std::string why;
    ASSERT_TRUE(WriteFileAtomically(target.c_str(), "long", 4, &why)) << why;
    EXPECT_EQ(fileContents(target), "long");
    EXPECT_EQ(entries(dir.path()), 1u);
}
