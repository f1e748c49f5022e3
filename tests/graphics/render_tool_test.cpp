// The offscreen render tool, run as a program.
#include <filesystem>
#include <string>
#include <vector>

#include "graphics_fixture.h"
#include "program.h"
#include "scratch.h"

namespace {
// The tool's exit status; its standard output goes to `output` when one is given.
int runTool(std::vector<std::string> args, const std::string& output = "")
{
    // The tool's path goes in front of the caller's arguments, so runTool({"-h"}) hands runProgram
    // two strings.
    args.insert(args.begin(), KESTREL_EDITOR_RENDER_TOOL);
    return kestreltest::runProgram(std::move(args), output);
}
}  // namespace

TEST(RenderTool, HelpPrintsTheUsageAndSucceeds)
{
    kestreltest::ScratchDir dir;
    const std::filesystem::path out = dir.path() / "help.txt";
    for (const char* flag : {"--help", "-h"}) {
        ASSERT_EQ(runTool({flag}, out.string()), 0) << flag;
        // Searching backwards from position 0 can match only at offset 0, so this is a prefix
        // test: text after the usage line is allowed, text before it is not.
        EXPECT_EQ(
            kestreltest::fileContents(out).rfind("usage: kestrel-editor-render [--bundle DIR | --test-layout]", 0), 0u)
            << flag;
    }
}

TEST(RenderTool, DrawsTheTestLayoutAtTheScaleGiven)
{
    GFX_REQUIRE_GL();
    kestreltest::ScratchDir dir;
    const std::string out = (dir.path() / "panel.png").string();
    ASSERT_EQ(runTool({"--test-layout", "--scale", "0.5", out}), 0);
    std::vector<std::uint8_t> rgba;
    int w = 0, h = 0;
    ASSERT_TRUE(ReadPNG(out.c_str(), rgba, w, h));
    // Half scale halves both sides, so 240 by 150 stands for a layout of 480 by 300.
    EXPECT_EQ(w, 240);
    EXPECT_EQ(h, 150);
    EXPECT_EQ(rgba[0], 34);  // the panel's ground in the top-left corner
    EXPECT_EQ(rgba[3], 255);
}

TEST(RenderTool, RefusesBadArgumentsAndMissingBundlesWithoutWriting)
{
    kestreltest::ScratchDir dir;
    const std::string out = (dir.path() / "never.png").string();
    // Status 2 answers arguments that make no sense, status 1 a bundle that cannot be drawn. The
    // first run has no output path at all.
    EXPECT_EQ(runTool({}), 2);
    EXPECT_EQ(runTool({"--scale", "0", out}), 2);
    EXPECT_EQ(runTool({"--scale", "big", out}), 2);
    if (gfxtest::SharedTarget()) {
        EXPECT_EQ(runTool({"--bundle", (dir.path() / "none.vst3").string(), out}), 1);
    }
    // The runs above that name an output share this path, so one check covers them together.
    EXPECT_FALSE(std::filesystem::exists(out));
}

#ifdef KESTREL_BUNDLE
TEST(RenderTool, DrawsTheBuiltBundlesEditor)
{
    GFX_REQUIRE_GL();
    kestreltest::ScratchDir dir;
    const std::string out = (dir.path() / "editor.png").string();
    ASSERT_EQ(runTool({"--bundle", KESTREL_BUNDLE, "--scale", "0.25", out}), 0);
    std::vector<std::uint8_t> rgba;
    int w = 0, h = 0;
    ASSERT_TRUE(ReadPNG(out.c_str(), rgba, w, h));
    EXPECT_GT(w, 0);
    EXPECT_GT(h, 0);
}

TEST(RenderTool, DrawsTheSameEditorHoweverTheBundleFolderIsWritten)
{
    // A shell completes a folder's name with a slash; the instance must still find the
    // bundle's factory banks (else the editor opens with no program).
    GFX_REQUIRE_GL();
    kestreltest::ScratchDir dir;
    // The lambda returns the pixels, so it has to use EXPECT: ASSERT returns without a value and
    // would not compile here.
    auto render = [&](const std::string& bundle, const std::string& name) {
        const std::string out = (dir.path() / name).string();
        EXPECT_EQ(runTool({"--bundle", bundle, "--scale", "0.25", out}), 0) << bundle;
        std::vector<std::uint8_t> rgba;
        int w = 0, h = 0;
        EXPECT_TRUE(ReadPNG(out.c_str(), rgba, w, h)) << bundle;
        return rgba;
    };
    const std::vector<std::uint8_t> plain = render(KESTREL_BUNDLE, "plain.png");
    // Without this stop, two renders that both came back empty would compare as equal below.
    ASSERT_FALSE(plain.empty());
    // Each round writes over other.png. A failed run could leave the earlier picture there, but
    // the status check in render still reports it.
    for (const char* end : {"/", "//", "/."})
        EXPECT_TRUE(render(KESTREL_BUNDLE + std::string(end), "other.png") == plain) << end;
}
#endif
