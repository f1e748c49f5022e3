// Linked into the benchmark's second copy of the bundle: that copy renders one voice at a time,
// the reference the side-by-side lanes are measured against.
#include "voice.h"

namespace {
const bool oneVoiceAtATime = (Voice::setLaneWidth(1), true);
}
