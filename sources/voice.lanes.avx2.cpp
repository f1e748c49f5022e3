// Built with AVX2 enabled; reached only on processors that have it.
#include "voice.lanes.h"

Voice::LaneGroup Voice::laneGroup4(int law12, int law3, bool two)
{
    return chooseLaneGroup<Lanes4>(law12, law3, two);
}
