/*
 * Keeps the process-wide web settings and carries out the online version check. `run` is the entry
 * point: it lets `check` fetch the reply, judge it and talk to the user, then turns failures into
 * one common notice. The check works on the settings handed to it and takes no lock, so the mutex
 * is not held while the network or a dialog blocks.
 */
#include "http.h"

#include <climits>
#include <mutex>

#include "HttpClient.h"
#include "IPlugDialogs.h"

#ifndef KESTREL_WEB_HOST
#define KESTREL_WEB_HOST "www.quillfern-music.com"
#endif
#ifndef KESTREL_WEB_DOMAIN
#define KESTREL_WEB_DOMAIN "quillfern-music.com"
#endif
#ifndef KESTREL_WEB_SITE
#define KESTREL_WEB_SITE "www.quillfern-music.com"
#endif
#ifndef KESTREL_WEB_SITE_URL
#define KESTREL_WEB_SITE_URL "https://www.quillfern-music.com/"
#endif
#ifndef KESTREL_DOWNLOAD_URL
#define KESTREL_DOWNLOAD_URL "https://www.quillfern-music.com/music/kestrel/"
#endif

namespace {

std::mutex settingsMutex;

// The settings are built on first use, which avoids depending on the order of static
// initialisation. The reference may be used only while `settingsMutex` is held.
WebSettings& current()
{
    static WebSettings settings = defaultWebSettings();
    return settings;
}

}  // namespace

WebSettings defaultWebSettings()
{
    WebSettings settings;
    settings.serviceScheme = "https";
    settings.serviceHost = KESTREL_WEB_HOST;
    settings.webDomain = KESTREL_WEB_DOMAIN;
    settings.webSite = KESTREL_WEB_SITE;
    settings.webSiteUrl = KESTREL_WEB_SITE_URL;
    settings.downloadUrl = KESTREL_DOWNLOAD_URL;
    return settings;
}

// Returns a copy made under the lock, so a later `setWebSettings` does not change what the caller
// holds.
WebSettings webSettings()
{
    std::lock_guard lock(settingsMutex);
    return current();
}

void setWebSettings(const WebSettings& settings)
{
    std::lock_guard lock(settingsMutex);
    current() = settings;
}

namespace VersionCheck {

std::string requestAddress(const WebSettings& settings)
{
    return settings.serviceScheme + "://" + settings.serviceHost + "/music/version/?file=kestrel";
}

int replyNumber(std::string_view body)
{
    std::size_t i = 0;
    auto blank = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    while (i < body.size() && blank(body[i])) ++i;
    bool negative = false;
    if (i < body.size() && (body[i] == '+' || body[i] == '-')) negative = body[i++] == '-';
    long long magnitude = 0;
    for (; i < body.size() && body[i] >= '0' && body[i] <= '9'; ++i) {
        magnitude = magnitude * 10 + (body[i] - '0');
        // Capping at one above INT_MAX lets a negative number reach INT_MIN exactly, and keeps the
        // next multiplication by ten within long long. The positive side loses the extra one at
        // the return.
        if (magnitude > static_cast<long long>(INT_MAX) + 1) magnitude = static_cast<long long>(INT_MAX) + 1;
    }
    const long long value = negative ? -magnitude : magnitude;
    return static_cast<int>(value > INT_MAX ? INT_MAX : value);
}

std::string newVersionText(std::string_view body)
{
    if (body.size() < 3) return std::string(body);
    std::string text{body[0], '.', body[1], '.'};
    // The third digit is dropped when it is a 0 that pads the last part.
    text.append(body.substr(body[2] == '0' ? 3 : 2));
    return text;
}

namespace {

std::string newVersionQuestion(const std::string& version, const WebSettings& settings)
{
    return std::string("A new version of ") + kProduct + " is available.\n\n" + "\tYour version: \t" + kOwnVersion +
           "\n" + "\tNew version: \t" + version + "\n" + "\nDo you want to go to " + settings.webSite +
           " to get the new version?";
}

int check(const WebSettings& settings, IDialogs& dialogs)
{
    const http::Reply reply = http::Get(requestAddress(settings),
                                        {settings.connectTimeoutMs, settings.totalTimeoutMs, settings.maxReplyBytes});
    const std::string& body = reply.body;
    // An empty body is reported ahead of any read error, because there is nothing to judge.
    if (body.empty()) return kEmptyReply;

    // A version reply is a bare number, so a `<` is taken as the sign of a markup page.
    if (body.find('<') != std::string::npos) {
        const std::string notice = "Invalid call to " + settings.webDomain + ".";
        dialogs.ShowMessageBox(notice.c_str(), kCaption, kMsgBoxOK);
        return kNotAVersion;
    }

    if (replyNumber(body) < kNewerFrom) {
        dialogs.ShowMessageBox("Your version is up to date.", kCaption, kMsgBoxOK);
    } else {
        const std::string question = newVersionQuestion(newVersionText(body), settings);
        const std::string caption = std::string("New Version of ") + kProduct + " Detected";
        if (dialogs.ShowMessageBox(question.c_str(), caption.c_str(), kMsgBoxYesNo) != kMsgBoxResultNo)
            dialogs.OpenURL(settings.downloadUrl.c_str());
    }
    // A partly read body has still been judged above; this code makes `run` add its error notice
    // afterwards.
    return reply.readError ? kReadError : kDone;
}

}  // namespace

int run(const WebSettings& settings, IDialogs& dialogs)
{
    int result;
    try {
        result = check(settings, dialogs);
    } catch (...) {
        // Also catches what the dialogs throw, not just the request.
        result = kFailure;
    }
    // `kNotAVersion` is absent here because `check` has already shown its own message.
    if (result == kEmptyReply || result == kReadError || result == kFailure) {
        // An exception escaping here would cross the host's call into the plug-in.
        try {
            const std::string notice = "An error occurred while contacting " + settings.webDomain + ".";
            dialogs.ShowMessageBox(notice.c_str(), kCaption, kMsgBoxOK);
        } catch (...) {
        }
    }
    return result;
}

}  // namespace VersionCheck
