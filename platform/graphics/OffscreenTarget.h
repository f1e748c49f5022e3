#pragma once
// An offscreen GL 3.3 core context on EGL's surfaceless platform with a framebuffer of its
// own (colour and stencil), read back as RGBA rows top to bottom. Needs no X server.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct GlFramebuffer;

class OffscreenTarget {
public:
    OffscreenTarget();
    ~OffscreenTarget();
    OffscreenTarget(const OffscreenTarget&) = delete;
    OffscreenTarget& operator=(const OffscreenTarget&) = delete;

    // Makes the context current; false (with Error() telling why) when EGL has no such context.
    bool Init();
    const std::string& Error() const { return mError; }
    // (Re)creates the framebuffer at w x h, binds it and clears it to transparent black.
    bool Begin(int w, int h);
    // The framebuffer's pixels, RGBA, first row at the top.
    std::vector<std::uint8_t> ReadPixels() const;
    int Width() const { return mWidth; }
    int Height() const { return mHeight; }

private:
    void* mDisplay = nullptr;
    void* mContext = nullptr;
    std::unique_ptr<GlFramebuffer> mBuffer;
    int mWidth = 0, mHeight = 0;
    std::string mError;
};

// Writes RGBA rows as a PNG; false on failure.
bool WritePNG(const char* path, const std::vector<std::uint8_t>& rgba, int w, int h);
// Reads a PNG as RGBA; false when missing or damaged.
bool ReadPNG(const char* path, std::vector<std::uint8_t>& rgba, int& w, int& h);
