#pragma once
// Test helpers for what must not happen to the test program itself: a body run in a forked
// child (a file-size limit, a mount of its own), and a small tmpfs mounted in the child alone.

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>

namespace kestreltest {

// Exit code of a child that could not set up what the test needs (the test is skipped).
constexpr int kChildCannotSetUp = 77;

// Runs body in a forked child and gives its exit code, or 128 + the signal that ended it.
// The child ends with _exit: nothing of the parent's is destroyed twice.
inline int inChild(const std::function<int()>& body)
{
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0) return -1;
    if (pid == 0) ::_exit(body());
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {}
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

namespace detail {
inline bool writeText(const char* path, const std::string& text)
{
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(fd);
    return ok;
}
}  // namespace detail

// In a forked (single-threaded) child only: mounts a tmpfs of the given size ("64k") on the
// existing folder, in a mount namespace of the child's own (and a user namespace when not
// root), so that nothing outside the child sees it. False when this machine does not allow it.
inline bool mountSmallTmpfs(const std::string& folder, const char* size)
{
    const uid_t uid = ::geteuid();
    const gid_t gid = ::getegid();
    if (uid == 0) {
        if (::unshare(CLONE_NEWNS) != 0) return false;
    } else {
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return false;
        detail::writeText("/proc/self/setgroups", "deny");
        if (!detail::writeText("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
            !detail::writeText("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1"))
            return false;
    }
    if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return false;
    return ::mount("tmpfs", folder.c_str(), "tmpfs", 0, (std::string("size=") + size).c_str()) == 0;
}

}  // namespace kestreltest
