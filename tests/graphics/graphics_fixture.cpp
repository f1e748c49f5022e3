/*
 * Writes test images and renders an editor offscreen into RGBA bytes that tests can compare.
 * SharedTarget makes one target on first use; RenderGraphics begins it at the editor's window
 * size, creates the draw context, draws, and reads the pixels back.
 */
#include "graphics_fixture.h"

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace gfxtest {

void WriteFrames(const std::string& path, int w, int frameH, const std::vector<IColor>& colours)
{
    const int h = frameH * static_cast<int>(colours.size());
    std::vector<std::uint8_t> rgba(static_cast<size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // With frameH 20, rows 0 to 19 take colours[0] and row 20 starts colours[1].
            const IColor& c = colours[y / frameH];
            std::uint8_t* p = rgba.data() + (static_cast<size_t>(y) * w + x) * 4;
            p[0] = std::uint8_t(c.R), p[1] = std::uint8_t(c.G), p[2] = std::uint8_t(c.B), p[3] = std::uint8_t(c.A);
        }
    ASSERT_TRUE(WritePNG(path.c_str(), rgba, w, h)) << path;
}

OffscreenTarget* SharedTarget()
{
    static std::unique_ptr<OffscreenTarget> target = [] {
        auto t = std::make_unique<OffscreenTarget>();
        // A failed Init stores null for good: later calls return it without trying again.
        if (!t->Init()) t.reset();
        return t;
    }();
    return target.get();
}

bool RenderGraphics(IGraphics& g, Render& out)
{
    OffscreenTarget* target = SharedTarget();
    if (!target || !target->Begin(g.WindowWidth(), g.WindowHeight())) return false;
    if (!g.CreateDrawContext()) return false;
    g.Draw();
    out.w = target->Width();
    out.h = target->Height();
    out.rgba = target->ReadPixels();
    return true;
}

int MaxChannelDifference(const Render& render, const std::vector<std::uint8_t>& rgba, int w, int h)
{
    // Equal sizes also keep the loop below from reading past render.rgba.
    if (render.w != w || render.h != h || render.rgba.size() != rgba.size()) return 255;
    int worst = 0;
    for (size_t i = 0; i < rgba.size(); ++i) worst = std::max(worst, std::abs(int(render.rgba[i]) - int(rgba[i])));
    return worst;
}

}  // namespace gfxtest
