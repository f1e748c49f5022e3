#pragma once
// What a control's drawing calls would put on screen, gathered without drawing: a digest of
// the calls and their arguments, and the box (layout units) that they paint. Two drawings
// with the same digest paint the same pixels.

#include <cstdint>
#include <cstring>

#include "IGraphicsStructs.h"

class DrawDigest {
public:
    DrawDigest& Mix(const void* data, size_t n)
    {
        // FNV-1a, 64 bits.
        const auto* p = static_cast<const unsigned char*>(data);
        for (size_t i = 0; i < n; ++i) mValue = (mValue ^ p[i]) * 0x100000001b3ull;
        return *this;
    }
    DrawDigest& Mix(int v) { return Mix(&v, sizeof v); }
    DrawDigest& Mix(float v) { return Mix(&v, sizeof v); }
    DrawDigest& Mix(const void* p) { return Mix(&p, sizeof p); }
    DrawDigest& Mix(const char* s) { return Mix(s, s ? std::strlen(s) + 1 : 0); }
    DrawDigest& Mix(const IColor& c) { return Mix(c.A).Mix(c.R).Mix(c.G).Mix(c.B); }
    DrawDigest& Mix(const IRECT& r) { return Mix(r.L).Mix(r.T).Mix(r.R).Mix(r.B); }
    DrawDigest& Mix(const IBlend* b) { return Mix(b ? int(b->mMethod) : -1).Mix(BlendWeight(b)); }
    // One drawing call: its kind and its arguments.
    template <typename... Args>
    DrawDigest& Call(int kind, const Args&... args)
    {
        Mix(kind);
        (Mix(args), ...);
        return *this;
    }

    // The call paints within r.
    void Cover(const IRECT& r) { mBox = mBox.Union(r); }

    uint64_t Value() const { return mValue; }
    // Empty when nothing would be painted.
    const IRECT& Box() const { return mBox; }

private:
    uint64_t mValue = 0xcbf29ce484222325ull;
    IRECT mBox;
};
