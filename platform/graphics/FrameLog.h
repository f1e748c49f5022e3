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

    // One frame of kind ("full", "part", "copy") that drew w x h window pixels.
    void Count(const char* kind, int w, int h);
    uint64_t Frames() const { return mFrames; }

private:
    uint64_t mFrames = 0;
    int mFd = -1;
};
