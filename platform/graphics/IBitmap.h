#pragma once
// A loaded image with its frames. Copies share the pixels; an empty bitmap (missing or damaged
// file) has no size and draws nothing.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct BitmapPixels {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;  // width * height * 4, premultiplied neither way: straight alpha
    std::string name;
};

class IBitmap {
public:
    IBitmap() = default;
    IBitmap(std::shared_ptr<const BitmapPixels> pixels, int nFrames, bool framesAreHorizontal)
        : mPixels(std::move(pixels))
        , mN(nFrames < 1 ? 1 : nFrames)
        , mFramesAreHorizontal(framesAreHorizontal)
    {
    }

    bool IsValid() const { return mPixels && mPixels->width > 0 && mPixels->height > 0; }
    // Whole image size in layout units (the artwork's pixels are layout units).
    int W() const { return mPixels ? mPixels->width : 0; }
    int H() const { return mPixels ? mPixels->height : 0; }
    int N() const { return mN; }
    bool GetFramesAreHorizontal() const { return mFramesAreHorizontal; }
    // One frame's size.
    int FW() const { return mFramesAreHorizontal ? W() / mN : W(); }
    int FH() const { return mFramesAreHorizontal ? H() : H() / mN; }
    const char* GetResourceName() const { return mPixels ? mPixels->name.c_str() : ""; }
    const BitmapPixels* GetPixels() const { return mPixels.get(); }
    const std::shared_ptr<const BitmapPixels>& GetSharedPixels() const { return mPixels; }

private:
    std::shared_ptr<const BitmapPixels> mPixels;
    int mN = 1;
    bool mFramesAreHorizontal = false;
};
