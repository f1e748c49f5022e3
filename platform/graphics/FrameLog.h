#pragma once
// The frames an editor draws, counted for tests and benchmarks. With the environment variable
// KESTREL_FRAME_LOG naming a file, every frame also appends one line to it, so that a tool can
// watch an editor inside another program (a host) from outside.

#include <cstdint>

class FrameLog {
public:
    FrameLog();
    ~FrameLog();
    FrameLog(const FrameLog&) = delete;
    FrameLog& operator=(const FrameLog&) = delete;

    // One frame of its kind ("full": every pixel painted again, "part": some, "copy": none,
    // the kept picture shown again) with the number of pixels painted.
    void Count(const char* kind, long painted);
    uint64_t Frames() const { return mFrames; }
    long LastPainted() const { return mLastPainted; }

private:
    uint64_t mFrames = 0;
    long mLastPainted = 0;
    int mFd = -1;
};
