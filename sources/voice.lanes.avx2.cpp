// Built with AVX2 enabled; reached only on processors that have it.
#include "voice.lanes.h"

Voice::LaneGroup Voice::laneGroup4(bool god, int law12, int law3, bool two)
{
    return chooseLaneGroup<Lanes4>(god, law12, law3, two);
}
