// Every test here runs with the user's folders in a fresh temporary folder.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "audible.h"
#include "kept_module.h"
#include "render_support.h"
#include "scratch.h"

namespace {
// This initializer runs before main, so the environment is registered before the tests start.
// GoogleTest takes ownership of the object, so nothing here may delete it.
const testing::Environment* const gScratchHome =
    testing::AddGlobalTestEnvironment(new kestreltest::ScratchHomeEnvironment("kestrel-render-test"));
}  // namespace

namespace rendertest {
vst3host::Module& kestrelModule()
{
    // The function-local static loads the bundle on the first call; later calls return the same
    // module.
    static const auto module = kestreltest::loadOrAbort(KESTREL_BUNDLE);
    return *module;
}

std::unique_ptr<vst3host::Plugin> runningKestrel(double rate, int32_t maxBlock)
{
    std::string error;
    auto p = kestrelModule().createPlugin({}, &error);
    EXPECT_TRUE(p) << error;
    // A failed creation records a test failure and still returns null, so callers must check the
    // pointer before use.
    if (p) {
        EXPECT_TRUE(kestrelrender::startProcessing(*p, rate, maxBlock, &error)) << error;
    }
    return p;
}

namespace {
int64_t firstAbove(const kestrelrender::Stereo& audio, int64_t from, int64_t to, double level)
{
    // The range is half-open and cut to the left channel's length; an empty range falls through to
    // -1.
    to = std::min<int64_t>(to, static_cast<int64_t>(audio.left.size()));
    for (int64_t i = std::max<int64_t>(from, 0); i < to; ++i)
        if (std::fabs(audio.left[static_cast<size_t>(i)]) > level ||
            std::fabs(audio.right[static_cast<size_t>(i)]) > level)
            return i;
    return -1;
}
}  // namespace

int64_t firstSound(const kestrelrender::Stereo& audio, int64_t from, int64_t to)
{
    return firstAbove(audio, from, to, 0.0);
}

int64_t firstAudible(const kestrelrender::Stereo& audio, int64_t from, int64_t to)
{
    return firstAbove(audio, from, to, kestreltest::kAudible);
}

bool sameSamples(const kestrelrender::Stereo& a, const kestrelrender::Stereo& b)
{
    // Sizes are compared first so that memcmp stays inside both buffers. The comparison is of
    // bytes: 0.0 and -0.0 count as different.
    return a.left.size() == b.left.size() && a.right.size() == b.right.size() &&
           std::memcmp(a.left.data(), b.left.data(), a.left.size() * sizeof(float)) == 0 &&
           std::memcmp(a.right.data(), b.right.data(), a.right.size() * sizeof(float)) == 0;
}
}  // namespace rendertest
