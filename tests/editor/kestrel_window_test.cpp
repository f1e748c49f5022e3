// The instrument's own front panel in a host's window under an X server of the test's own:
// the built bundle's editor attached through the VST 3 view and played with pointer and keys
// from xdotool, as a user would in a host.
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "FileDialogProgram.h"
#include "editor_host_fixture.h"
#include "fake_portal.h"
#include "kestrel.layout.h"
#include "param.h"
#include "xscreen.h"
#include "xserver.h"

namespace {
using vst3host::EditorHost;
using vst3host::HandlerEdit;

const vst3host::Module& kestrelModule()
{
    static const auto module = kestreltest::loadOrAbort(KESTREL_BUNDLE);
    return *module;
}

// At the default scale a window pixel is two layout units.
constexpr int kDefaultWidth = 1054, kDefaultHeight = 600;
int toWindow(int layoutUnits)
{
    return layoutUnits / 2;
}

// A control's centre in window pixels.
struct Box {
    Layout::Rect r;
    int cx() const { return toWindow((r.left + r.right) / 2); }
    int cy() const { return toWindow((r.top + r.bottom) / 2); }
};

Box keyOf(int button)
{
    for (const Layout::PanelKey& key : Layout::kPanelKeys)
        if (key.button == button) return {key.bounds()};
    ADD_FAILURE() << "no panel key " << button;
    return {};
}

Box leverOf(int param)
{
    for (const Layout::Lever& lever : Layout::kLevers)
        if (lever.param == param) return {lever.bounds()};
    ADD_FAILURE() << "no lever for " << param;
    return {};
}

const Box kVolume{Layout::kVolumeKnob.bounds()};
const Box kOptions{Layout::kOptionMenu.bounds()};

class KestrelWindow : public kestreltest::EditorHostTest {
protected:
    KestrelWindow() : EditorHostTest(kestrelModule) {}

    // A press at the point, moves of dy window pixels in steps, and the release.
    void drag(int x, int y, int dy)
    {
        std::vector<std::string> args = {"mousemove", std::to_string(x), std::to_string(y), "mousedown", "1"};
        for (int i = 1; i <= 4; ++i) {
            args.insert(args.end(), {"mousemove", std::to_string(x), std::to_string(y + dy * i / 4)});
        }
        args.insert(args.end(), {"mouseup", "1"});
        ASSERT_TRUE(kestreltest::xdotool(args));
    }

    // The parameter's edits since the last clear form gestures only: each begin is followed by
    // performs and an end, and the last perform carries the value the plug-in now reports.
    void expectGestures(uint32_t id) const
    {
        std::vector<HandlerEdit> mine;
        for (const HandlerEdit& h : mPlugin->handlerEdits())
            if (h.id == id) mine.push_back(h);
        ASSERT_GE(mine.size(), 3u);
        bool open = false;
        int performs = 0;
        for (const HandlerEdit& h : mine) {
            if (h.kind == HandlerEdit::Begin) {
                EXPECT_FALSE(open) << "a begin inside a gesture";
                open = true;
                performs = 0;
            } else if (h.kind == HandlerEdit::Perform) {
                EXPECT_TRUE(open) << "a perform outside a gesture";
                ++performs;
            } else {
                EXPECT_TRUE(open) << "an end without a begin";
                EXPECT_GT(performs, 0) << "an empty gesture";
                open = false;
            }
        }
        EXPECT_FALSE(open) << "a gesture left open";
        auto last = std::find_if(mine.rbegin(), mine.rend(),
                                 [](const HandlerEdit& h) { return h.kind == HandlerEdit::Perform; });
        EXPECT_DOUBLE_EQ(last->value, mPlugin->parameterNormalized(id));
    }
};

TEST_F(KestrelWindow, OpensAtTheDefaultScaleInTheHostsWindow)
{
    attach();
    int w = 0, h = 0;
    ASSERT_TRUE(mHost->windowSize(mHost->childWindow(), w, h));
    EXPECT_EQ(w, kDefaultWidth);
    EXPECT_EQ(h, kDefaultHeight);
    mHost->parentSize(w, h);
    EXPECT_EQ(w, kDefaultWidth);
    EXPECT_EQ(h, kDefaultHeight);
}

TEST_F(KestrelWindow, TheVolumeKnobAndALeverMoveTheirParametersInGestures)
{
    attach();
    struct {
        const char* name;
        int param;
        Box box;
    } controls[] = {{"Volume", Param::Volume, kVolume}, {"VCF Cutoff", Param::VCFCutoff, leverOf(Param::VCFCutoff)}};
    for (const auto& c : controls) {
        SCOPED_TRACE(c.name);
        mPlugin->clearHandlerEdits();
        const double before = mPlugin->parameterNormalized(c.param);
        // Away from the nearer end, so that the drag has room to move the value.
        const int dy = before > 0.5 ? 40 : -40;
        drag(c.box.cx(), c.box.cy(), dy);
        ASSERT_TRUE(mHost->runUntil([&] { return editsOf(c.param, HandlerEdit::End); }, 5.0)) << "no end of the edit";
        const double after = mPlugin->parameterNormalized(c.param);
        if (dy < 0)
            EXPECT_GT(after, before);
        else
            EXPECT_LT(after, before);
        expectGestures(c.param);
    }
}

TEST_F(KestrelWindow, ChordAndPolySetTheModeThroughTheHost)
{
    attach();
    struct {
        const char* name;
        Box box;
        double mode;
    } presses[] = {{"CHORD", keyOf(kButtonChord), 1.0},
                   {"POLY", keyOf(kButtonPoly), 0.0},
                   {"CHORD again", keyOf(kButtonChord), 1.0}};
    for (const auto& p : presses) {
        SCOPED_TRACE(p.name);
        mPlugin->clearHandlerEdits();
        click(p.box.cx(), p.box.cy());
        ASSERT_TRUE(mHost->runUntil([&] { return editsOf(Param::Mode, HandlerEdit::End); }, 5.0))
            << "no edit of the mode";
        EXPECT_EQ(plain(Param::Mode), p.mode);
        expectGestures(Param::Mode);
    }
}

TEST_F(KestrelWindow, TheOptionMenuChoosesAWindowSizeByKeyboard)
{
    attach();
    // From nothing highlighted Up goes to the last item ("Go Online..."); two more reach
    // "Window Size", Right opens its sizes on the first, "50%" of the default size.
    kestreltest::AsyncXdotool keys({"search", "--sync", "--name", "^Kestrel menu$", "windowfocus", "--sync", "%1",
                                    "key", "Up", "Up", "Up", "Right", "Return"});
    click(kOptions.cx(), kOptions.cy());
    ASSERT_TRUE(mHost->runUntil([&] { return !mHost->resizeRequests().empty(); }, 5.0))
        << "no resize request from the menu";
    const v3_view_rect r = mHost->resizeRequests().back();
    EXPECT_EQ(r.right - r.left, kDefaultWidth / 2);
    EXPECT_EQ(r.bottom - r.top, kDefaultHeight / 2);
    int w = 0, h = 0;
    ASSERT_TRUE(
        mHost->runUntil([&] { return mHost->windowSize(mHost->childWindow(), w, h) && w == kDefaultWidth / 2; }, 5.0))
        << "the editor's window stayed " << w << " x " << h;
    EXPECT_EQ(h, kDefaultHeight / 2);
    // The smaller panel still takes clicks where its buttons are drawn.
    mPlugin->clearHandlerEdits();
    const Box chord = keyOf(kButtonChord);
    click(chord.cx() / 2, chord.cy() / 2);
    EXPECT_TRUE(mHost->runUntil([&] { return editsOf(Param::Mode, HandlerEdit::End); }, 5.0))
        << "no edit from CHORD at the new size";
}

// The option menu opened at (x, y) on the screen, with "Window Size" opened by keyboard: its
// two windows, the top menu first, once the submenu is drawn.
std::vector<kestreltest::ScreenRect> openWindowSizeMenu(vst3host::EditorHost& host, int x, int y)
{
    kestreltest::XScreen screen;
    kestreltest::AsyncXdotool keys({"search", "--sync", "--onlyvisible", "--name", "^Kestrel menu$", "windowfocus",
                                    "--sync", "%1", "key", "Up", "Up", "Up", "Right"});
    EXPECT_TRUE(kestreltest::xdotool({"mousemove", std::to_string(x), std::to_string(y), "click", "1"}));
    std::vector<kestreltest::ScreenRect> menus;
    // Drawn: the submenu's last item shows the menus' light ground inside its border.
    const bool shown = host.runUntil(
        [&] {
            menus = screen.shownWindowsNamed("Kestrel menu");
            if (menus.size() != 2) return false;
            const kestreltest::ScreenRect& sub = menus[1];
            return kestreltest::similar(screen.pixel(sub.x + 3, sub.bottom() - 4), 0xF6F6F6);
        },
        10.0);
    EXPECT_TRUE(shown) << menus.size() << " menu windows";
    return menus;
}

TEST_F(KestrelWindow, ASubmenuOpensInAWindowOfItsOwnAndLeavesThePanelBesideItAlone)
{
    attach();
    kestreltest::XScreen screen;
    ASSERT_TRUE(screen.ok());
    const auto menus = openWindowSizeMenu(*mHost, kOptions.cx(), kOptions.cy());
    ASSERT_EQ(menus.size(), 2u);
    const kestreltest::ScreenRect &top = menus[0], &sub = menus[1];
    EXPECT_LT(sub.h, top.h);
    EXPECT_GE(sub.x, top.right() - 4) << "the sizes open to the right of the menu";
    EXPECT_GT(sub.y, top.y + 40) << "beside their item, near the menu's end";
    // Right of the top menu and above the submenu: the panel, as it shows without the menu.
    const int x = top.right() + 20, y = top.y + 20;
    ASSERT_LT(x, kDefaultWidth);
    for (const auto& m : menus) EXPECT_FALSE(m.contains(x, y));
    const uint32_t shown = screen.pixel(x, y);
    ASSERT_TRUE(kestreltest::xdotool({"key", "Escape", "Escape"}));
    ASSERT_TRUE(mHost->runUntil([&] { return screen.shownWindowsNamed("Kestrel menu").empty(); }, 5.0));
    mHost->runFor(0.1);
    const uint32_t panel = screen.pixel(x, y);
    EXPECT_NE(panel, 0u);
    EXPECT_TRUE(kestreltest::similar(shown, panel)) << std::hex << shown << " where the panel shows " << panel;
}

TEST_F(KestrelWindow, AtTheScreensRightEdgeTheMenusStayOnScreenAndTakeAClick)
{
    attach();
    kestreltest::XScreen screen;
    ASSERT_TRUE(screen.ok());
    // The option button 40 pixels from the right edge, low enough that the sizes go up.
    const int clickX = screen.width() - 40, clickY = screen.height() - 544;
    const int parentX = clickX - kOptions.cx(), parentY = clickY - kOptions.cy();
    mHost->moveParent(parentX, parentY);
    mHost->runFor(0.1);
    const auto menus = openWindowSizeMenu(*mHost, clickX, clickY);
    ASSERT_EQ(menus.size(), 2u);
    for (const auto& m : menus) {
        EXPECT_GE(m.x, 0);
        EXPECT_GE(m.y, 0);
        EXPECT_LE(m.right(), screen.width());
        EXPECT_LE(m.bottom(), screen.height());
    }
    const kestreltest::ScreenRect &top = menus[0], &sub = menus[1];
    EXPECT_LE(top.right(), clickX) << "the menu opens to the left of the pointer";
    EXPECT_LE(sub.right(), top.x + 4) << "the sizes open to the left of the menu";
    // "50%", the first size, by mouse.
    ASSERT_TRUE(kestreltest::xdotool(
        {"mousemove", std::to_string(sub.x + sub.w / 2), std::to_string(sub.y + 12), "click", "1"}));
    ASSERT_TRUE(mHost->runUntil([&] { return !mHost->resizeRequests().empty(); }, 5.0)) << "no size chosen";
    const v3_view_rect r = mHost->resizeRequests().back();
    EXPECT_EQ(r.right - r.left, kDefaultWidth / 2);
    EXPECT_TRUE(mHost->runUntil([&] { return screen.shownWindowsNamed("Kestrel menu").empty(); }, 5.0));
}

class KestrelSave : public KestrelWindow {
protected:
    // "Save Program" from the option menu by keyboard: four items down from nothing
    // ("Paste Program..." is disabled with an empty clipboard).
    void saveProgram()
    {
        auto keys = kestreltest::asyncShell(kestreltest::kWaitForFocus +
                                            "wf 'Kestrel menu' && xdotool key Down Down Down Down Return");
        click(kOptions.cx(), kOptions.cy());
        kestreltest::XScreen screen;
        // The host's loop keeps running while the dialog is open: this is checked in it.
        ASSERT_TRUE(mHost->runUntil([&] { return !screen.shownWindowsNamed("Save File").empty(); }, 20.0))
            << "no save dialog while the host's loop runs";
    }
    bool dialogsClosed()
    {
        kestreltest::XScreen screen;
        return screen.shownWindowsNamed("Save File").empty() && screen.shownWindowsNamed("Replace File").empty();
    }
    std::string file(const char* name) const { return (mHome.path() / name).string(); }
    // PATH with only what the tests' scripts use: no zenity, no kdialog.
    void withoutDialogPrograms()
    {
        const std::filesystem::path bin = mHome.path() / "bin";
        std::filesystem::create_directories(bin);
        for (const char* tool : {"sh", "xdotool", "seq", "head", "sleep", "touch"}) {
            const std::string found = FindOnPath(tool);
            ASSERT_FALSE(found.empty()) << tool;
            std::filesystem::create_symlink(found, bin / tool);
        }
        mEnv.set("PATH", bin.string());
    }
    kestreltest::EnvGuard mEnv;
};

TEST_F(KestrelSave, SaveProgramWithZenityCreatesTheFileOfTheNameTyped)
{
    if (!kestreltest::haveProgram("zenity")) GTEST_SKIP() << "zenity is needed";
    mEnv.set("NO_AT_BRIDGE", "1");
    attach();
    const std::string target = file("Brand New.fxp");
    // GTK takes no synthetic keys: focus, then keys to the focused window.
    auto answer = kestreltest::asyncShell(kestreltest::kWaitForWindow +
                                          "w=$(ww 'Save File') && xdotool windowfocus --sync $w; "
                                          "sleep 0.5; xdotool key ctrl+a; xdotool type '" +
                                          target + "'; xdotool key Return");
    saveProgram();
    ASSERT_TRUE(mHost->runUntil([&] { return std::filesystem::exists(target); }, 20.0)) << "no " << target;
    EXPECT_GT(std::filesystem::file_size(target), 100u) << "a program file";
    EXPECT_TRUE(mHost->runUntil([&] { return dialogsClosed(); }, 5.0));
}

TEST_F(KestrelSave, WithoutZenityOrKdialogTheOwnSavePanelCreatesTheFile)
{
    withoutDialogPrograms();
    attach();
    const std::string target = file("Own Panel.fxp");
    auto answer =
        kestreltest::asyncShell(kestreltest::kWaitForFocus + "wf 'Save File' && xdotool key ctrl+a && xdotool type '" +
                                target + "' && xdotool key Return");
    saveProgram();
    ASSERT_TRUE(mHost->runUntil([&] { return std::filesystem::exists(target); }, 20.0)) << "no " << target;
    EXPECT_GT(std::filesystem::file_size(target), 100u);
    EXPECT_TRUE(mHost->runUntil([&] { return dialogsClosed(); }, 5.0));
    EXPECT_TRUE(mHost->runUntil([&] { return mHost->focusedWindow() != 0; }, 5.0)) << "the keys went to nobody";
}

TEST_F(KestrelSave, OverwritingAFileAsksFirst)
{
    withoutDialogPrograms();
    attach();
    const std::string target = file("Existing.fxp");
    std::ofstream(target) << "x";
    const std::string done = file("answered");
    for (const char* answer : {"Escape", "Return"}) {
        SCOPED_TRACE(answer);
        // No (Escape) goes back to the panel, which is then cancelled; Yes (Enter) replaces.
        const std::string afterwards =
            std::string(answer) == "Escape" ? "wf 'Save File' && xdotool key Escape && " : "";
        auto script = kestreltest::asyncShell(kestreltest::kWaitForFocus +
                                              "wf 'Save File' && xdotool key ctrl+a && xdotool type '" + target +
                                              "' && xdotool key Return && wf 'Replace File' && xdotool key " + answer +
                                              " && " + afterwards + "touch '" + done + "'");
        std::filesystem::remove(done);
        saveProgram();
        ASSERT_TRUE(mHost->runUntil([&] { return std::filesystem::exists(done) && dialogsClosed(); }, 20.0))
            << "the question was not asked";
        mHost->runFor(0.1);
        if (std::string(answer) == "Escape")
            EXPECT_EQ(std::filesystem::file_size(target), 1u) << "replaced without a yes";
        else
            EXPECT_GT(std::filesystem::file_size(target), 100u) << "not replaced after yes";
    }
}

TEST_F(KestrelSave, WhileThePortalsDialogIsUpTheEditorTakesNoInput)
{
    attach();
    const std::string target = file("Portal.fxp");
    // A drag on the Volume knob while the dialog is up; the editor's loop serves its events
    // meanwhile.
    kestreltest::FakePortal portal("file://" + target, [&] {
        drag(kVolume.cx(), kVolume.cy(), -20);
        std::this_thread::sleep_for(std::chrono::seconds(1));
    });
    ASSERT_TRUE(portal.ok()) << "no session bus with a portal";
    mEnv.set("DBUS_SESSION_BUS_ADDRESS", portal.address());
    auto keys = kestreltest::asyncShell(kestreltest::kWaitForFocus +
                                        "wf 'Kestrel menu' && xdotool key Down Down Down Down Return");
    click(kOptions.cx(), kOptions.cy());
    ASSERT_TRUE(mHost->runUntil([&] { return std::filesystem::exists(target); }, 20.0)) << "no " << target;
    EXPECT_EQ(portal.saveRequests(), 1);
    EXPECT_FALSE(editsOf(Param::Volume, HandlerEdit::Begin)) << "the editor took a drag while a dialog was up";
}

TEST_F(KestrelWindow, TheCornerDraggedOutwardsGrowsTheWindowThroughTheHost)
{
    attach();
    const int x = kDefaultWidth - 5, y = kDefaultHeight - 5;
    ASSERT_TRUE(kestreltest::xdotool({"mousemove", std::to_string(x), std::to_string(y), "mousedown", "1", "mousemove",
                                      std::to_string(x + 50), std::to_string(y + 30), "mousemove",
                                      std::to_string(x + 100), std::to_string(y + 60), "mouseup", "1"}));
    ASSERT_TRUE(mHost->runUntil([&] { return !mHost->resizeRequests().empty(); }, 5.0)) << "no resize request";
    mHost->runFor(0.1);
    const v3_view_rect r = mHost->resizeRequests().back();
    const int w = r.right - r.left, h = r.bottom - r.top;
    EXPECT_GT(w, kDefaultWidth);
    EXPECT_NEAR(w * kDefaultHeight, h * kDefaultWidth, kDefaultWidth) << "the panel keeps its proportions";
    int shownW = 0, shownH = 0;
    ASSERT_TRUE(mHost->windowSize(mHost->childWindow(), shownW, shownH));
    EXPECT_EQ(shownW, w);
    EXPECT_EQ(shownH, h);
}

TEST_F(KestrelWindow, ClosingWithTheMenuOpenTakesTheMenuAlong)
{
    attach();
    auto menuShown = [] { return kestreltest::xdotool({"search", "--onlyvisible", "--name", "^Kestrel menu$"}); };
    click(kOptions.cx(), kOptions.cy());
    ASSERT_TRUE(mHost->runUntil(menuShown, 5.0)) << "the option menu did not open";
    mHost->remove();
    mHost->runFor(0.05);
    EXPECT_FALSE(menuShown()) << "the menu outlived its editor";
    // A new editor opens its own menu and chooses from it.
    attach();
    kestreltest::AsyncXdotool keys({"search", "--sync", "--onlyvisible", "--name", "^Kestrel menu$", "windowfocus",
                                    "--sync", "%1", "key", "Up", "Up", "Up", "Right", "Return"});
    click(kOptions.cx(), kOptions.cy());
    EXPECT_TRUE(mHost->runUntil([&] { return !mHost->resizeRequests().empty(); }, 5.0))
        << "the reopened editor's menu chose nothing";
}

TEST_F(KestrelWindow, ClosedAndOpenedAgainKeepsWorking)
{
    // With the editor closed the host goes on changing parameters and the state: nothing may
    // reach the controls that went with the window, and the reopened panel starts from what
    // the plug-in holds now.
    attach();
    ASSERT_EQ(mPlugin->setParameterNormalized(Param::Volume, 1.0), V3_OK);
    mHost->runFor(0.05);
    for (int i = 0; i < 3; ++i) {
        mHost->remove();
        EXPECT_EQ(mHost->eventHandlers(), 0);
        EXPECT_EQ(mHost->timers(), 0);
        const auto state = mPlugin->getState();
        ASSERT_TRUE(state);
        EXPECT_EQ(mPlugin->setState(*state), V3_OK);
        EXPECT_EQ(mPlugin->setParameterNormalized(Param::Mode, i % 2), V3_OK);
        EXPECT_EQ(mPlugin->setParameterNormalized(Param::Volume, 0.0), V3_OK);
        attach();
    }
    // The knob turns on from the value set while it was closed, not from the one it showed.
    mPlugin->clearHandlerEdits();
    drag(kVolume.cx(), kVolume.cy(), -20);
    ASSERT_TRUE(mHost->runUntil([&] { return editsOf(Param::Volume, HandlerEdit::End); }, 5.0))
        << "the reopened editor does not answer";
    EXPECT_GT(mPlugin->parameterNormalized(Param::Volume), 0.0);
    EXPECT_LT(mPlugin->parameterNormalized(Param::Volume), 0.5);
    mPlugin->clearHandlerEdits();
    click(keyOf(kButtonChord).cx(), keyOf(kButtonChord).cy());
    EXPECT_TRUE(mHost->runUntil([&] { return editsOf(Param::Mode, HandlerEdit::End); }, 5.0));
    EXPECT_EQ(plain(Param::Mode), 1.0);
}
}  // namespace
