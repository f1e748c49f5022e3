// Popup menus through the window and inside the surface, the menu panel's keyboard and
// pointer handling, and the message box panel.
#include "MessageBoxPanel.h"
#include "PopupMenuPanel.h"
#include "graphics_fixture.h"

using namespace gfxtest;

namespace {
// A control that opens its menu where it is pressed and logs each answer as "title:index", or
// "none" for a null menu. The title shows which menu of a nested pair was answered. The menu is a
// member because the window or panel goes on using it after OnMouseDown() has returned.
class MenuButton : public IControl {
public:
    explicit MenuButton(const IRECT& r) : IControl(r) {}
    void Draw(IGraphics&) override {}
    void OnMouseDown(float x, float y, const IMouseMod&) override
    {
        // Answers have to come after CreatePopupMenu() returns, so the count must not change
        // during the call, whichever way the menu is shown.
        const size_t before = choices.size();
        GetUI()->CreatePopupMenu(*this, menu, IRECT(x, y, x, y));
        opened = true;
        EXPECT_EQ(choices.size(), before);  // never answered inside the call
    }
    void OnPopupMenuSelection(IPopupMenu* m, int) override
    {
        choices.push_back(m ? std::string(m->GetRootTitle()) + ":" + std::to_string(m->GetChosenItemIdx()) : "none");
    }
    IPopupMenu menu{"top"};
    bool opened = false;
    std::vector<std::string> choices;
};

// "A", separator, "B" (disabled), "C" ticked, "More" -> {"X", "Y"}
void fill(IPopupMenu& menu)
{
    // The tests address these items by position, and the separator counts: A is 0, B is 2, C is 3
    // and More is 4.
    menu.AddItem("A");
    menu.AddSeparator();
    menu.AddItem("B", -1, IPopupMenu::Item::kDisabled);
    menu.AddItem("C", -1, IPopupMenu::Item::kChecked);
    auto* sub = new IPopupMenu("sub");
    sub->AddItem("X");
    sub->AddItem("Y");
    menu.AddItem("More", -1, sub);
}

// A key without text, as the menus and message boxes here are driven by the virtual key code
// alone.
IKeyPress key(int vk)
{
    return IKeyPress("", vk);
}
}  // namespace

TEST(Menus, ItemsAreInsertedAtTheirPositionAndAppendedPastTheEnd)
{
    // The order grows as b; a b; a b d, since 17 lies past the end; a b c d; and position -1
    // appends the separator. The display text numbers items from 1, so item 0 reads "1: a".
    IPopupMenu menu("", 1);
    menu.AddItem("b", 0);
    menu.AddItem("a", 0);
    menu.AddItem("d", 17);
    menu.AddItem("c", 2);
    menu.AddSeparator(-1);
    ASSERT_EQ(menu.NItems(), 5);
    EXPECT_EQ(menu.GetDisplayText(0), "1: a");
    EXPECT_STREQ(menu.GetItemText(2), "c");
    EXPECT_STREQ(menu.GetItemText(3), "d");
    EXPECT_TRUE(menu.GetItem(4)->GetIsSeparator());
    EXPECT_FALSE(menu.GetItem(4)->GetIsChoosable());
    EXPECT_EQ(menu.GetItem(9), nullptr);
}

TEST(Menus, WindowMenuAnswersLaterAndALateAnswerAfterClosingGoesNowhere)
{
    RecordingDelegate delegate;
    ScriptedPlatform platform;
    // The scale of 0.5 makes window pixels and surface units differ, so a menu position converted
    // in one direction only would show in menuX and menuY. The editor is on the heap so that it
    // can be destroyed before the platform.
    auto g = std::make_unique<IGraphics>(delegate, 400, 300, 60, 0.5f);
    g->SetPlatform(&platform);
    auto* button = new MenuButton(IRECT(0, 0, 400, 300));
    fill(button->menu);
    g->AttachControl(button);

    g->OnMouseDown(50, 40, IMouseMod(true));
    g->OnMouseUp(50, 40, IMouseMod(true));
    ASSERT_EQ(platform.shownMenu, &button->menu);
    EXPECT_FLOAT_EQ(platform.menuX, 50.f);  // window pixels
    EXPECT_FLOAT_EQ(platform.menuY, 40.f);
    EXPECT_TRUE(button->choices.empty());
    IPopupMenu* sub = button->menu.GetItem(4)->GetSubmenu();
    // A pick in a submenu is reported by setting the index on that submenu and answering with it,
    // not with the top menu, which is why the log reads "sub:1".
    sub->SetChosenItemIdx(1);
    platform.AnswerMenu(sub);
    platform.AnswerMenu(nullptr);  // a second answer has no menu to go to
    EXPECT_EQ(button->choices, (std::vector<std::string>{"sub:1"}));

    g->OnMouseDown(50, 40, IMouseMod(true));
    platform.AnswerMenu(nullptr);
    EXPECT_EQ(button->choices.back(), "none");

    g->OnMouseDown(50, 40, IMouseMod(true));
    // The platform still holds the callback of the open menu when the editor goes. Nothing is
    // compared afterwards: the callback has to notice by itself that the editor is gone, or it
    // would use destroyed objects.
    g->SetPlatform(nullptr);
    g.reset();
    platform.AnswerMenu(nullptr);  // must not reach the destroyed editor
}

TEST(Menus, MenuInsideTheSurfaceTakesEveryEventUntilAnswered)
{
    RecordingDelegate delegate;
    // With no platform set, the menu opens inside the surface and takes its events through the
    // same OnMouseDown() and OnKeyDown() calls as the controls.
    IGraphics g(delegate, 400, 300);
    auto* button = new MenuButton(IRECT(0, 0, 400, 300));
    fill(button->menu);
    g.AttachControl(button);

    // Keys: Down lands on A, skips the separator and disabled B to C; Down to More, Right
    // opens it on X, Down to Y, Enter chooses.
    g.OnMouseDown(10, 10, IMouseMod(true));
    g.OnMouseUp(10, 10, IMouseMod(true));
    ASSERT_TRUE(g.IsPopupMenuOpen());
    for (int vk : {kVK_DOWN, kVK_DOWN, kVK_DOWN, kVK_RIGHT, kVK_DOWN}) EXPECT_TRUE(g.OnKeyDown(0, 0, key(vk)));
    EXPECT_TRUE(button->choices.empty());
    g.OnKeyDown(0, 0, key(kVK_RETURN));
    EXPECT_EQ(button->choices, (std::vector<std::string>{"sub:1"}));
    EXPECT_FALSE(g.IsPopupMenuOpen());

    // Escape closes the submenu, then the menu.
    g.OnMouseDown(10, 10, IMouseMod(true));
    // With nothing selected yet, Up lands on the last item, More, and Right opens its submenu. The
    // first Escape therefore has a submenu to close and leaves the top menu open.
    for (int vk : {kVK_UP, kVK_RIGHT, kVK_ESCAPE}) g.OnKeyDown(0, 0, key(vk));
    EXPECT_TRUE(g.IsPopupMenuOpen());
    g.OnKeyDown(0, 0, key(kVK_ESCAPE));
    EXPECT_EQ(button->choices.back(), "none");

    // A click outside the menu cancels it and reaches no control.
    button->opened = false;
    g.OnMouseDown(10, 10, IMouseMod(true));
    // The press that opened the menu has set the flag, so it is cleared again. The button covers
    // the whole surface, including (390, 290), and would set it once more if the next press got
    // through.
    button->opened = false;
    g.OnMouseDown(390, 290, IMouseMod(true));
    EXPECT_EQ(button->choices.back(), "none");
    EXPECT_FALSE(button->opened);
}

TEST(Menus, PanelChoosesByPointerButNeverByTheReleaseOfTheOpeningClickOrADisabledItem)
{
    IPopupMenu menu("top");
    fill(menu);
    PopupMenuPanel panel(menu);
    // Column 0 is the top menu, and the second argument is the item's position in it.
    const IRECT a = panel.GetItemBounds(0, 0), b = panel.GetItemBounds(0, 2), more = panel.GetItemBounds(0, 4);
    EXPECT_GT(panel.PreferredWidth(), 0);
    EXPECT_GE(float(panel.PreferredHeight()), more.B);

    // A release chooses only after a press on the panel. Without this rule, letting go of the
    // button that opened the menu would pick whatever item lies under the pointer.
    panel.OnMouseUp(a.MW(), a.MH(), IMouseMod(true));  // the release that opened it
    EXPECT_FALSE(panel.IsDone());
    panel.OnMouseDown(b.MW(), b.MH(), IMouseMod(true));
    panel.OnMouseUp(b.MW(), b.MH(), IMouseMod(true));
    EXPECT_FALSE(panel.IsDone());

    // Hovering "More" opens its column to the right, which widens the panel.
    const int narrow = panel.PreferredWidth();
    panel.OnMouseMove(more.MW(), more.MH());
    ASSERT_EQ(panel.NColumns(), 2);
    EXPECT_GT(panel.PreferredWidth(), narrow);
    // Column 1 exists only once More has been hovered, so its bounds are read here and not with
    // the others.
    const IRECT y = panel.GetItemBounds(1, 1);
    panel.OnMouseMove(y.MW(), y.MH());
    panel.OnMouseDown(y.MW(), y.MH(), IMouseMod(true));
    panel.OnMouseUp(y.MW(), y.MH(), IMouseMod(true));
    ASSERT_EQ(panel.GetState(), PopupMenuPanel::EState::Chosen);
    // The answer is the submenu holding the picked item, and the index counts within that submenu:
    // Y is 1.
    EXPECT_EQ(panel.GetChosenMenu(), menu.GetItem(4)->GetSubmenu());
    EXPECT_EQ(panel.GetChosenMenu()->GetChosenItemIdx(), 1);
}

TEST(Menus, APlacedMenuAndItsSubmenusStayOnTheScreen)
{
    const IRECT screen(0.f, 0.f, 1280.f, 1024.f);
    IPopupMenu probe("top");
    fill(probe);
    // Measured rather than fixed, so that the cases below still lie at the intended edges if the
    // menu's width or height changes.
    const float menuW = PopupMenuPanel(probe).GetColumnBounds(0).W(),
                menuH = PopupMenuPanel(probe).GetColumnBounds(0).H();
    struct Case {
        const char* name;
        float x, y;
        bool menuLeftOfPoint, menuAbovePoint, subLeftOfMenu, subAtBottom;
    };
    // In the third case the menu ends at 1280 - 20 = 1260, which leaves 20 units for the submenu,
    // so only the submenu goes to the left. In the fifth the menu ends exactly at 1024; More is
    // its last item, so a submenu level with it would run off the screen and moves up instead.
    const Case cases[] = {
        {"room everywhere", 100.f, 100.f, false, false, false, false},
        {"at the right edge", 1270.f, 100.f, true, false, true, false},
        {"near the right edge: the menu fits, its submenu does not", 1280.f - menuW - 20.f, 100.f, false, false, true,
         false},
        {"at the bottom", 100.f, 1020.f, false, true, false, true},
        {"the menu's end at the bottom: the submenu moves up", 100.f, 1024.f - menuH, false, false, false, true},
        {"in the bottom-right corner", 1279.f, 1023.f, true, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IPopupMenu menu("top");
        fill(menu);
        PopupMenuPanel panel(menu);
        panel.PlaceOnScreen(c.x, c.y, screen);
        const IRECT top = panel.GetColumnBounds(0);
        EXPECT_EQ(c.menuLeftOfPoint, top.R <= c.x) << top.L;
        EXPECT_EQ(c.menuAbovePoint, top.B <= c.y) << top.T;
        // A menu that did not change sides has its corner exactly at the requested point.
        if (!c.menuLeftOfPoint) {
            EXPECT_EQ(top.L, c.x);
        }
        if (!c.menuAbovePoint) {
            EXPECT_EQ(top.T, c.y);
        }
        // Read after PlaceOnScreen(), because item bounds and pointer positions are then in screen
        // coordinates.
        const IRECT more = panel.GetItemBounds(0, 4);
        panel.OnMouseMove(more.MW(), more.MH());
        ASSERT_EQ(panel.NColumns(), 2);
        const IRECT sub = panel.GetColumnBounds(1);
        // The two columns may overlap by up to 2 units on either side.
        EXPECT_EQ(c.subLeftOfMenu, sub.R <= top.L + 2.f) << sub.L;
        if (!c.subLeftOfMenu) {
            EXPECT_GE(sub.L, top.R - 2.f);
        }
        if (c.subAtBottom)
            EXPECT_EQ(sub.B, screen.B);
        else
            EXPECT_FLOAT_EQ(sub.T, more.T - 1.f) << "level with its item";
        for (const IRECT& r : {top, sub}) {
            EXPECT_GE(r.L, screen.L);
            EXPECT_GE(r.T, screen.T);
            EXPECT_LE(r.R, screen.R);
            EXPECT_LE(r.B, screen.B);
        }
        // The pointer reaches the submenu where it is drawn.
        const IRECT y = panel.GetItemBounds(1, 1);
        // Goes through the same coordinates as the drawing: if placement moved the picture but not
        // the hit test, the click would miss Y and no menu would be chosen.
        panel.OnMouseMove(y.MW(), y.MH());
        panel.OnMouseDown(y.MW(), y.MH(), IMouseMod(true));
        panel.OnMouseUp(y.MW(), y.MH(), IMouseMod(true));
        EXPECT_EQ(panel.GetChosenMenu(), menu.GetItem(4)->GetSubmenu());
    }
}

TEST(Menus, AMenuTallerThanTheScreenIsDrawnSmallerUntilItFits)
{
    IPopupMenu menu("long");
    auto* sub = new IPopupMenu("longer");
    // At scale 1 the 60 items of 22 units need 1320 units, far more than the 720 of the screen.
    for (int i = 0; i < 60; ++i) sub->AddItem(("Item " + std::to_string(i)).c_str());
    menu.AddItem("Short");
    menu.AddItem("More", -1, sub);
    for (float scale : {1.f, 2.f}) {
        SCOPED_TRACE(scale);
        PopupMenuPanel panel(menu, scale);
        const IRECT screen(0.f, 0.f, 1280.f, 720.f);
        panel.PlaceOnScreen(10.f, 10.f, screen);
        // The limit is 720 / 1320 = 0.545 for both starting scales. It is checked while only the
        // two-item top menu is open, so placement has to allow for submenus that have not been
        // opened yet.
        EXPECT_LT(panel.GetScale(), 720.f / (60 * 22.f));
        const IRECT more = panel.GetItemBounds(0, 1);
        panel.OnMouseMove(more.MW(), more.MH());
        ASSERT_EQ(panel.NColumns(), 2);
        EXPECT_LE(panel.GetColumnBounds(1).H(), screen.H());
        EXPECT_GE(panel.GetColumnBounds(1).T, 0.f);
        EXPECT_LE(panel.GetColumnBounds(1).B, screen.B);
    }
    // The editor's scale: normal at its default, larger with it, at most double.
    EXPECT_FLOAT_EQ(Panel::ScaleForEditor(0.25f), 1.f);
    EXPECT_FLOAT_EQ(Panel::ScaleForEditor(0.5f), 1.f);
    // The editor's scale is doubled and held between 1 and 2: 0.25 gives 0.5 and is raised to 1,
    // 0.75 gives 1.5, and 2 gives 4 and is lowered to 2.
    EXPECT_FLOAT_EQ(Panel::ScaleForEditor(0.75f), 1.5f);
    EXPECT_FLOAT_EQ(Panel::ScaleForEditor(2.f), 2.f);
}

TEST(Menus, MessageBoxAnswersByKeysAndButtons)
{
    struct Case {
        EMsgBoxType type;
        int vk;
        EMsgBoxResult result;
    };
    // Escape gives the answer of the last button: No where there is one, and OK in a box that has
    // nothing else to offer.
    for (const Case& c :
         {Case{kMsgBoxOK, kVK_RETURN, kMsgBoxResultOK}, Case{kMsgBoxOK, kVK_ESCAPE, kMsgBoxResultOK},
          Case{kMsgBoxYesNo, kVK_RETURN, kMsgBoxResultYes}, Case{kMsgBoxYesNo, kVK_ESCAPE, kMsgBoxResultNo}}) {
        MessageBoxPanel box("Do you want to erase the current sequence?", "Erase Sequence", c.type);
        EXPECT_FALSE(box.IsDone());
        box.OnKeyDown(key(c.vk));
        EXPECT_EQ(box.GetResult(), c.result);
    }
    MessageBoxPanel box("Question", "Caption", kMsgBoxYesNo);
    ASSERT_EQ(box.NButtons(), 2);
    const IRECT no = box.GetButtonBounds(1);
    // A button answers to a press and a release that both fall on it.
    box.OnMouseDown(no.MW(), no.MH(), IMouseMod(true));
    box.OnMouseUp(no.MW(), no.MH(), IMouseMod(true));
    EXPECT_EQ(box.GetResult(), kMsgBoxResultNo);

    MessageBoxPanel closed("Question", "Caption", kMsgBoxYesNo);
    // Cancel() has a result of its own although the box has no such button, so a caller can tell a
    // closed box from the answer No.
    closed.Cancel();
    EXPECT_EQ(closed.GetResult(), kMsgBoxResultCancel);
}

TEST(Menus, MessageBoxWrapsLongTextAndKeepsLineBreaks)
{
    // A run of 300 letters without a space cannot be wrapped between words, so it has to be broken
    // inside the word.
    const std::string path(300, 'x');
    MessageBoxPanel box(("The current window size was saved to the INI configuration file:\n" + path).c_str(),
                        "Save Window Size", kMsgBoxOK);
    // One line for the sentence before the line break and at least two for the path.
    ASSERT_GE(box.GetLines().size(), 3u);
    EXPECT_EQ(box.GetLines()[0], "The current window size was saved to the INI configuration file:");
    std::string joined;
    for (size_t i = 1; i < box.GetLines().size(); ++i) joined += box.GetLines()[i];
    // Joining the pieces must give back the path exactly, so a break may neither drop a letter nor
    // add a hyphen.
    EXPECT_EQ(joined, path);
    EXPECT_LE(box.PreferredWidth(), 600);
    EXPECT_GT(box.PreferredHeight(), int(box.GetLines().size()) * 20);
}

TEST(Menus, PanelsDrawOffscreen)
{
    // Has to come first: it skips the test when there is no context, and the SharedTarget()
    // pointer used below would then be null.
    GFX_REQUIRE_GL();
    IPopupMenu menu("top");
    fill(menu);
    PopupMenuPanel panel(menu);
    // Selects A, so the panel is drawn with a highlighted item.
    panel.OnKeyDown(key(kVK_DOWN));
    MessageBoxPanel box("Cannot load file!", "Error", kMsgBoxOK);
    for (Panel* p : {static_cast<Panel*>(&panel), static_cast<Panel*>(&box)}) {
        const int w = p->PreferredWidth(), h = p->PreferredHeight();
        ASSERT_TRUE(SharedTarget()->Begin(w, h));
        ASSERT_TRUE(p->CreateDrawContext());
        p->Draw(w, h);
        // The pixels are read before the draw context is released and before the next panel begins
        // on the same target.
        const auto rgba = SharedTarget()->ReadPixels();
        p->ReleaseDrawContext();
        // Opaque everywhere, with some dark ink on the light ground.
        int dark = 0;
        for (size_t i = 0; i < rgba.size(); i += 4) {
            EXPECT_EQ(rgba[i + 3], 255) << i;
            // Only red and green are tested, so dark blue counts as ink too.
            if (rgba[i] < 80 && rgba[i + 1] < 80) ++dark;
            // Stops at the first pixel that is not opaque, which gives one failure message instead
            // of one for each pixel.
            if (rgba[i + 3] != 255) break;
        }
        EXPECT_GT(dark, 20);
        // Drawing has to clear the dirty state, or a panel that redraws while dirty would never
        // come to rest.
        EXPECT_FALSE(p->IsDirty());
    }
}
