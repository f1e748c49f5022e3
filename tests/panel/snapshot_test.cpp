// The whole panel drawn offscreen at the default and the full scale, against images that were
// looked at before they were accepted. Each render is also written beside the test binary.

#include <filesystem>

#include "panel_fixture.h"

using namespace editortest;

namespace {

class PanelSnapshot : public EditorTest, public ::testing::WithParamInterface<float> {};

TEST_P(PanelSnapshot, MatchesTheAcceptedImage)
{
    GFX_REQUIRE_GL();
    const float scale = GetParam();
    k->editorScale = scale;
    k->setPlain(Param::VCFCutoff, 40);
    k->showParameters = true;
    IGraphics& g = openEditor();
    gfxtest::Render render;
    ASSERT_TRUE(gfxtest::RenderGraphics(g, render));
    ASSERT_EQ(render.w, static_cast<int>(2108 * scale));

    const std::string name = "panel_" + std::to_string(static_cast<int>(scale * 100)) + ".png";
    std::filesystem::create_directories(KESTREL_EDITOR_RENDER_DIR);
    const std::string written = std::string(KESTREL_EDITOR_RENDER_DIR "/") + name;
    ASSERT_TRUE(WritePNG(written.c_str(), render.rgba, render.w, render.h));

    std::vector<std::uint8_t> golden;
    int w = 0, h = 0;
    const std::string goldenPath = std::string(KESTREL_EDITOR_GOLDEN_DIR "/") + name;
    ASSERT_TRUE(ReadPNG(goldenPath.c_str(), golden, w, h)) << "no accepted image; this render is " << written;
    EXPECT_LE(gfxtest::MaxChannelDifference(render, golden, w, h), 2) << "see " << written;
}

INSTANTIATE_TEST_SUITE_P(Scales, PanelSnapshot, ::testing::Values(0.5f, 1.0f));

}  // namespace
