/*
 * Checks that an address is plain http or https and hands it to a spawned xdg-open, whose process
 * id is remembered until a later call finds it ended.
 */
#include "Browser.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cstring>
#include <mutex>
#include <strings.h>
#include <vector>

extern char** environ;

namespace {
// Children started earlier are reaped at the next call, so none lingers as a zombie and
// nothing waits for a browser that stays in the foreground.
std::mutex gChildrenLock;
std::vector<pid_t> gChildren;

void reapChildren()
{
    for (auto it = gChildren.begin(); it != gChildren.end();) {
        int status = 0;
        // Zero means still running; the process id, or -1 when for instance it was already reaped
        // elsewhere, ends the tracking.
        if (waitpid(*it, &status, WNOHANG) != 0)
            it = gChildren.erase(it);
        else
            ++it;
    }
}
}  // namespace

bool IsWebAddress(const char* url)
{
    if (!url) return false;
    size_t rest = 0;
    if (strncasecmp(url, "https://", 8) == 0)
        rest = 8;
    else if (strncasecmp(url, "http://", 7) == 0)
        rest = 7;
    else
        return false;
    if (url[rest] == '\0') return false;
    for (const char* p = url; *p; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c <= 0x20 || c == 0x7F) return false;
    }
    return true;
}

bool OpenWebAddress(const char* url)
{
    if (!IsWebAddress(url)) return false;
    std::lock_guard<std::mutex> lock(gChildrenLock);
    reapChildren();
    std::vector<char> arg(url, url + std::strlen(url) + 1);
    char program[] = "xdg-open";
    char* argv[] = {program, arg.data(), nullptr};
    pid_t pid = 0;
    // posix_spawnp returns an error number, not -1. Success says only that the program was
    // started, not that a page opened.
    if (posix_spawnp(&pid, program, nullptr, nullptr, argv, environ) != 0) return false;
    gChildren.push_back(pid);
    return true;
}
