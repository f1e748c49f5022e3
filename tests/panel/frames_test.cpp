// What a frame of the panel paints: nothing asks for a frame while nothing looks different;
// a change paints only its part of the window, and the picture equals a whole new one.

#include <functional>

#include "panel_fixture.h"

using namespace editortest;

namespace {

class PanelFrames : public EditorTest {
protected:
    gfxtest::Render render()
    {
        gfxtest::Render r;
        EXPECT_TRUE(gfxtest::RenderGraphics(*ui, r));
        return r;
    }
    // The pointer resting on the control, in window pixels.
    void hover(const IControl& c)
    {
        const float s = ui->GetDrawScale();
        ui->OnMouseOver(c.GetRECT().MW() * s, c.GetRECT().MH() * s, IMouseMod());
    }
};

TEST_F(PanelFrames, MarksAloneAskForNoFrame)
{
    GFX_REQUIRE_GL();
    IGraphics& g = openEditor();
    render();
    const int asked = platform.invalidations;
    // The idle operation's marks on both displays, and all marked as after a program change
    // that changed nothing shown.
    k->OnIdle();
    g.SetAllControlsDirty();
    EXPECT_FALSE(g.IsDirty());
    g.OnTimer();
    EXPECT_EQ(platform.invalidations, asked);
    // A real change does ask.
    k->setPlain(Param::Volume, k->GetParam(Param::Volume)->Value() > 50 ? 10 : 90);
    g.OnTimer();
    EXPECT_EQ(platform.invalidations, asked + 1);
}

struct Change {
    const char* name;
    bool showParameters;
    // A change of the editor's own state (not the plug-in's) is made again in the new editor.
    bool ofTheEditor;
    std::function<void()> apply;
};

class PanelPartialFrames : public PanelFrames, public ::testing::WithParamInterface<float> {};

TEST_P(PanelPartialFrames, PaintOnlyWhatChangedWithTheWholePicturesPixels)
{
    GFX_REQUIRE_GL();
    k->editorScale = GetParam();
    const Change changes[] = {
        {"a lever's value from the host", true, false, [this] { k->setPlain(Param::VCFCutoff, 80); }},
        {"the knob and the information line", false, false,
         [this] {
             k->setPlain(Param::Volume, 20);
             k->setPlain(Param::SeqFrequency, 180);
         }},
        {"a hidden lever under the pointer", false, true, [this] { hover(*controlBoundTo(Param::DEG2Sustain)); }},
        {"the corner resizer under the pointer", false, true, [this] { hover(*ui->GetCornerResizer()); }},
    };
    for (const Change& c : changes) {
        SCOPED_TRACE(c.name);
        k->showParameters = c.showParameters;
        k->setPlain(Param::VCFCutoff, 40);
        k->setPlain(Param::Volume, 100);
        k->setPlain(Param::SeqFrequency, 120);
        openEditor();
        const gfxtest::Render before = render();
        c.apply();
        ASSERT_TRUE(ui->IsDirty());
        const gfxtest::Render changed = render();
        const long window = long(changed.w) * changed.h;
        EXPECT_GT(ui->LastFramePainted(), 0);
        EXPECT_LT(ui->LastFramePainted(), window / 10) << "painted more than the change";
        EXPECT_GT(gfxtest::MaxChannelDifference(changed, before.rgba, before.w, before.h), 0) << "nothing changed";

        // The same state in a new editor, painted whole.
        openEditor();
        if (c.ofTheEditor) c.apply();
        const gfxtest::Render whole = render();
        ASSERT_EQ(ui->LastFramePainted(), window);
        EXPECT_EQ(gfxtest::MaxChannelDifference(changed, whole.rgba, whole.w, whole.h), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Scales, PanelPartialFrames, ::testing::Values(0.5f, 1.0f));

}  // namespace
