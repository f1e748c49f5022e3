#pragma once
// A fresh home, configuration, cache and Music folder for a tool that creates an instance, so
// that it never reads or writes the user's own settings; removed with the object.

#include <cstdlib>
#include <filesystem>
#include <string>

namespace kestreltools {

class ScratchHome {
public:
    // The folders go under the system's temporary folder; ok() is false when that failed.
    explicit ScratchHome(const char* prefix)
    {
        std::string pattern = (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
        if (!mkdtemp(pattern.data())) return;
        mRoot = pattern;
        std::error_code ignored;
        for (const char* sub : {"home", "config", "cache", "music"})
            std::filesystem::create_directories(mRoot / sub, ignored);
        setenv("HOME", (mRoot / "home").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (mRoot / "config").c_str(), 1);
        setenv("XDG_CACHE_HOME", (mRoot / "cache").c_str(), 1);
        setenv("XDG_MUSIC_DIR", (mRoot / "music").c_str(), 1);
    }
    ~ScratchHome()
    {
        std::error_code ignored;
        if (!mRoot.empty()) std::filesystem::remove_all(mRoot, ignored);
    }
    ScratchHome(const ScratchHome&) = delete;
    ScratchHome& operator=(const ScratchHome&) = delete;

    bool ok() const { return !mRoot.empty(); }
    const std::filesystem::path& root() const { return mRoot; }

private:
    std::filesystem::path mRoot;
};

}  // namespace kestreltools
