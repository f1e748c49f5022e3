// The file dialogs: libsofd's X11 dialog answered from the keyboard, and the portal's file
// addresses turned into paths.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <fstream>

#include "FileDialog.h"
#include "xserver.h"

namespace {
TEST(FileDialog, PortalAddressesBecomeLocalPaths)
{
    struct Case {
        const char* uri;
        const char* path;
    };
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
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    ASSERT_EQ(posix_spawnp(&pid, "xdotool", nullptr, nullptr, argv.data(), environ), 0);

    FileDialogRequest request;
    request.extensions = "fxp";
    request.folder = dir.path().string();
    request.title = "Open a bank";
    int pumps = 0;
    const std::string chosen = RunSofdFileDialog(request, [&] {
        // A dialog nobody answered after about ten seconds is dismissed, so the test ends.
        if (++pumps % 500 == 0) kestreltest::xdotool({"key", "Escape"});
    });
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_EQ(chosen, dir.file("beta.fxp"));
    EXPECT_GT(pumps, 0) << "the editor kept being served while the dialog was open";
}
}  // namespace
