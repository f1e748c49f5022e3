// Saving program, bank, SysEx and configuration files over what is there: a save that fails
// keeps the old file byte for byte, whatever is no regular file is refused before anything is
// written, links are written through and modes kept, and no temporary file stays behind.

#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "child.h"
#include "programs_fixture.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

using programs::readFile;
using programs::writeFile;

using kestreltest::folderEntries;

mode_t modeOf(const fs::path& path)
{
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

bool saveConfiguration(Kestrel& k, const std::string& path)
{
    const WDL_String kept = k.iniPath;
    k.iniPath.Set(path.c_str());
    const bool saved = k.saveConfig(-1) == 0;
    k.iniPath = kept;
    return saved;
}

struct Kind {
    const char* name;
    const char* file;
    bool (*save)(Kestrel& k, const std::string& path);
};

void PrintTo(const Kind& kind, std::ostream* os)
{
    *os << kind.name;
}

const Kind kKinds[] = {
    {"Program", "a.fxp", [](Kestrel& k, const std::string& path) { return k.SavePresetAsFXP(path.c_str()); }},
    {"Bank", "a.fxb", [](Kestrel& k, const std::string& path) { return k.SaveBankAsFXB(path.c_str()); }},
    {"SysEx", "a.syx",
     [](Kestrel& k, const std::string& path) {
         return static_cast<bool>(k.saveBankToSysEx(path.c_str(), Properties::EX800));
     }},
    {"Configuration", "kestrel.ini", saveConfiguration},
};

class Saves : public ::testing::TestWithParam<Kind> {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(home.path().empty());
        fs::create_directories(folder);
        k = std::make_unique<play::TestKestrel>();
        k->prepare();
        // What a save writes, from one to a new file.
        ASSERT_TRUE(save(folder / "new"));
        newSize = fs::file_size(folder / "new");
        fs::remove(folder / "new");
    }
    void TearDown() override { k.reset(); }

    bool save(const fs::path& path) { return GetParam().save(*k, path.string()); }
    fs::path target() const { return folder / GetParam().file; }

    kestreltest::ScratchHome home{"kestrel-saves"};
    const fs::path folder = home.path() / "saves";
    std::unique_ptr<play::TestKestrel> k;
    uintmax_t newSize = 0;
    // A file every kind can stand over (the configuration reader takes it too).
    const Bytes old = [] {
        const std::string text = ";" + std::string(990, 'o') + "\n[Old]\nkept=yes\n";
        return Bytes(text.begin(), text.end());
    }();
};

TEST_P(Saves, AWriteThatFailsLeavesTheOldFileAndNoTemporaryFile)
{
    // The file-size limit, in a child, so that the test program keeps its own; SIGXFSZ keeps its
    // default action there, which ends the child when anything writes past the limit.
    writeFile(target(), old);
    const rlim_t limit = std::min<rlim_t>(old.size(), newSize) / 2;
    const int status = kestreltest::inChild([&] {
        struct rlimit rl;
        ::getrlimit(RLIMIT_FSIZE, &rl);
        rl.rlim_cur = limit;
        if (::setrlimit(RLIMIT_FSIZE, &rl) != 0) return kestreltest::kChildCannotSetUp;
        return save(target()) ? 1 : 0;
    });
    EXPECT_EQ(status, 0) << "1: reported as saved; 128 + 25: ended by SIGXFSZ";
    EXPECT_EQ(readFile(target()), old);
    EXPECT_EQ(folderEntries(folder), std::vector<std::string>{GetParam().file});

    // A full disk: a tmpfs of the child's own, with one page left where the file needs more.
    const fs::path small = folder / "small";
    fs::create_directories(small);
    const int full = kestreltest::inChild([&] {
        if (!kestreltest::mountSmallTmpfs(small, "64k")) return kestreltest::kChildCannotSetUp;
        const fs::path file = small / GetParam().file, filler = small / "filler";
        writeFile(file, old);
        std::FILE* fill = std::fopen(filler.c_str(), "wb");
        const std::vector<char> page(4096, 'f');
        while (fill && std::fwrite(page.data(), 1, page.size(), fill) == page.size() && std::fflush(fill) == 0) {}
        if (fill) std::fclose(fill);
        if (newSize > 8192) fs::resize_file(filler, fs::file_size(filler) - 4096);
        if (save(file)) return 2;
        if (readFile(file) != old) return 3;
        std::vector<std::string> left{GetParam().file, "filler"};
        std::sort(left.begin(), left.end());
        if (folderEntries(small) != left) return 4;
        return 0;
    });
    if (full == kestreltest::kChildCannotSetUp) GTEST_SKIP() << "no tmpfs can be mounted here";
    EXPECT_EQ(full, 0) << "2: reported as saved; 3: old file changed; 4: a temporary file left";
}

TEST_P(Saves, WhatIsNoRegularFileIsRefusedBeforeAnythingIsWritten)
{
    ASSERT_EQ(::mkfifo((folder / "fifo").c_str(), 0600), 0);  // no reader: a write would block or vanish
    fs::create_directory(folder / "folder");
    fs::create_symlink(folder / "gone", folder / "dangling");
    for (const std::string path : {"/dev/zero", "/dev/full", "/dev/null"}) EXPECT_FALSE(save(path)) << path;
    for (const char* name : {"fifo", "folder", "dangling"}) EXPECT_FALSE(save(folder / name)) << name;
    EXPECT_TRUE(fs::is_fifo(folder / "fifo"));
    EXPECT_TRUE(fs::is_empty(folder / "folder"));
    EXPECT_EQ(folderEntries(folder), (std::vector<std::string>{"dangling", "fifo", "folder"}));
}

TEST_P(Saves, ALinkIsWrittenThroughAndModesAreKept)
{
    writeFile(folder / "plain", old);
    fs::permissions(folder / "plain", fs::perms(0640));
    writeFile(folder / "pointed", old);
    fs::permissions(folder / "pointed", fs::perms(0604));
    fs::create_symlink("pointed", folder / "link");

    ASSERT_TRUE(save(folder / "plain"));
    ASSERT_TRUE(save(folder / "link"));
    EXPECT_TRUE(fs::is_symlink(folder / "link"));
    EXPECT_EQ(readFile(folder / "pointed"), readFile(folder / "plain"));
    EXPECT_NE(readFile(folder / "plain"), old);
    EXPECT_EQ(modeOf(folder / "plain"), 0640u);
    EXPECT_EQ(modeOf(folder / "pointed"), 0604u);

    const mode_t mask = ::umask(027);
    ASSERT_TRUE(save(folder / "created"));
    ::umask(mask);
    EXPECT_EQ(modeOf(folder / "created"), 0640u) << "a new file: 0666 less the umask";

    // Root may write a read-only file anyway.
    if (::geteuid() != 0) {
        writeFile(folder / "locked", old);
        fs::permissions(folder / "locked", fs::perms(0444));
        EXPECT_FALSE(save(folder / "locked"));
        EXPECT_EQ(readFile(folder / "locked"), old);
        fs::remove(folder / "locked");
    }
    EXPECT_EQ(folderEntries(folder), (std::vector<std::string>{"created", "link", "plain", "pointed"}));
}

INSTANTIATE_TEST_SUITE_P(Files, Saves, ::testing::ValuesIn(kKinds),
                         [](const ::testing::TestParamInfo<Kind>& info) { return std::string(info.param.name); });

}  // namespace
