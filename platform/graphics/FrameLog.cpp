#include "FrameLog.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

FrameLog::FrameLog()
{
    const char* path = std::getenv("KESTREL_FRAME_LOG");
    if (path && *path) mFd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
}

FrameLog::~FrameLog()
{
    if (mFd >= 0) close(mFd);
}

void FrameLog::Count(const char* kind, long painted)
{
    ++mFrames;
    mLastPainted = painted;
    if (mFd < 0) return;
    char line[64];
    const int n = std::snprintf(line, sizeof line, "%s %ld\n", kind, painted);
    // One write per line, appended whole, so that a reader never sees half a frame.
    if (n > 0 && write(mFd, line, static_cast<size_t>(n)) < 0) {
        close(mFd);
        mFd = -1;
    }
}
