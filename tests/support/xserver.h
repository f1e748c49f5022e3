#pragma once
// An X server of the test's own (Xvfb on a free display number that it picks itself) and
// xdotool to drive it. Both are stopped and restored when the object goes.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "scratch.h"

extern char** environ;

namespace kestreltest {
class XServer {
public:
    XServer()
    {
        int fds[2];
        if (pipe(fds) != 0) return;
        const std::string fd = std::to_string(fds[1]);
        std::vector<std::string> args = {"Xvfb",         "-displayfd", fd,    "-screen", "0",
                                         "1280x1024x24", "-nolisten",  "tcp", "-noreset"};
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
        if (number.empty()) return;
        mDisplay = ":" + number;
        mEnv.set("DISPLAY", mDisplay);
    }
    ~XServer()
    {
        if (mPid > 0) {
            kill(mPid, SIGTERM);
            int status = 0;
            waitpid(mPid, &status, 0);
        }
    }
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    bool ok() const { return !mDisplay.empty(); }
    const std::string& display() const { return mDisplay; }

private:
    pid_t mPid = 0;
    std::string mDisplay;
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

// A command started without waiting for it, for answers to modal dialogs (the test's thread
// runs the dialog's loop meanwhile). Stopped if still running at the end.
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

private:
    pid_t mPid = 0;
};

// xdotool with the arguments, started without waiting for it.
class AsyncXdotool : public AsyncCommand {
public:
    explicit AsyncXdotool(std::vector<std::string> args) : AsyncCommand(withXdotool(std::move(args))) {}

private:
    static std::vector<std::string> withXdotool(std::vector<std::string> args)
    {
        args.insert(args.begin(), "xdotool");
        return args;
    }
};

// A shell function for those scripts: wf NAME waits until the shown window of that name has
// the keyboard focus (our windows take it themselves). Keys sent afterwards without naming a
// window go to it as real ones; keys sent to a window of xdotool's window stack are synthetic
// (GTK ignores those), and when the window closes on a press, the release fails with it and the
// key stays down for the keys that follow.
inline const std::string kWaitForFocus =
    "wf() { for i in $(seq 600); do w=$(xdotool search --onlyvisible --name \"^$1\\$\" | head -n 1); "
    "[ -n \"$w\" ] && [ \"$(xdotool getwindowfocus)\" = \"$w\" ] && return 0; sleep 0.05; done; return 1; }; ";

// A shell script started without waiting for it (loops of xdotool calls that wait for a state).
inline std::unique_ptr<AsyncCommand> asyncShell(const std::string& script)
{
    return std::make_unique<AsyncCommand>(std::vector<std::string>{"sh", "-c", script});
}

inline bool haveProgram(const char* name)
{
    const std::string cmd = std::string("command -v ") + name + " >/dev/null 2>&1";
    return std::system(cmd.c_str()) == 0;
}

// The program's path on PATH; empty when there is none.
inline std::string programPath(const char* name)
{
    std::string path;
    const std::string cmd = std::string("command -v ") + name + " 2>/dev/null";
    if (FILE* out = popen(cmd.c_str(), "r")) {
        char line[4096];
        if (fgets(line, sizeof line, out)) path = line;
        pclose(out);
    }
    while (!path.empty() && (path.back() == '\n' || path.back() == '\r')) path.pop_back();
    return path;
}
}  // namespace kestreltest
