#pragma once
// An X server of the test's own (Xvfb on a free display number that it picks itself) and
// xdotool to drive it.

#include <cstdlib>
#include <string>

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

using kestreltools::AsyncXdotool;
using kestreltools::xdotool;

inline bool haveProgram(const char* name)
{
    const std::string cmd = std::string("command -v ") + name + " >/dev/null 2>&1";
    return std::system(cmd.c_str()) == 0;
}
}  // namespace kestreltest
