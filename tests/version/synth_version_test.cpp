/*
 * Runs the synth's version check from start to finish against a loopback server and checks what
 * reaches the user. A test first points the process-wide web settings at its server, optionally
 * installs dialogs, then creates a synth and calls the check. Settings and dialogs are global
 * state, so the fixture puts both back after each test.
 */
#include <string>

#include <gtest/gtest.h>

#include "IPlugDialogs.h"
#include "http.h"
#include "loopback_server.h"
#include "recording_dialogs.h"
#include "scratch.h"
#include "synth.h"

namespace {
TEST(Dialogs, WithNoneInstalledNothingIsShownAndAQuestionAnswersNo)
{
    SetDialogs(nullptr);
    IDialogs& dialogs = GetDialogs();
    EXPECT_EQ(dialogs.ShowMessageBox("Go?", "Question", kMsgBoxYesNo), kMsgBoxResultNo);
    // A plain notice reports no result, unlike a question, which gets a definite no.
    EXPECT_EQ(dialogs.ShowMessageBox("Told.", "Notice", kMsgBoxOK), kMsgBoxNoResult);
    EXPECT_FALSE(dialogs.OpenURL("https://example.invalid/"));
}

// The instance's check goes to the process's settings and through the installed dialogs.
class SynthVersionCheck : public ::testing::Test {
protected:
    ~SynthVersionCheck() override
    {
        SetDialogs(nullptr);
        setWebSettings(defaultWebSettings());
    }

    void pointAt(const LoopbackServer& server)
    {
        // Starting from the defaults leaves the site and download addresses as they are, which the
        // expectations on the text and the opened page rely on.
        WebSettings settings = defaultWebSettings();
        settings.serviceScheme = "http";
        settings.serviceHost = server.hostAndPort();
        settings.totalTimeoutMs = 1000;
        setWebSettings(settings);
    }

    kestreltest::ScratchHome home{"kestrel-version"};
};

TEST_F(SynthVersionCheck, ReportsThroughTheInstalledDialogs)
{
    LoopbackServer server(LoopbackServer::ok("2410"));
    pointAt(server);
    RecordingDialogs dialogs;
    SetDialogs(&dialogs);

    Synth synth(InstanceInfo{}, Config{});
    EXPECT_EQ(synth.checkVersionAgainstWeb(), 0);
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].caption, "New Version of Kestrel Detected");
    // The served digits 2410 are shown as 2.4.10.
    EXPECT_NE(dialogs.shown[0].text.find("\tNew version: \t2.4.10\n"), std::string::npos);
    EXPECT_NE(dialogs.shown[0].text.find("go to " + defaultWebSettings().webSite + " to get"), std::string::npos);
    // The recorder answers yes by default, which is what opens the download page.
    EXPECT_EQ(dialogs.opened, std::vector<std::string>{defaultWebSettings().downloadUrl});
    EXPECT_EQ(server.requests().size(), 1u);
}

TEST_F(SynthVersionCheck, WithoutDialogsTheQuestionAnswersNo)
{
    LoopbackServer server(LoopbackServer::ok("2404"));
    pointAt(server);
    Synth synth(InstanceInfo{}, Config{});
    EXPECT_EQ(synth.checkVersionAgainstWeb(), 0);
    // The request shows that the check did reach the server, so the 0 is not from skipping it.
    EXPECT_EQ(server.requests().size(), 1u);
}
}  // namespace
