// The artwork generator gives the same bytes from the same sources: two runs agree with
// each other and with the files in the built bundle.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "kestrel.layout.h"
#include "scratch.h"

namespace {

namespace fs = std::filesystem;

using kestreltest::fileContents;

int runTool(const fs::path& folder, const fs::path& picture = {})
{
    std::string command = std::string("'") + KESTREL_ARTWORK_TOOL + "' '" + folder.string() + "'";
    if (!picture.empty()) command += " --panel '" + picture.string() + "'";
    return std::system(command.c_str());
}

TEST(ArtworkGenerator, TwoRunsWriteTheSameBytes)
{
    kestreltest::ScratchDir scratch("kestrel-artwork");
    const fs::path first = scratch.path() / "first", second = scratch.path() / "second";
    ASSERT_EQ(runTool(first, scratch.path() / "first.png"), 0);
    ASSERT_EQ(runTool(second, scratch.path() / "second.png"), 0);
    const fs::path bundle = fs::path(KESTREL_BUNDLE) / "Contents" / "Resources";
    for (const Layout::Image* image : Layout::kImages) {
        SCOPED_TRACE(image->file);
        const std::string a = fileContents(first / image->file);
        ASSERT_FALSE(a.empty());
        EXPECT_TRUE(a == fileContents(second / image->file));
        EXPECT_TRUE(a == fileContents(bundle / image->file));
    }
    const std::string picture = fileContents(scratch.path() / "first.png");
    EXPECT_FALSE(picture.empty());
    EXPECT_TRUE(picture == fileContents(scratch.path() / "second.png"));
    // Nothing but the images is left in the folder.
    size_t files = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(first)) ++files;
    EXPECT_EQ(files, std::size(Layout::kImages));
}

}  // namespace
