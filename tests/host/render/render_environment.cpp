// Every test here runs with the user's folders in a fresh temporary folder.

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "render_support.h"

namespace
{
class TempHome : public testing::Environment
{
public:
  void SetUp() override
  {
    char pattern[] = "/tmp/kestrel-render-test-XXXXXX";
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

namespace rendertest
{
vst3host::Module& kestrelModule()
{
  static std::unique_ptr<vst3host::Module> module = [] {
    std::string error;
    auto m = vst3host::Module::load(KESTREL_BUNDLE, &error);
    if (!m) ADD_FAILURE() << "cannot load " << KESTREL_BUNDLE << ": " << error;
    return m;
  }();
  if (!module) std::abort();
  return *module;
}

std::unique_ptr<vst3host::Plugin> runningKestrel(double rate, int32_t maxBlock)
{
  std::string error;
  auto p = kestrelModule().createPlugin({}, &error);
  EXPECT_TRUE(p) << error;
  if (p)
  {
    EXPECT_TRUE(kestrelrender::startProcessing(*p, rate, maxBlock, &error)) << error;
  }
  return p;
}

int64_t firstSound(const kestrelrender::Stereo& audio, int64_t from, int64_t to)
{
  to = std::min<int64_t>(to, static_cast<int64_t>(audio.left.size()));
  for (int64_t i = std::max<int64_t>(from, 0); i < to; ++i)
    if (audio.left[static_cast<size_t>(i)] != 0.0f || audio.right[static_cast<size_t>(i)] != 0.0f) return i;
  return -1;
}

bool sameSamples(const kestrelrender::Stereo& a, const kestrelrender::Stereo& b)
{
  return a.left.size() == b.left.size() && a.right.size() == b.right.size() &&
         std::memcmp(a.left.data(), b.left.data(), a.left.size() * sizeof(float)) == 0 &&
         std::memcmp(a.right.data(), b.right.data(), a.right.size() * sizeof(float)) == 0;
}
} // namespace rendertest
