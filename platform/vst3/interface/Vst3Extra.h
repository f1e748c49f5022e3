#pragma once
// Interface pieces the travesty headers leave out, kept beside them.

#include "travesty/base.h"

// Speaker arrangements used here.
static constexpr uint64_t kVst3SpeakerMono = 1ull << 19;
static constexpr uint64_t kVst3SpeakerStereo = (1ull << 0) | (1ull << 1);
