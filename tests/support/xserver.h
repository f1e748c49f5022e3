#pragma once
// An X server of the test's own (Xvfb on a free display number that it picks itself) and
// xdotool to drive it.

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "scratch.h"
#include "xvfb.h"

extern char** environ;

namespace kestreltest {
// Xvfb with DISPLAY pointing at it until the object goes.
class XServer {
public:
    XServer()
    {
        if (mServer.ok()) mEnv.set("DISPLAY", mServer.display());
    }
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    bool ok() const { return mServer.ok(); }
    const std::string& display() const { return mServer.display(); }

private:
    kestreltools::Xvfb mServer;
    EnvGuard mEnv;
};

// Runs xdotool with the arguments and waits for it; true when it succeeded.
inline bool xdotool(std::vector<std::string> args)
{
    args.insert(args.begin(), "xdotool");
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, "xdotool", nullptr, nullptr, argv.data(), environ) != 0) return false;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// xdotool started without waiting for it, for answers to modal dialogs (the test's thread
// runs the dialog's loop meanwhile). Stopped if still running at the end.
class AsyncXdotool {
public:
    explicit AsyncXdotool(std::vector<std::string> args)
    {
        args.insert(args.begin(), "xdotool");
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawnp(&mPid, "xdotool", nullptr, nullptr, argv.data(), environ) != 0) mPid = 0;
    }
    ~AsyncXdotool()
    {
        if (mPid <= 0) return;
        int status = 0;
        if (waitpid(mPid, &status, WNOHANG) == 0) {
            kill(mPid, SIGTERM);
            waitpid(mPid, &status, 0);
        }
    }

private:
    pid_t mPid = 0;
};

inline bool haveProgram(const char* name)
{
    const std::string cmd = std::string("command -v ") + name + " >/dev/null 2>&1";
    return std::system(cmd.c_str()) == 0;
}
}  // namespace kestreltest
