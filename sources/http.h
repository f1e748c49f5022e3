#pragma once
// The online version check: the maker's web addresses, the reading of the version service's
// reply, and the whole check with its messages.

#include <cstddef>
#include <string>
#include <string_view>

#include "kestrelversion.h"

class IDialogs;

// The maker's web addresses and the bounds of the check. The build gives the defaults; a
// process may replace them (the tests point the service at a loopback server).
struct WebSettings {
    std::string serviceScheme;  // "https"; "http" only for a loopback test service
    std::string serviceHost;    // host (and optional ":port") of the version service
    std::string webDomain;      // named in the check's notices and the option menu's item
    std::string webSite;        // the web-site address named in the new-version question
    std::string webSiteUrl;     // opened by the option menu
    std::string downloadUrl;    // opened after a newer version is found
    // The check blocks the main thread, so the request is bounded.
    long connectTimeoutMs = 5000;
    long totalTimeoutMs = 15000;
    std::size_t maxReplyBytes = 64 * 1024;
};

// The build's defaults.
WebSettings defaultWebSettings();
// The settings in force for this process: the defaults until replaced.
WebSettings webSettings();
void setWebSettings(const WebSettings& settings);

namespace VersionCheck {

enum Result : int {
    kDone = 0,
    kEmptyReply = -1,
    kFailure = -2,
    kNotAVersion = -3,
    kReadError = -5,
};

constexpr const char* kOwnVersion = kKestrelVersion;
constexpr const char* kProduct = "Kestrel";
constexpr int kNewerFrom = kKestrelVersionNumber + 1;
constexpr const char* kCaption = "Check Online for Update";

std::string requestAddress(const WebSettings& settings);

// The reply's leading decimal integer: leading blanks and a sign allowed, 0 without digits,
// held at the int range rather than overflowing.
int replyNumber(std::string_view body);

// The version text of a reply of at least four characters: "2404" gives "2.4.4", "2410"
// gives "2.4.10"; the rest is taken to the body's end as received.
std::string newVersionText(std::string_view body);

// Asks the service, tells the outcome through the dialogs and, after a Yes (any answer but
// No) to a newer version, opens the download page. Blocks for at most the settings' time-out
// plus the time the user takes to answer. Never throws.
int run(const WebSettings& settings, IDialogs& dialogs);

}  // namespace VersionCheck
