#pragma once
// Test helpers: a fresh temporary folder removed afterwards, environment variables restored
// after the test, a scratch home for anything that creates an instance, and what a file or a
// folder holds.

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace kestreltest {
class ScratchDir {
public:
    // The folder is made under the system's temporary folder; on failure path() is empty.
    explicit ScratchDir(const char* prefix = "kestrel-test")
    {
        std::string pattern = (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
        if (mkdtemp(pattern.data()))
            mPath = pattern;
        else
            ADD_FAILURE() << "mkdtemp failed for " << pattern;
    }
    ~ScratchDir()
    {
        if (mPath.empty()) return;
        // Tests may take the owner's rights away to provoke errors.
        std::error_code ignored;
        std::filesystem::permissions(mPath, std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                                     ignored);
        std::filesystem::remove_all(mPath, ignored);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::filesystem::path& path() const { return mPath; }
    std::string file(const std::string& name) const { return (mPath / name).string(); }

private:
    std::filesystem::path mPath;
};

// A file's bytes as they are; empty when it cannot be read.
inline std::string fileContents(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The names in a folder, sorted.
inline std::vector<std::string> folderEntries(const std::filesystem::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class EnvGuard {
public:
    EnvGuard() = default;
    ~EnvGuard()
    {
        for (const auto& [name, value] : mSaved) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
    }
    EnvGuard(const EnvGuard&) = delete;
    EnvGuard& operator=(const EnvGuard&) = delete;

    void set(const std::string& name, const std::string& value)
    {
        save(name);
        setenv(name.c_str(), value.c_str(), 1);
    }
    void unset(const std::string& name)
    {
        save(name);
        unsetenv(name.c_str());
    }

private:
    // The value from before the first change is the one restored.
    void save(const std::string& name)
    {
        if (mSaved.count(name)) return;
        const char* value = std::getenv(name.c_str());
        mSaved[name] = value ? std::optional<std::string>(value) : std::nullopt;
    }
    std::map<std::string, std::optional<std::string>> mSaved;
};

// A path of exactly length characters below base: folders of at most 200 characters, then leaf
// (or a last folder when leaf is empty). Nothing is created.
inline std::filesystem::path pathOfLength(const std::filesystem::path& base, size_t length,
                                          const std::string& leaf = "")
{
    std::string path = base.string();
    const size_t end = leaf.empty() ? 0 : leaf.size() + 1;
    while (path.size() + 1 + end < length) {
        // A folder is "/" and 1 to 200 characters; the last one takes what is left.
        const size_t left = length - end - path.size() - 1;
        const size_t name = left <= 200 ? left : (left - 200 >= 2 ? 200 : 100);
        path.append(1, '/').append(name, 'd');
    }
    if (!leaf.empty()) path.append(1, '/').append(leaf);
    return path;
}

// The current folder for a while, restored afterwards.
class CurrentFolder {
public:
    explicit CurrentFolder(const std::filesystem::path& folder)
    {
        std::error_code failed;
        mSaved = std::filesystem::current_path(failed);
        if (!folder.empty()) std::filesystem::current_path(folder, failed);
    }
    ~CurrentFolder()
    {
        std::error_code ignored;
        if (!mSaved.empty()) std::filesystem::current_path(mSaved, ignored);
    }
    CurrentFolder(const CurrentFolder&) = delete;
    CurrentFolder& operator=(const CurrentFolder&) = delete;

private:
    std::filesystem::path mSaved;
};

// HOME, XDG_CONFIG_HOME, XDG_CACHE_HOME and XDG_MUSIC_DIR in folders home, config, cache
// and music of a fresh temporary folder, so that no test reads or writes the user's own
// settings; that folder is the current one too, so that an instance built into a test program
// (in no bundle) finds no factory bank wherever the program is started. Restored and removed
// at the end of its lifetime: declare it before the instances so that it outlives them.
class ScratchHome {
public:
    explicit ScratchHome(const char* prefix = "kestrel-home") : mDir(prefix), mFolder(mDir.path())
    {
        if (mDir.path().empty()) return;
        for (const auto& [name, folder] : {std::pair{"HOME", "home"}, std::pair{"XDG_CONFIG_HOME", "config"},
                                           std::pair{"XDG_CACHE_HOME", "cache"}, std::pair{"XDG_MUSIC_DIR", "music"}}) {
            std::filesystem::create_directories(mDir.path() / folder);
            mEnv.set(name, mDir.file(folder));
        }
    }

    // The folder holding home, config, cache and music; empty if it could not be made.
    const std::filesystem::path& path() const { return mDir.path(); }

private:
    ScratchDir mDir;
    CurrentFolder mFolder;  // left before the folder goes
    EnvGuard mEnv;          // destroyed first: the variables are restored before the folder goes
};

// One scratch home for a whole test program, for programs that keep modules loaded
// across tests. Register it with testing::AddGlobalTestEnvironment.
class ScratchHomeEnvironment : public testing::Environment {
public:
    explicit ScratchHomeEnvironment(const char* prefix) : mPrefix(prefix) {}

    void SetUp() override
    {
        mHome = std::make_unique<ScratchHome>(mPrefix);
        ASSERT_FALSE(mHome->path().empty()) << "no scratch home";
    }
    void TearDown() override { mHome.reset(); }

private:
    const char* mPrefix;
    std::unique_ptr<ScratchHome> mHome;
};
}  // namespace kestreltest
