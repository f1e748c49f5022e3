#pragma once
// Decoded artwork, through the same image reader the editor's graphics use.

#include <cstdint>
#include <string>
#include <vector>

struct Pixels {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;

    bool empty() const { return rgba.empty(); }
    const uint8_t* at(int x, int y) const { return &rgba[(static_cast<size_t>(y) * width + x) * 4]; }
};

// Empty when the file cannot be read or decoded.
Pixels readPixels(const std::string& path);
