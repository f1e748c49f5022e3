/*
 * Runs the version check against an HTTP server on the loopback address and compares its return
 * code, the boxes shown and the addresses opened. A test scripts the server's reply, points the
 * settings at it through loopback(), and passes a RecordingDialogs that gives the user's answer
 * and keeps what it was asked to do. The table covers kinds of replies and answers. The tests
 * after it cover the request itself, a failed connection, a time-out, exceptions from the dialogs,
 * the default settings and the parsing of the number.
 */
#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "http.h"
#include "loopback_server.h"
#include "recording_dialogs.h"

namespace {
using Box = RecordingDialogs::Box;
using Ending = LoopbackServer::Ending;

const char* const kCaption = "Check Online for Update";
const char* const kQuestionCaption = "New Version of Kestrel Detected";
// Serves both as the setting handed to the check and as the address expected in dialogs.opened.
const char* const kDownload = "http://download.quillfern.test/kestrel/";

// Starts from the defaults, so fields not set here keep their normal values. The names under
// quillfern.test matter because the expected texts below quote them, and the limit of 1024 bytes
// lets the table test the cap with small bodies.
WebSettings loopback(const std::string& hostAndPort)
{
    WebSettings settings = defaultWebSettings();
    settings.serviceScheme = "http";
    settings.serviceHost = hostAndPort;
    settings.webDomain = "quillfern.test";
    settings.webSite = "www.quillfern.test";
    settings.downloadUrl = kDownload;
    settings.connectTimeoutMs = 1000;
    settings.totalTimeoutMs = 1000;
    settings.maxReplyBytes = 1024;
    return settings;
}

Box upToDate()
{
    return {"Your version is up to date.", kCaption, kMsgBoxOK};
}
Box contactError()
{
    return {"An error occurred while contacting quillfern.test.", kCaption, kMsgBoxOK};
}
Box invalidCall()
{
    return {"Invalid call to quillfern.test.", kCaption, kMsgBoxOK};
}
// The version goes into the text exactly as given, so a line break at its end is expected in the
// box too. The running version 2.4.3 is written out and belongs with the reply 2403, which the
// table treats as up to date; these have to change together.
Box newVersion(const std::string& version)
{
    return {"A new version of Kestrel is available.\n\n\tYour version: \t2.4.3\n\tNew version: \t" + version +
                "\n\nDo you want to go to www.quillfern.test to get the new version?",
            kQuestionCaption, kMsgBoxYesNo};
}

struct Case {
    const char* name;
    std::string response;
    Ending ending;
    EMsgBoxResult answer;
    // In the table, 0 means the check completed, whatever the user answered; -1 that no body
    // arrived; -3 that the reply contained markup; -5 that a body arrived but the transfer then
    // failed. The tests further down add -2 for an exception.
    int result;
    // Compared as a whole, so the order and the number of boxes count as well as their text.
    std::vector<Box> shown;
    bool opensDownload;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Case.
// Without it a failure would print the raw bytes of the struct.
void PrintTo(const Case& c, std::ostream* out)
{
    *out << c.name;
}

class Reply : public ::testing::TestWithParam<Case> {};

TEST_P(Reply, ShowsItsMessagesAndReturnsItsResult)
{
    const Case& c = GetParam();
    LoopbackServer server(c.response, c.ending);
    RecordingDialogs dialogs;
    dialogs.answer = c.answer;

    EXPECT_EQ(VersionCheck::run(loopback(server.hostAndPort()), dialogs), c.result);
    EXPECT_EQ(dialogs.shown, c.shown);
    // The vector type is spelled out on both sides because a conditional expression cannot choose
    // between two bare braced lists.
    EXPECT_EQ(dialogs.opened, c.opensDownload ? std::vector<std::string>{kDownload} : std::vector<std::string>{});
}

using S = LoopbackServer;
constexpr EMsgBoxResult kYes = kMsgBoxResultYes;
constexpr EMsgBoxResult kNo = kMsgBoxResultNo;

// A reply splits into first digit, second digit and the rest without its leading zero: 2410
// becomes 2.4.10 and 2500 becomes 2.5.0. No, Cancel and a dismissed box keep the download closed,
// while OK opens it like Yes. With the cap at 1024, 4 + 1020 bytes pass and 4 + 1021 bytes give -5
// after the text was read. In the 1104 bytes of overCapHtml the markup decides before the cap
// does, so -3 comes with a single box.
INSTANTIATE_TEST_SUITE_P(
    VersionService, Reply,
    ::testing::Values(
        Case{"same", S::ok("2403"), Ending::Close, kYes, 0, {upToDate()}, false},
        Case{"sameWithLineBreak", S::ok("2403\n"), Ending::Close, kYes, 0, {upToDate()}, false},
        Case{"older", S::ok("1999"), Ending::Close, kYes, 0, {upToDate()}, false},
        Case{"noDigitsReadAsZero", S::ok("abc"), Ending::Close, kYes, 0, {upToDate()}, false},
        Case{"patch", S::ok("2404"), Ending::Close, kYes, 0, {newVersion("2.4.4")}, true},
        Case{"twoDigitPatch", S::ok("2410"), Ending::Close, kYes, 0, {newVersion("2.4.10")}, true},
        Case{"minor", S::ok("2500"), Ending::Close, kYes, 0, {newVersion("2.5.0")}, true},
        Case{"lineBreakKept", S::ok("3000\n"), Ending::Close, kYes, 0, {newVersion("3.0.0\n")}, true},
        Case{"answeredNo", S::ok("2404"), Ending::Close, kNo, 0, {newVersion("2.4.4")}, false},
        Case{"dismissed", S::ok("2404"), Ending::Close, kMsgBoxNoResult, 0, {newVersion("2.4.4")}, false},
        Case{"cancelled", S::ok("2404"), Ending::Close, kMsgBoxResultCancel, 0, {newVersion("2.4.4")}, false},
        Case{"anyOtherAnswer", S::ok("2404"), Ending::Close, kMsgBoxResultOK, 0, {newVersion("2.4.4")}, true},
        Case{"html", S::ok("<html>"), Ending::Close, kYes, -3, {invalidCall()}, false},
        Case{"errorPage",
             S::ok("2404 <b>Not Found</b>", "404 Not Found"),
             Ending::Close,
             kYes,
             -3,
             {invalidCall()},
             false},
        Case{"empty", S::ok(""), Ending::Close, kYes, -1, {contactError()}, false},
        Case{"statusIgnored", S::ok("2403", "500 Internal Server Error"), Ending::Close, kYes, 0, {upToDate()}, false},
        // What arrived before the failure is read, then the failure is reported.
        Case{"resetMidReply",
             S::truncated("2404", 100),
             Ending::Reset,
             kYes,
             -5,
             {newVersion("2.4.4"), contactError()},
             true},
        Case{"endsEarly", S::truncated("2403", 100), Ending::Close, kYes, -5, {upToDate(), contactError()}, false},
        Case{"resetBeforeBody", S::truncated("", 100), Ending::Reset, kYes, -1, {contactError()}, false},
        Case{"overCap",
             S::ok("2403" + std::string(1021, ' ')),
             Ending::Close,
             kYes,
             -5,
             {upToDate(), contactError()},
             false},
        Case{"atCap", S::ok("2403" + std::string(1020, ' ')), Ending::Close, kYes, 0, {upToDate()}, false},
        Case{"overCapHtml", S::ok("2403" + std::string(1100, '<')), Ending::Close, kYes, -3, {invalidCall()}, false}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

TEST(VersionCheck, AsksTheServiceWithOneGetRequest)
{
    LoopbackServer server(LoopbackServer::ok("2403"));
    RecordingDialogs dialogs;
    VersionCheck::run(loopback(server.hostAndPort()), dialogs);

    const std::vector<std::string> requests = server.requests();
    // Fatal, since the lines below index the first request.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].substr(0, requests[0].find("\r\n")), "GET /music/version/?file=kestrel HTTP/1.1");
    // The line breaks on both sides make this match a whole header line, with the port included.
    EXPECT_NE(requests[0].find("\r\nHost: " + server.hostAndPort() + "\r\n"), std::string::npos);
}

TEST(VersionCheck, NoConnectionIsAnError)
{
    RecordingDialogs dialogs;
    const WebSettings settings = loopback("127.0.0.1:" + std::to_string(LoopbackServer::closedPort()));
    EXPECT_EQ(VersionCheck::run(settings, dialogs), -1);
    EXPECT_EQ(dialogs.shown, std::vector<Box>{contactError()});
    EXPECT_TRUE(dialogs.opened.empty());
}

TEST(VersionCheck, ASilentServiceReleasesTheCallerAtTheTimeOut)
{
    LoopbackServer server("", Ending::NeverAnswer);
    RecordingDialogs dialogs;
    WebSettings settings = loopback(server.hostAndPort());
    // Replaces the 1000 ms from loopback(), so the bound of 2500 ms below leaves a slow machine
    // five times the time-out.
    settings.totalTimeoutMs = 500;

    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(VersionCheck::run(settings, dialogs), -1);
    const auto waited = std::chrono::steady_clock::now() - start;
    // Well before the server would give up on its own.
    EXPECT_LT(waited, std::chrono::milliseconds(2500));
    EXPECT_EQ(dialogs.shown, std::vector<Box>{contactError()});
}

TEST(VersionCheck, AFailureDuringTheCheckIsReportedAndCaught)
{
    LoopbackServer server(LoopbackServer::ok("2404"));
    RecordingDialogs dialogs;
    dialogs.throwOnFirstBox = true;
    EXPECT_EQ(VersionCheck::run(loopback(server.hostAndPort()), dialogs), -2);
    // The question is recorded although it threw, and the error box follows it. As no answer came
    // back, nothing may be opened.
    EXPECT_EQ(dialogs.shown, (std::vector<Box>{newVersion("2.4.4"), contactError()}));
    EXPECT_TRUE(dialogs.opened.empty());
}

TEST(VersionCheck, AFailingErrorMessageDoesNotEscape)
{
    // Here every box throws, including the one that would report the error, and run() must still
    // return -2 instead of letting the exception out.
    struct Broken : RecordingDialogs {
        EMsgBoxResult DoShowMessageBox(const char*, const char*, EMsgBoxType) override { throw std::bad_alloc(); }
    } dialogs;
    LoopbackServer server(LoopbackServer::ok("2403"));
    EXPECT_EQ(VersionCheck::run(loopback(server.hostAndPort()), dialogs), -2);
}

TEST(VersionCheck, TheMakersAddressesDefaultToHttpsAndCanBeReplaced)
{
    const WebSettings defaults = defaultWebSettings();
    EXPECT_EQ(VersionCheck::requestAddress(defaults),
              "https://" + defaults.serviceHost + "/music/version/?file=kestrel");
    // Searching backwards from position 0 can match only at the start, which makes rfind a prefix
    // test.
    for (const std::string* address : {&defaults.webSiteUrl, &defaults.downloadUrl})
        EXPECT_EQ(address->rfind("https://", 0), 0u) << *address;
    EXPECT_FALSE(defaults.webDomain.empty());
    EXPECT_FALSE(defaults.webSite.empty());
    EXPECT_EQ(defaults.connectTimeoutMs, 5000);
    EXPECT_EQ(defaults.totalTimeoutMs, 15000);
    EXPECT_EQ(defaults.maxReplyBytes, 64u * 1024u);

    EXPECT_EQ(webSettings().serviceHost, defaults.serviceHost);
    setWebSettings(loopback("127.0.0.1:9"));
    EXPECT_EQ(webSettings().serviceHost, "127.0.0.1:9");
    // The settings outlive this test, so the defaults are put back for tests that run later. The
    // checks above are non-fatal, so this line is reached even when one fails.
    setWebSettings(defaults);
}

// Leading white space and a sign are accepted, reading stops at the first other byte, and values
// out of range stop at the limits of int. The literal with the NUL is split because "\005" would
// be read as one octal escape; its length of 4 keeps 2, 4, NUL and 0, which gives 24.
TEST(VersionCheck, ReplyNumberReadsTheLeadingInteger)
{
    struct Row {
        std::string body;
        int number;
    } rows[] = {
        {"2403", 2403},
        {" \t\n2404", 2404},
        {"+2410x", 2410},
        {"-2500", -2500},
        {"abc", 0},
        {"", 0},
        {std::string("24\0"
                     "05",
                     4),
         24},
        {"99999999999999", 2147483647},
        {"-99999999999999", -2147483647 - 1},
    };
    for (const Row& row : rows) EXPECT_EQ(VersionCheck::replyNumber(row.body), row.number) << row.body;
    // The view covers two bytes of a longer literal, so code that read on to the terminator would
    // return 2404.
    EXPECT_EQ(VersionCheck::replyNumber(std::string_view("2404", 2)), 24) << "only the bytes given";
}
}  // namespace
