#pragma once
// An X server of the test's own (Xvfb on a free display number that it picks itself) and
// xdotool to drive it.

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "scratch.h"
#include "xvfb.h"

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

using kestreltools::AsyncCommand;
using kestreltools::AsyncXdotool;
using kestreltools::xdotool;

// A shell function for those scripts: wf NAME waits until the shown window of that name has
// the keyboard focus (our windows take it themselves). Keys sent afterwards without naming a
// window go to it as real ones; keys sent to a window of xdotool's window stack are synthetic
// (GTK ignores those), and when the window closes on a press, the release fails with it and the
// key stays down for the keys that follow.
inline const std::string kWaitForFocus =
    "wf() { for i in $(seq 600); do w=$(xdotool search --onlyvisible --name \"^$1\\$\" | head -n 1); "
    "[ -n \"$w\" ] && [ \"$(xdotool getwindowfocus)\" = \"$w\" ] && return 0; sleep 0.05; done; return 1; }; ";

// And ww NAME prints a shown window of that name once there is one. Both look again where a
// look fails: xdotool's search ends on the X error of a window that goes while it looks.
inline const std::string kWaitForWindow =
    "ww() { for i in $(seq 600); do w=$(xdotool search --onlyvisible --name \"^$1\\$\" 2>/dev/null | head -n 1); "
    "[ -n \"$w\" ] && { echo \"$w\"; return 0; }; sleep 0.05; done; return 1; }; ";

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
}  // namespace kestreltest
