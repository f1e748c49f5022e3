/*
 * Ties test state to object lifetime: both classes undo their effects in the destructor, so this
 * also happens when a failed assertion leaves the test early. The environment belongs to the whole
 * process, which is why changes must not outlive a test.
 */
#pragma once
// Test helpers: a fresh temporary folder removed afterwards, and environment variables
// restored after the test.

#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include <gtest/gtest.h>

class ScratchDir
{
public:
  ScratchDir()
  {
    std::string pattern = (std::filesystem::temp_directory_path() / "kestrel-platform-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so the pattern holds the real name only
    // afterwards.
    if (!mkdtemp(pattern.data())) ADD_FAILURE() << "mkdtemp failed";
    mPath = pattern;
  }
  ~ScratchDir()
  {
    std::error_code ignored;
    // Gives the owner access again in case a test took it away; the error code variants keep the
    // destructor from throwing.
    std::filesystem::permissions(mPath, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(mPath, ignored);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::filesystem::path& path() const { return mPath; }
  std::string file(const std::string& name) const { return (mPath / name).string(); }

private:
  std::filesystem::path mPath;
};

class EnvGuard
{
public:
  ~EnvGuard()
  {
    for (const auto& [name, value] : mSaved)
    {
      if (value)
        setenv(name.c_str(), value->c_str(), 1);
      else
        unsetenv(name.c_str());
    }
  }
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
  void save(const std::string& name)
  {
    // Only the first value counts: after two calls of set, saving again would restore the test's
    // own value.
    if (mSaved.count(name)) return;
    const char* value = std::getenv(name.c_str());
    mSaved[name] = value ? std::optional<std::string>(value) : std::nullopt;
  }
  std::map<std::string, std::optional<std::string>> mSaved;
};
