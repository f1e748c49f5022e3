#pragma once

#if defined(__SSE__) || defined(__x86_64__)
#include <xmmintrin.h>
#define KESTREL_MXCSR 1
#endif

// Flushes denormals to zero (FTZ and DAZ) while it lives and restores the caller's
// floating-point control word afterwards: the recursive filters decay toward zero for
// ever, and denormal arithmetic would cost many times the normal.
class DenormalScope {
public:
#ifdef KESTREL_MXCSR
    DenormalScope() : saved(_mm_getcsr())
    {
        _mm_setcsr(saved | 0x8040u);
    }
    ~DenormalScope()
    {
        _mm_setcsr(saved);
    }

private:
    unsigned saved;

public:
#else
    DenormalScope() = default;
#endif
    DenormalScope(const DenormalScope&) = delete;
    DenormalScope& operator=(const DenormalScope&) = delete;
};
