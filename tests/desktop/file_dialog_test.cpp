// The file dialogs: libsofd's X11 dialog answered from the keyboard, the portal's file
// addresses turned into paths, and the save dialogs of desktop programs.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <fstream>

#include "FileDialog.h"
#include "FileDialogProgram.h"
#include "xserver.h"

namespace {
// Only a file address with an empty host or "localhost" names a local path; another host or
// another scheme gives an empty string, as does an empty address.
TEST(FileDialog, PortalAddressesBecomeLocalPaths)
{
    struct Case {
        const char* uri;
        const char* path;
    };
    // Escapes are decoded once, so "100%25.syx" becomes "100%.syx". A cut-off escape such as the
    // final "%2" is kept as it stands, while an encoded NUL makes the whole address invalid, since
    // it would end the path early in any C call.
    const Case cases[] = {
        {"file:///home/me/Music/a%20b.fxp", "/home/me/Music/a b.fxp"},
        {"file://localhost/tmp/x.fxb", "/tmp/x.fxb"},
        {"file:///tmp/100%25.syx", "/tmp/100%.syx"},
        {"file:///tmp/bad%2", "/tmp/bad%2"},
        {"file:///tmp/nul%00.fxp", ""},
        {"file://otherhost/tmp/x", ""},
        {"https://example.com/x.fxp", ""},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(LocalPathOfFileUri(c.uri), c.path) << c.uri;
}

TEST(FileDialog, WithoutASessionBusThereIsNoPortalAndNoBusIsStarted)
{
    // With the address variable unset, D-Bus clients may still look for a socket in the runtime
    // folder, so that is pointed at a fresh one. Otherwise the result would depend on the session
    // the tests run in.
    kestreltest::ScratchDir runtime("kestrel-runtime");
    kestreltest::EnvGuard env;
    env.unset("DBUS_SESSION_BUS_ADDRESS");
    env.set("XDG_RUNTIME_DIR", runtime.path().string());
    EXPECT_FALSE(PortalAvailable());
    // Starts as true so that the check for false below proves the call itself cleared it.
    bool answered = true;
    FileDialogRequest request;
    request.save = true;
    EXPECT_EQ(RunPortalFileDialog(request, {}, answered), "");
    EXPECT_FALSE(answered);
}

TEST(FileDialog, SofdOpensInTheStartFolderAndTakesTheKeyboardsChoice)
{
    if (!kestreltest::haveProgram("Xvfb") || !kestreltest::haveProgram("xdotool"))
        GTEST_SKIP() << "Xvfb and xdotool are needed";
    kestreltest::XServer x;
    ASSERT_TRUE(x.ok());
    kestreltest::ScratchDir dir("kestrel-sofd");
    for (const char* name : {"alpha.fxp", "beta.fxp", "bravo.txt"}) std::ofstream(dir.file(name)) << "x";

    // Typing a letter selects the next file that starts with it; the filter hides bravo.txt,
    // so "b" lands on beta.fxp, and Enter accepts it.
    std::vector<std::string> args = {"xdotool", "search", "--sync", "--name", "^Open a bank$", "windowfocus",
                                     "--sync",  "%1",     "key",    "b",      "Return"};
    // The pointers lead into the strings of args, so args must not change before the spawn. The
    // closing null marks the end of the list for posix_spawnp.
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    // Started before the dialog, because RunSofdFileDialog returns only once the dialog is closed.
    // The search's --sync makes xdotool wait for a window with this title, so the title in the
    // request must match the pattern.
    ASSERT_EQ(posix_spawnp(&pid, "xdotool", nullptr, nullptr, argv.data(), environ), 0);

    FileDialogRequest request;
    request.extensions = "fxp";
    request.folder = dir.path().string();
    request.title = "Open a bank";
    // Counts the calls of the idle callback. The remainder test sends Escape at 500, 1000 and so
    // on, so a key press that went astray is followed by another.
    int pumps = 0;
    const std::string chosen = RunSofdFileDialog(request, [&] {
        // A dialog nobody answered after about ten seconds is dismissed, so the test ends.
        if (++pumps % 500 == 0) kestreltest::xdotool({"key", "Escape"});
    });
    // Collects the xdotool process so that it doesn't linger as a zombie. Its exit status isn't
    // judged; the chosen path is.
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_EQ(chosen, dir.file("beta.fxp"));
    EXPECT_GT(pumps, 0) << "the editor kept being served while the dialog was open";
}
}  // namespace

namespace {
FileDialogRequest saveRequest(const char* folder, const char* name, const char* extensions)
{
    FileDialogRequest r;
    r.save = true;
    r.folder = folder;
    r.name = name;
    r.extensions = extensions;
    return r;
}

// The program's output and exit, as a child dialog sees them.
std::unique_ptr<ChildDialog> script(const std::string& body)
{
    // The body is a single argument to sh -c, so quotes, semicolons and $$ in it are read by that
    // shell.
    return ChildDialog::Start({"sh", "-c", body});
}

// Up to 40 s: longer than the scripts that answer a dialog look for its window.
ChildDialog::EState waitFor(ChildDialog& child)
{
    for (int i = 0; i < 4000; ++i) {
        const ChildDialog::EState state = child.Poll();
        if (state != ChildDialog::EState::Running) return state;
        usleep(10000);
    }
    // Running after all 4000 polls of 10 ms means time ran out; the caller's comparison then fails
    // instead of the test hanging.
    return ChildDialog::EState::Running;
}
}  // namespace

TEST(FileDialog, SaveDialogsProposeTheNameWithItsExtensionInTheFolder)
{
    kestreltest::EnvGuard env;
    env.set("HOME", "/home/me");
    struct Case {
        FileDialogRequest request;
        const char* path;
    };
    // A name that already ends in one of the listed extensions, in either case, stays as it is;
    // otherwise the first one is added, so "Kestrel" with "syx fxb" becomes "Kestrel.syx". A blank
    // list adds nothing. An empty or relative folder gives way to HOME, and an empty name leaves
    // just the folder with its slash.
    const Case cases[] = {
        {saveRequest("/music/programs", "Trumpet", "fxp"), "/music/programs/Trumpet.fxp"},
        {saveRequest("/music/programs/", "Trumpet.FXP", "fxp"), "/music/programs/Trumpet.FXP"},
        {saveRequest("/music", "Kestrel", "syx fxb"), "/music/Kestrel.syx"},
        {saveRequest("/music", "bank.fxb", "syx fxb"), "/music/bank.fxb"},
        {saveRequest("", "[file name is ignored]", " "), "/home/me/[file name is ignored]"},
        {saveRequest("relative/dir", "x", ""), "/home/me/x"},
        {saveRequest("/music", "", "fxp"), "/music/"},
    };
    for (const Case& c : cases) EXPECT_EQ(ProposedSavePath(c.request), c.path) << c.request.name;
}

TEST(FileDialog, ZenityAndKdialogGetEveryArgumentOnItsOwn)
{
    FileDialogRequest r = saveRequest("/music/my programs", "--help; rm -rf ~", "fxp");
    // Both programs expect the window number in decimal: 0x400007 is 4194304 + 7 = 4194311.
    r.parent = 0x400007;
    EXPECT_EQ(
        SaveDialogArguments(EDialogProgram::Zenity, r),
        (std::vector<std::string>{"zenity", "--file-selection", "--save", "--confirm-overwrite", "--title=Save File",
                                  "--filename=/music/my programs/--help; rm -rf ~.fxp", "--file-filter=*.fxp | *.fxp",
                                  "--file-filter=All files | *", "--attach=4194311"}));
    EXPECT_EQ(SaveDialogArguments(EDialogProgram::Kdialog, r),
              (std::vector<std::string>{"kdialog", "--getsavefilename", "/music/my programs/--help; rm -rf ~.fxp",
                                        "*.fxp", "--title", "Save File", "--attach", "4194311"}));
    r.parent = 0;
    r.extensions = "";
    EXPECT_EQ(SaveDialogArguments(EDialogProgram::Kdialog, r).size(), 5u) << "no filter, no parent";
}

TEST(FileDialog, AChildDialogsOutputAndExitTellItsAnswer)
{
    struct Case {
        const char* body;
        ChildDialog::EState state;
        const char* path;
    };
    // Chosen needs exit code 0 and an absolute path, with or without a final newline. Exit code 1
    // cancels even when a path was printed, and so does success without output. A relative path,
    // another exit code or death by a signal counts as failure.
    const Case cases[] = {
        {"echo '/home/me/New Program.fxp'", ChildDialog::EState::Chosen, "/home/me/New Program.fxp"},
        {"printf /tmp/no-newline.fxb", ChildDialog::EState::Chosen, "/tmp/no-newline.fxb"},
        {"exit 1", ChildDialog::EState::Cancelled, ""},
        {"echo /tmp/x.fxp; exit 1", ChildDialog::EState::Cancelled, ""},
        {"exit 0", ChildDialog::EState::Cancelled, ""},
        {"echo 'relative.fxp'", ChildDialog::EState::Failed, ""},
        {"echo 'cannot open display' ; exit 255", ChildDialog::EState::Failed, ""},
        {"kill -9 $$", ChildDialog::EState::Failed, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        auto child = script(c.body);
        ASSERT_TRUE(child);
        EXPECT_EQ(waitFor(*child), c.state);
        EXPECT_EQ(child->GetPath(), c.path);
    }
    EXPECT_FALSE(ChildDialog::Start({"kestrel-no-such-dialog-program"}));
    EXPECT_EQ(FindOnPath("kestrel-no-such-dialog-program"), "");
    EXPECT_EQ(FindOnPath("sh").empty(), false);

    // One still open when its owner goes is ended.
    pid_t pid = 0;
    {
        auto child = script("sleep 30");
        ASSERT_TRUE(child);
        pid = child->Pid();
        EXPECT_EQ(child->Poll(), ChildDialog::EState::Running);
    }
    // Signal 0 sends nothing and only asks whether the process exists. A zombie still exists, so
    // this holds only if the destructor has both ended the child and waited for it.
    EXPECT_NE(kill(pid, 0), 0) << "the dialog outlived its owner";
}

TEST(FileDialog, ZenitysSaveDialogTakesANewName)
{
    if (!kestreltest::haveProgram("Xvfb") || !kestreltest::haveProgram("xdotool") ||
        !kestreltest::haveProgram("zenity"))
        GTEST_SKIP() << "Xvfb, xdotool and zenity are needed";
    kestreltest::XServer x;
    ASSERT_TRUE(x.ok());
    kestreltest::ScratchDir dir("kestrel-zenity");
    kestreltest::EnvGuard env;
    env.set("NO_AT_BRIDGE", "1");
    FileDialogRequest request = saveRequest(dir.path().c_str(), "Trumpet", "fxp");
    // The script below finds the window by this title, so the two must stay the same.
    request.title = "Save a program";
    auto child = ChildDialog::Start(SaveDialogArguments(EDialogProgram::Zenity, request));
    ASSERT_TRUE(child);
    // The name field has the keys; the name proposed is replaced. (Keys sent to a window from
    // xdotool's window stack are synthetic, and GTK ignores those.)
    auto answer = kestreltest::asyncShell(kestreltest::kWaitForWindow +
                                          "w=$(ww 'Save a program') && xdotool windowfocus --sync $w; sleep 0.5; "
                                          "xdotool key ctrl+a; xdotool type 'Brand New.fxp'; xdotool key Return");
    EXPECT_EQ(waitFor(*child), ChildDialog::EState::Chosen);
    EXPECT_EQ(child->GetPath(), dir.file("Brand New.fxp"));
}
