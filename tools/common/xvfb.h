#pragma once
// An X server of the caller's own (Xvfb on a free display number that it picks itself,
// stopped when the object goes) and xdotool to drive it. For tests and benchmarks that open
// editor windows.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

extern char** environ;

namespace kestreltools {
class Xvfb {
public:
    // screen: WIDTHxHEIGHTxDEPTH.
    explicit Xvfb(const char* screen = "1280x1024x24")
    {
        int fds[2];
        if (pipe(fds) != 0) return;
        const std::string fd = std::to_string(fds[1]);
        std::vector<std::string> args = {"Xvfb", "-displayfd", fd,    "-screen", "0",
                                         screen, "-nolisten",  "tcp", "-noreset"};
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        const int rc = posix_spawnp(&mPid, "Xvfb", &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        if (rc != 0) {
            mPid = 0;
            close(fds[0]);
            return;
        }
        // Xvfb writes the display number once it accepts connections.
        std::string number;
        char c = 0;
        while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        close(fds[0]);
        if (!number.empty()) mDisplay = ":" + number;
    }
    ~Xvfb()
    {
        if (mPid <= 0) return;
        kill(mPid, SIGTERM);
        int status = 0;
        waitpid(mPid, &status, 0);
    }
    Xvfb(const Xvfb&) = delete;
    Xvfb& operator=(const Xvfb&) = delete;

    bool ok() const { return !mDisplay.empty(); }
    // ":N", for DISPLAY.
    const std::string& display() const { return mDisplay; }

private:
    pid_t mPid = 0;
    std::string mDisplay;
};

// The command line of xdotool with the arguments.
inline std::vector<std::string> xdotoolCommand(std::vector<std::string> args)
{
    args.insert(args.begin(), "xdotool");
    return args;
}

// Runs xdotool with the arguments and waits for it; true when it succeeded.
inline bool xdotool(std::vector<std::string> args)
{
    args = xdotoolCommand(std::move(args));
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, "xdotool", nullptr, nullptr, argv.data(), environ) != 0) return false;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A program (found on PATH) started without waiting for it, while the caller's thread runs a
// loop (a modal dialog's, the host's). Stopped if still running at the end.
class AsyncCommand {
public:
    explicit AsyncCommand(std::vector<std::string> args)
    {
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawnp(&mPid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) mPid = 0;
    }
    ~AsyncCommand()
    {
        if (mPid <= 0) return;
        int status = 0;
        if (waitpid(mPid, &status, WNOHANG) == 0) {
            kill(mPid, SIGTERM);
            waitpid(mPid, &status, 0);
        }
    }
    AsyncCommand(const AsyncCommand&) = delete;
    AsyncCommand& operator=(const AsyncCommand&) = delete;

    bool started() const { return mPid > 0; }

private:
    pid_t mPid = 0;
};

// xdotool with the arguments, started so.
class AsyncXdotool : public AsyncCommand {
public:
    explicit AsyncXdotool(std::vector<std::string> args) : AsyncCommand(xdotoolCommand(std::move(args))) {}
};
}  // namespace kestreltools
