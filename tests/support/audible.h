#pragma once
// The level of a note's own samples. While the shared filter rings it outputs its anti-denormal
// offset, about 1e-13, so that a voice's end is not exact silence: an onset is the first sample
// above this level, far above that offset and far below the first samples of any note.

namespace kestreltest {
inline constexpr double kAudible = 1e-9;
}  // namespace kestreltest
