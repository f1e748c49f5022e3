// Creating the configuration file at start-up: the one-time copy of an earlier version's file,
// and what may stand at either place instead of a plain file.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <sstream>
#include <string>

#include "profile.h"
#include "scratch.h"
#include "synth.h"
#include "tapereader.h"

namespace {
namespace fs = std::filesystem;

// Makes the folders for the earlier and the current ini but neither file. A test puts something at
// one of the places, then startWithin builds a Synth, whose start-up does the copying and reading
// being checked.
class ConfigFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // With an empty root the paths below would be relative, and the folders would be made in
        // the working directory.
        ASSERT_FALSE(root.empty()) << "no scratch home";
        // These parameters are static and outlive each Synth, so values read by one test would
        // otherwise reach the next.
        TapeReader::parameters = TapeReader::Parameters{};
        fs::create_directories(legacy.parent_path());
        fs::create_directories(ini.parent_path());
    }
    void TearDown() override { TapeReader::parameters = TapeReader::Parameters{}; }

    // Builds an instance on another thread; one that does not finish in time ends the program,
    // since a hung start-up cannot be undone.
    std::unique_ptr<Synth> startWithin(std::chrono::seconds limit)
    {
        auto started = std::async(std::launch::async, [] {
            Config config;
            config.nParams = 80;
            config.nPresets = 64;
            return std::make_unique<Synth>(InstanceInfo{}, config);
        });
        // Returning on a timeout would not help: the destructor of a future from std::async waits
        // for its thread, so the test would hang there instead.
        if (started.wait_for(limit) != std::future_status::ready) {
            ADD_FAILURE() << "the instance did not start within " << limit.count() << " s";
            // _Exit flushes no streams, so without this the failure message could be lost.
            std::fflush(stdout);
            std::_Exit(1);
        }
        return started.get();
    }

    // A file that cannot be opened also gives an empty string, so an empty result alone does not
    // prove that the file exists.
    static std::string contents(const fs::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // Members are initialised in the order they are declared: home must come before root, and root
    // before the two paths built from it.
    kestreltest::ScratchHome home{"kestrel-config-file"};
    const fs::path root = home.path();
    const fs::path legacy = root / "home" / "Library" / "Application Support" / "QuillfernMusic" / "kestrel.ini";
    const fs::path ini = root / "music" / "QuillfernMusic" / "kestrel.ini";
};
}  // namespace

TEST_F(ConfigFileTest, AnEarlierVersionsFileIsCopiedOnceAndRead)
{
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // synth starts.
    std::ofstream(legacy) << "[MIDI Control]\nCC7=12\n[Tape Read]\nThreshold=70\n";
    const auto synth = startWithin(std::chrono::seconds(20));
    EXPECT_EQ(contents(ini), "[MIDI Control]\nCC7=12\n[Tape Read]\nThreshold=70\n");
    EXPECT_EQ(synth->midiCCMap[7], 12);
    EXPECT_EQ(TapeReader::parameters.threshold, 70.0);
    struct stat info;
    // lstat does not follow links, so a link to the earlier file would fail the check below even
    // though its contents match.
    ASSERT_EQ(::lstat(ini.c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0666u);
}

TEST_F(ConfigFileTest, WhatIsNoPlainFileAtTheEarlierPlaceIsLeftAlone)
{
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> make;
    };
    // Opening a FIFO for reading can block until a writer comes, and /dev/zero never ends, hence
    // the time limit. The last case holds a valid Threshold=70 but is one byte over the limit, so
    // a 70 afterwards would show that it was read.
    const Case cases[] = {
        {"FIFO", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }},
        {"link to /dev/zero", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); }},
        {"folder", [](const fs::path& p) { fs::create_directory(p); }},
        {"larger than the profile limit",
         [](const fs::path& p) {
             std::ofstream(p) << "[Tape Read]\nThreshold=70\n";
             fs::resize_file(p, static_cast<uintmax_t>(kProfileMaxFileSize) + 1);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // remove_all clears a folder as well as a file, and takes away a link without touching its
        // target. The ini goes too, so that each case starts with none.
        fs::remove_all(legacy);
        fs::remove(ini);
        c.make(legacy);
        const auto synth = startWithin(std::chrono::seconds(20));
        ASSERT_TRUE(fs::is_regular_file(fs::symlink_status(ini)));
        EXPECT_EQ(fs::file_size(ini), 0u) << "a fresh file as usual";
        EXPECT_EQ(TapeReader::parameters.threshold, 50.0);
    }
}

TEST_F(ConfigFileTest, ADanglingLinkAsTheFileCreatesNothingWhereItPoints)
{
    const fs::path target = root / "elsewhere" / "planted.ini";
    // The target's folder exists and only the file is missing, so a write through the link would
    // succeed and be seen.
    fs::create_directories(target.parent_path());
    fs::create_symlink(target, ini);
    std::ofstream(legacy) << "[Tape Read]\nThreshold=70\n";
    auto synth = startWithin(std::chrono::seconds(20));
    synth->midiThru = true;
    // Tries the full save, the start-up bank save and then the destruction of the instance, each a
    // chance to write through the link.
    synth->saveConfig(-1);
    synth->setStartupFxb("/some/bank.fxb");
    synth.reset();
    EXPECT_FALSE(fs::exists(fs::symlink_status(target)));
    EXPECT_TRUE(fs::is_symlink(ini));
    EXPECT_EQ(fs::read_symlink(ini), target);
}
