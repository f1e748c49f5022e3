// The editor in a host's window under an X server of the test's own: the probe's editor
// attached through the VST 3 view, driven by pointer and keys from xdotool, with the run loop
// and plug frame of the test host.
#include <dirent.h>
#include <dlfcn.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "editor_host_fixture.h"
#include "probe.h"
#include "probe_editor.h"
#include "xscreen.h"
#include "xserver.h"

namespace {
using kestreltest::AsyncXdotool;
using vst3host::EditorHost;
using vst3host::HandlerEdit;

// The GL driver is loaded with each window's X connection and unloaded with it; kept
// resident, what it allocates once per load stays reachable (and named in sanitizer reports).
[[maybe_unused]] const bool kDriverResident = [] {
    for (const char* lib : {"libGLX_mesa.so.0", "/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so"})
        dlopen(lib, RTLD_NOW | RTLD_NODELETE | RTLD_GLOBAL);
    return true;
}();

const vst3host::Module& probeModule()
{
    static const auto module = kestreltest::loadOrAbort(KESTREL_PROBE_BUNDLE);
    return *module;
}

int openDescriptors()
{
    int n = 0;
    if (DIR* d = opendir("/proc/self/fd")) {
        while (readdir(d)) ++n;
        closedir(d);
    }
    return n;
}

class EditorWindow : public kestreltest::EditorHostTest {
protected:
    EditorWindow() : EditorHostTest(probeModule) {}

    // The last edits of the parameter form one gesture: begin, one or more performs, end.
    void expectOneGesture(uint32_t id) const
    {
        std::vector<HandlerEdit> mine;
        for (const HandlerEdit& h : mPlugin->handlerEdits())
            if (h.id == id) mine.push_back(h);
        auto begin =
            std::find_if(mine.rbegin(), mine.rend(), [](const HandlerEdit& h) { return h.kind == HandlerEdit::Begin; });
        ASSERT_NE(begin, mine.rend());
        const std::vector<HandlerEdit> last(begin.base() - 1, mine.end());
        ASSERT_GE(last.size(), 3u);
        EXPECT_EQ(last.back().kind, HandlerEdit::End);
        for (size_t i = 1; i + 1 < last.size(); ++i) EXPECT_EQ(last[i].kind, HandlerEdit::Perform) << i;
    }
};

TEST_F(EditorWindow, AttachesInTheHostsWindowOnTheHostsRunLoop)
{
    attach();
    int w = 0, h = 0;
    mHost->parentSize(w, h);
    EXPECT_EQ(w, probe::kEditorWidth);
    EXPECT_EQ(h, probe::kEditorHeight);
    ASSERT_TRUE(mHost->windowSize(mHost->childWindow(), w, h));
    EXPECT_EQ(w, probe::kEditorWidth);
    EXPECT_EQ(h, probe::kEditorHeight);
    EXPECT_EQ(mHost->eventHandlers(), 1);
    EXPECT_EQ(mHost->timers(), 1);
    EXPECT_GE(mHost->timerInterval(), 16u);
    EXPECT_LE(mHost->timerInterval(), 20u);
    v3_plugin_view** view = mHost->view();
    EXPECT_EQ(v3_cpp_obj(view)->can_resize(view), V3_FALSE);
    v3_view_rect asked{0, 0, 999, 999};
    EXPECT_EQ(v3_cpp_obj(view)->check_size_constraint(view, &asked), V3_OK);
    EXPECT_EQ(asked.right - asked.left, probe::kEditorWidth) << "the editor alone chooses its size";
    EXPECT_NE(v3_cpp_obj(view)->is_platform_type_supported(view, "HWND"), V3_TRUE);

    mHost->remove();
    EXPECT_EQ(mHost->eventHandlers(), 0);
    EXPECT_EQ(mHost->timers(), 0);
    EXPECT_EQ(mHost->childWindow(), 0u);
}

TEST_F(EditorWindow, ADragOnTheKnobMovesTheParameterInOneGesture)
{
    attach();
    const int x = probe::kKnobX + probe::kKnobW / 2, y = probe::kKnobY + probe::kKnobH / 2;
    ASSERT_TRUE(kestreltest::xdotool({"mousemove", std::to_string(x), std::to_string(y), "mousedown", "1", "mousemove",
                                      std::to_string(x), std::to_string(y - 20), "mousemove", std::to_string(x),
                                      std::to_string(y - 40), "mouseup", "1"}));
    ASSERT_TRUE(mHost->runUntil([&] { return editsOf(probe::kGain, HandlerEdit::End); }, 5.0));
    expectOneGesture(probe::kGain);
    EXPECT_GT(mPlugin->parameterNormalized(probe::kGain), 0.5);
    EXPECT_GT(mPlugin->handlerEdits()[mPlugin->handlerEdits().size() - 2].value, 0.5);
}

TEST_F(EditorWindow, ResizesThroughThePlugFrame)
{
    attach();
    click(probe::kGrowX + 10, probe::kGrowY + 10);
    ASSERT_TRUE(mHost->runUntil([&] { return !mHost->resizeRequests().empty(); }, 5.0));
    const v3_view_rect r = mHost->resizeRequests().back();
    EXPECT_EQ(r.right - r.left, probe::kEditorWidth * 3 / 2);
    EXPECT_EQ(r.bottom - r.top, probe::kEditorHeight * 3 / 2);
    mHost->runFor(0.05);
    int w = 0, h = 0;
    mHost->parentSize(w, h);
    EXPECT_EQ(w, probe::kEditorWidth * 3 / 2);
    ASSERT_TRUE(mHost->windowSize(mHost->childWindow(), w, h));
    EXPECT_EQ(w, probe::kEditorWidth * 3 / 2);
    EXPECT_EQ(h, probe::kEditorHeight * 3 / 2);
    v3_view_rect now{};
    v3_cpp_obj(mHost->view())->get_size(mHost->view(), &now);
    EXPECT_EQ(now.right - now.left, probe::kEditorWidth * 3 / 2);
}

TEST_F(EditorWindow, RemovedAndAttachedAgainTenTimesLeavesNothingBehind)
{
    attach();
    mHost->remove();
    const int descriptors = openDescriptors();
    for (int i = 0; i < 10; ++i) {
        attach();
        mHost->remove();
        EXPECT_EQ(mHost->eventHandlers(), 0);
        EXPECT_EQ(mHost->timers(), 0);
    }
    EXPECT_EQ(openDescriptors(), descriptors);
    // And the editor still works afterwards.
    attach();
    const int x = probe::kKnobX + probe::kKnobW / 2, y = probe::kKnobY + probe::kKnobH / 2;
    ASSERT_TRUE(kestreltest::xdotool({"mousemove", std::to_string(x), std::to_string(y), "mousedown", "1", "mousemove",
                                      std::to_string(x), std::to_string(y - 30), "mouseup", "1"}));
    EXPECT_TRUE(mHost->runUntil([&] { return editsOf(probe::kGain, HandlerEdit::End); }, 5.0));
}

TEST_F(EditorWindow, APopupMenuIsChosenByKeyboard)
{
    attach();
    // The menu opens at the pointer in a window of its own. Up goes to the last item whether
    // nothing or the first item was highlighted; Enter chooses it.
    AsyncXdotool keys(
        {"search", "--sync", "--name", "^KestrelProbe menu$", "windowfocus", "--sync", "%1", "key", "Up", "Return"});
    click(probe::kMenuX + 10, probe::kMenuY + 10);
    ASSERT_TRUE(mHost->runUntil([&] { return plain(probe::kMode) == 2.0; }, 5.0)) << "High was not chosen";
    mHost->runFor(0.05);
    expectOneGesture(probe::kMode);
}

TEST_F(EditorWindow, AMessageBoxIsAnsweredInAWindowOfItsOwn)
{
    attach();
    AsyncXdotool answer({"search", "--sync", "--name", "^Probe$", "windowfocus", "--sync", "%1", "key", "Return"});
    click(probe::kAskX + 10, probe::kAskY + 10);
    ASSERT_TRUE(mHost->runUntil([&] { return editsOf(probe::kSwitch, HandlerEdit::End); }, 5.0));
    EXPECT_DOUBLE_EQ(mPlugin->parameterNormalized(probe::kSwitch), 1.0) << "Enter answers Yes";
    // And Escape answers No.
    AsyncXdotool refuse({"search", "--sync", "--name", "^Probe$", "windowfocus", "--sync", "%1", "key", "Escape"});
    mPlugin->clearHandlerEdits();
    click(probe::kAskX + 10, probe::kAskY + 10);
    ASSERT_TRUE(mHost->runUntil([&] { return editsOf(probe::kSwitch, HandlerEdit::End); }, 5.0));
    EXPECT_DOUBLE_EQ(mPlugin->parameterNormalized(probe::kSwitch), 0.0);
}

TEST_F(EditorWindow, ATextEntryTakesTheKeyboardAndSetsTheParameter)
{
    attach();
    click(probe::kEntryX + 10, probe::kEntryY + 10);
    const unsigned long child = mHost->childWindow();
    ASSERT_TRUE(mHost->runUntil([&] { return mHost->focusedWindow() == child; }, 5.0))
        << "the text entry did not take the keyboard focus";
    ASSERT_TRUE(kestreltest::xdotool({"key", "BackSpace", "BackSpace", "BackSpace", "type", "7"}));
    ASSERT_TRUE(kestreltest::xdotool({"key", "Return"}));
    ASSERT_TRUE(mHost->runUntil([&] { return plain(probe::kSteps) == 7.0; }, 5.0)) << plain(probe::kSteps);
    EXPECT_TRUE(mHost->runUntil([&] { return mHost->focusedWindow() != child; }, 5.0))
        << "the keyboard went back to the host";
}

TEST_F(EditorWindow, TheTextEntryCutsAndPastesThroughTheXClipboard)
{
    attach();
    click(probe::kEntryX + 10, probe::kEntryY + 10);
    const unsigned long child = mHost->childWindow();
    ASSERT_TRUE(mHost->runUntil([&] { return mHost->focusedWindow() == child; }, 5.0));
    // "3" opens selected: "1" replaces it, Ctrl+A and Ctrl+X cut it, "0" is typed and the cut
    // "1" pasted before it.
    ASSERT_TRUE(kestreltest::xdotool({"type", "1"}));
    ASSERT_TRUE(kestreltest::xdotool({"key", "ctrl+a", "ctrl+x"}));
    ASSERT_TRUE(mHost->runUntil([&] { return mHost->clipboardOwner() == child; }, 5.0))
        << "the editor did not take the clipboard";
    ASSERT_TRUE(kestreltest::xdotool({"type", "0"}));
    ASSERT_TRUE(kestreltest::xdotool({"key", "Home", "ctrl+v"}));
    // The pasted text comes back through the X server.
    mHost->runFor(1.0);
    ASSERT_TRUE(kestreltest::xdotool({"key", "Return"}));
    EXPECT_TRUE(mHost->runUntil([&] { return plain(probe::kSteps) == 10.0; }, 5.0)) << plain(probe::kSteps);
}
}  // namespace

namespace {
TEST_F(EditorWindow, TheKeyboardGoesBackToTheHostAfterAMenuAMessageBoxAndAFileDialog)
{
    kestreltest::EnvGuard env;
    env.set("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/kestrel-test-bus");
    attach();
    const unsigned long host = mHost->parentWindow();
    ASSERT_TRUE(kestreltest::xdotool({"windowfocus", "--sync", std::to_string(host)}));
    auto hostHasTheKeys = [&] { return mHost->focusedWindow() == host; };

    {
        SCOPED_TRACE("menu");
        // The menu takes the keys itself: Up and Enter choose "High".
        auto keys =
            kestreltest::asyncShell(kestreltest::kWaitForFocus + "wf 'KestrelProbe menu' && xdotool key Up Return");
        click(probe::kMenuX + 10, probe::kMenuY + 10);
        ASSERT_TRUE(mHost->runUntil([&] { return plain(probe::kMode) == 2.0; }, 10.0)) << "High was not chosen";
        EXPECT_TRUE(mHost->runUntil(hostHasTheKeys, 5.0)) << "focus is on " << mHost->focusedWindow();
    }
    {
        SCOPED_TRACE("message box");
        auto answer = kestreltest::asyncShell(kestreltest::kWaitForFocus + "wf Probe && xdotool key Return");
        click(probe::kAskX + 10, probe::kAskY + 10);
        ASSERT_TRUE(mHost->runUntil([&] { return editsOf(probe::kSwitch, HandlerEdit::End); }, 10.0));
        EXPECT_TRUE(mHost->runUntil(hostHasTheKeys, 5.0)) << "focus is on " << mHost->focusedWindow();
    }
    {
        SCOPED_TRACE("file dialog");
        // Escape, once the dialog has the keys, closes it without a choice. The dialog is
        // modal: the test learns only afterwards, from the file the script leaves, that it was.
        const std::string pressed = mHome.path().string() + "/escape-pressed";
        auto escape = kestreltest::asyncShell(kestreltest::kWaitForFocus +
                                              "wf 'Open File' && xdotool key Escape && touch '" + pressed + "'");
        mPlugin->clearHandlerEdits();
        click(probe::kFileX + 10, probe::kFileY + 10);
        kestreltest::XScreen screen;
        EXPECT_TRUE(mHost->runUntil([&] { return std::filesystem::exists(pressed); }, 20.0))
            << "the file dialog never had the keys";
        EXPECT_TRUE(mHost->runUntil([&] { return screen.shownWindowsNamed("Open File").empty(); }, 5.0))
            << "Escape did not close the file dialog";
        EXPECT_TRUE(mHost->runUntil(hostHasTheKeys, 5.0)) << "focus is on " << mHost->focusedWindow();
        EXPECT_FALSE(editsOf(probe::kSteps, HandlerEdit::Perform)) << "a file was chosen";
    }
}

TEST_F(EditorWindow, TheFileDialogFallsBackToLibsofdWithoutAPortal)
{
    kestreltest::EnvGuard env;
    env.set("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/kestrel-test-bus");
    attach();
    // No desktop portal on the test's bus: libsofd's dialog opens, in the home folder when
    // the editor names no start folder, showing only the extension asked for.
    const std::string home = std::getenv("HOME");
    for (const char* name : {"alpha.fxp", "beta.fxp", "bravo.txt"}) std::ofstream(home + "/" + name) << "x";
    AsyncXdotool answer(
        {"search", "--sync", "--name", "^Open File$", "windowfocus", "--sync", "%1", "key", "b", "Return"});
    click(probe::kFileX + 10, probe::kFileY + 10);
    // The probe stores the chosen name's length: "beta.fxp" has 8 characters.
    EXPECT_TRUE(mHost->runUntil([&] { return plain(probe::kSteps) == 8.0; }, 5.0)) << plain(probe::kSteps);
}
}  // namespace

namespace {
class ProbeFrames : public kestreltest::EditorFramesTest {
protected:
    ProbeFrames() : EditorFramesTest(probeModule) {}
};

TEST_F(ProbeFrames, AMessageBoxOverTheHiddenEditorLeavesItUndrawnTillItShows)
{
    ASSERT_NO_FATAL_FAILURE(hideAtRest());
    // A change that waits for the window to show again, then a message box asked for while it
    // is hidden (a click sent to the window itself) and answered after a while.
    ASSERT_EQ(mPlugin->setParameterNormalized(probe::kGain, 0.9), V3_OK);
    const long before = frames();
    auto answer = kestreltest::asyncShell(kestreltest::kWaitForFocus + "wf Probe && sleep 1.5 && xdotool key Return");
    const std::string child = std::to_string(mHost->childWindow());
    ASSERT_TRUE(kestreltest::xdotool({"mousemove", std::to_string(probe::kAskX + 10), std::to_string(probe::kAskY + 10),
                                      "click", "--window", child, "1"}));
    ASSERT_TRUE(mHost->runUntil([&] { return editsOf(probe::kSwitch, HandlerEdit::End); }, 20.0))
        << "the message box was not answered";
    EXPECT_EQ(frames() - before, 0) << "frames while the host's window was hidden";
    mHost->showParent();
    EXPECT_EQ(framesAfterChange(), 1);
}
}  // namespace
