#pragma once
// Renders through the built Kestrel bundle with kestrel-render's core.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "render.h"

namespace rendertest {
// Loaded once per program and kept until exit, as a host keeps it.
vst3host::Module& kestrelModule();

// A fresh instance, processing at rate with blocks up to maxBlock.
std::unique_ptr<vst3host::Plugin> runningKestrel(double rate, int32_t maxBlock);

// Index of the first sample at or after from whose value is not zero in either channel; -1 if none.
// While the shared filter rings it outputs its anti-denormal offset (about 1e-13): this finds
// silence ending, not a note.
int64_t firstSound(const kestrelrender::Stereo& audio, int64_t from, int64_t to);
// The same for the first sample at a note's own level, far above that offset.
int64_t firstAudible(const kestrelrender::Stereo& audio, int64_t from, int64_t to);

// Whether both channels are bit-identical.
bool sameSamples(const kestrelrender::Stereo& a, const kestrelrender::Stereo& b);
}  // namespace rendertest
