// Every test here runs with the user's folders in a fresh temporary folder, and the
// bundles stay loaded for the whole program.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "host_support.h"

namespace
{
class TempHome : public testing::Environment
{
public:
  void SetUp() override
  {
    char pattern[] = "/tmp/kestrel-host-XXXXXX";
    const char* dir = mkdtemp(pattern);
    ASSERT_NE(dir, nullptr);
    mRoot = dir;
    for (const char* sub : {"home", "config", "cache", "music"}) std::filesystem::create_directories(mRoot + "/" + sub);
    setenv("HOME", (mRoot + "/home").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (mRoot + "/config").c_str(), 1);
    setenv("XDG_CACHE_HOME", (mRoot + "/cache").c_str(), 1);
    setenv("XDG_MUSIC_DIR", (mRoot + "/music").c_str(), 1);
  }
  void TearDown() override
  {
    std::error_code ec;
    if (!mRoot.empty()) std::filesystem::remove_all(mRoot, ec);
  }

private:
  std::string mRoot;
};

const testing::Environment* const gTempHome = testing::AddGlobalTestEnvironment(new TempHome);
} // namespace

namespace hosttest
{
vst3host::Module& probeModule()
{
  static std::unique_ptr<vst3host::Module> module = [] {
    std::string error;
    auto m = vst3host::Module::load(KESTREL_PROBE_BUNDLE, &error);
    if (!m) ADD_FAILURE() << "cannot load " << KESTREL_PROBE_BUNDLE << ": " << error;
    return m;
  }();
  if (!module) std::abort();
  return *module;
}
} // namespace hosttest
