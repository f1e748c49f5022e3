#pragma once

// A lane group's stretch: process() of several God-Mode voices side by side, one to a lane,
// each lane doing what Voice::stretch() and Voice::processGod() do for its voice, in their
// order. (Outside God Mode a voice's samples do not wait on one another, and one voice at a
// time is as fast.)
// Included by the units built for each instruction set, each with its own lane type.

#include "voice.h"

namespace {

// Two: some lane sounds DCO2 (where none does, its lanes are left out, as one voice leaves it).
template <class V, class Run12, class Run3, bool Two>
void laneGroup(Voice* const* voices, int used, double* mix, int count, const double* noise, int noiseStride)
{
    constexpr int W = V::width;
    DEG *d1[W], *d2[W], *d3[W];
    DCO *c1[W], *c2[W];
    VCF* f[W];
    bool one[W], two[W], noisy[W], legacy[W];
    double l1[W], l2[W], gain[W], amountScale[W], cutoffBase[W], noiseLevel[W], noiseSquared[W];
    int noiseOffset[4] = {};
    static const double kNoNoise = 0.0;
    for (int i = 0; i < W; ++i) {
        // Lanes past the group repeat its first voice; nothing of them is stored.
        const int j = i < used ? i : 0;
        Voice& v = *voices[j];
        d1[i] = &v.deg1;
        d2[i] = &v.deg2;
        d3[i] = &v.deg3;
        c1[i] = &v.dco1;
        c2[i] = &v.dco2;
        f[i] = &v.vcf;
        one[i] = v.level1 > 0.0;
        two[i] = v.dco2On && v.level2 > 0.0;
        l1[i] = v.level1;
        l2[i] = v.level2;
        gain[i] = v.velocityGain;
        legacy[i] = v.legacy;
        amountScale[i] = v.legacy ? v.egIntensity * 13825 * 1.01 : v.egIntensity * 12289;
        cutoffBase[i] = v.vcfMod + v.kbdOffset;
        noiseLevel[i] = v.noiseLevel;
        noiseSquared[i] = v.noiseLevel * v.noiseLevel;
        noisy[i] = v.noiseLevel > 0.0;
        noiseOffset[i] = noise ? j : 0;
    }
    // Without noise given, the noisy lanes add zeros, as one voice at a time does.
    const double* noiseBase = noise ? noise : &kNoNoise;
    const int stride = noise ? noiseStride : 0;
    const LaneInts noiseLane = LaneInts::load(noiseOffset);

    Run12 e1(d1, used), e2(d2, used);
    DCO::Lanes<V> o1(c1, one, used), o2(c2, two, used);
    const auto sounds1 = laneMask<V>(one), sounds2 = laneMask<V>(two);
    const V level1 = V::load(l1), level2 = V::load(l2), velocityGain = V::load(gain);

    Run3 e3(d3, used);
    VCF::Lanes<V> filter(f, used);
    const auto withNoise = laneMask<V>(noisy), legacyLaw = laneMask<V>(legacy);
    const V amount1 = V::load(amountScale), base = V::load(cutoffBase), n = V::load(noiseLevel),
            nn = V::load(noiseSquared);

    constexpr int kChunk = 64;
    double out[kChunk * W];
    for (int done = 0; done < count;) {
        const int chunk = count - done < kChunk ? count - done : kChunk;
        for (int k = 0; k < chunk; ++k) {
            const V a = e1.step();
            V s = V::select(sounds1, o1.next() * level1 * (a * a), V(0.0));
            const V b = e2.step();
            if constexpr (Two) s = V::select(sounds2, s + o2.next() * level2 * (b * b), s);
            const V e = e3.step();
            const V amount = amount1 * e;
            // The velocity gain shapes the noise here and the whole output again below.
            const V g = V::select(legacyLaw, e * velocityGain * nn, n * (e * e) * velocityGain);
            const V drawn = V::gather(noiseBase, noiseLane + LaneInts((done + k) * stride));
            s = V::select(withNoise, s + drawn * g, s);
            V cutoff = base + amount;
            cutoff = V::select(cutoff > -1e6, cutoff, V(-1e6));
            cutoff = V::select(cutoff > 1e6, V(1e6), cutoff);
            const V r = filter.process(s, cutoff.truncate()) * velocityGain;
            r.store(out + k * W);
        }
        for (int k = 0; k < chunk; ++k) {
            double m = mix[done + k];
            for (int i = 0; i < W && i < used; ++i) m += out[k * W + i];
            mix[done + k] = m;
        }
        done += chunk;
    }
    e1.finish();
    e2.finish();
    o1.finish();
    if constexpr (Two) o2.finish();
    e3.finish();
    filter.finish();
}

// [DEG1 and DEG2: current, legacy, still][DEG3: the same][DCO2 sounds]
template <class V>
Voice::LaneGroup chooseLaneGroup(int law12, int law3, bool two)
{
    using Fn = Voice::LaneGroup;
    using Current = DEG::CurrentLanes<V>;
    using Legacy = DEG::LegacyLanes<V>;
    using Still = DEG::StillLanes<V>;
#define KESTREL_LAW3(Run12, Run3)                                                                                      \
    {                                                                                                                  \
        &laneGroup<V, Run12, Run3, false>, &laneGroup<V, Run12, Run3, true>                                            \
    }
#define KESTREL_LAWS(Run12)                                                                                            \
    {                                                                                                                  \
        KESTREL_LAW3(Run12, Current), KESTREL_LAW3(Run12, Legacy), KESTREL_LAW3(Run12, Still)                          \
    }
    static constexpr Fn table[3][3][2] = {KESTREL_LAWS(Current), KESTREL_LAWS(Legacy), KESTREL_LAWS(Still)};
#undef KESTREL_LAWS
#undef KESTREL_LAW3
    return table[law12][law3][two];
}

}  // namespace
