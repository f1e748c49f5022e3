#include <atomic>

#include "voice.lanes.h"

namespace {

int widest()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2")) return 4;
#endif
    return 2;
}

std::atomic<int> chosenWidth{0};

// The law under which a lane group steps a set of envelopes: still when every one of them
// is, else their common law.
int lawOf(const DEG* const* envelopes, int count)
{
    bool still = true;
    for (int i = 0; i < count && still; ++i) still = envelopes[i]->isStill();
    return still ? 2 : envelopes[0]->legacy ? 1 : 0;
}

}  // namespace

int Voice::widestLanes()
{
    static const int width = widest();
    return width;
}

int Voice::laneWidth()
{
    const int w = chosenWidth.load(std::memory_order_relaxed);
    return w ? w : widestLanes();
}

void Voice::setLaneWidth(int width)
{
    const int w = width <= 1 ? 1 : width < 4 ? 2 : 4;
    chosenWidth.store(w > widestLanes() ? widestLanes() : w, std::memory_order_relaxed);
}

Voice::LaneGroup Voice::laneGroup2(int law12, int law3, bool two)
{
    return chooseLaneGroup<Lanes2>(law12, law3, two);
}

void Voice::addVoices(Voice* const* voices, int n, double* mix, int count, const double* noise)
{
    const int width = laneWidth();
    // God-Mode voices go side by side; others, and voices whose two envelopes keep different
    // laws, one at a time.
    const auto fits = [](const Voice& v) { return v.active && v.godMode && v.deg1.legacy == v.deg2.legacy; };
    // Neighbours share a group when they step alike.
    const auto alike = [](const Voice& a, const Voice& b) {
        return a.deg1.legacy == b.deg1.legacy && a.deg3.legacy == b.deg3.legacy;
    };
    for (int j = 0; j < n;) {
        Voice& first = *voices[j];
        int size = 1;
        if (width > 1 && fits(first))
            while (size < width && j + size < n && fits(*voices[j + size]) && alike(first, *voices[j + size])) ++size;
        if (size == 1) {
            if (first.active) first.addWithNoise(mix, count, noise ? noise + j : nullptr, n);
            ++j;
            continue;
        }
        const DEG* envelopes[8];
        const DEG* filterEnvelopes[4];
        for (int i = 0; i < size; ++i) {
            envelopes[2 * i] = &voices[j + i]->deg1;
            envelopes[2 * i + 1] = &voices[j + i]->deg2;
            filterEnvelopes[i] = &voices[j + i]->deg3;
        }
        const int law12 = lawOf(envelopes, 2 * size);
        const int law3 = lawOf(filterEnvelopes, size);
        bool two = false;
        for (int i = 0; i < size; ++i) two |= voices[j + i]->dco2On && voices[j + i]->level2 > 0.0;
        const LaneGroup group = width == 4 && size > 2 ? laneGroup4(law12, law3, two) : laneGroup2(law12, law3, two);
        group(voices + j, size, mix, count, noise ? noise + j : nullptr, n);
        j += size;
    }
}
