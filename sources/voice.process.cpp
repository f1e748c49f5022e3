#include "voice.h"

namespace {

// Cutoff offsets far outside the table still have to become an int safely.
int truncateOffset(double v)
{
    if (!(v > -1e6)) return -1000000;
    if (v > 1e6) return 1000000;
    return static_cast<int>(v);
}

}  // namespace

void Voice::update(double pitchMod, double mod)
{
    vcfMod = mod;
    if (!active) return;
    const double p = pitchMod + pitch;
    dco1.update(p);
    if (dco2On) dco2.update(p);
    active = deg1.isOn() || deg2.isOn() || (godMode && vcf.isOn());
}

double Voice::processGod(double s, double noise)
{
    deg3.update();
    const double e = deg3.level;
    const double amount = legacy ? egIntensity * 13825 * 1.01 * e : egIntensity * 12289 * e;
    const double n = noiseLevel;
    if (n > 0.0) {
        // The velocity gain shapes the noise here and the whole output again below.
        const double g = legacy ? e * velocityGain * (n * n) : n * (e * e) * velocityGain;
        s += noise * g;
    }
    return vcf.process(s, truncateOffset(vcfMod + kbdOffset + amount)) * velocityGain;
}

double Voice::processGod(double s)
{
    return processGod(s, noiseLevel > 0.0 ? owner->getNoise() : 0.0);
}

// process() up to its God-Mode tail over a stretch, its tests decided once: One and Two
// are DCO1's and DCO2's sounding, Run the envelopes' timing law, T what becomes of the sum.
template <class Run, bool One, bool Two, Voice::Tail T>
void Voice::stretch(double* out, int count)
{
    Run e1(deg1);
    Run e2(deg2);
    DCO::Run o1(dco1);
    DCO::Run o2(dco2);
    const double l1 = level1;
    const double l2 = level2;
    const double gain = velocityGain;
    for (int k = 0; k < count; ++k) {
        double s = 0.0;
        const double a = e1.step();
        if constexpr (One) s = o1.next() * l1 * (a * a);
        const double b = e2.step();
        if constexpr (Two) s += o2.next() * l2 * (b * b);
        if constexpr (T == Tail::Add) out[k] += s * gain;
        if constexpr (T == Tail::Dry) out[k] = s;
    }
    e1.finish();
    e2.finish();
    o1.finish();
    o2.finish();
}

void Voice::renderStretch(double* out, int count, Tail tail)
{
    using Fn = void (Voice::*)(double*, int);
    // [law: current, legacy, still][DCO1 sounds][DCO2 sounds][tail]
    static constexpr Fn table[3][2][2][2] = {
#define KESTREL_STRETCHES(Run)                                                                                         \
    {                                                                                                                  \
        {{&Voice::stretch<Run, false, false, Tail::Add>, &Voice::stretch<Run, false, false, Tail::Dry>},               \
         {&Voice::stretch<Run, false, true, Tail::Add>, &Voice::stretch<Run, false, true, Tail::Dry>}},                \
        {                                                                                                              \
            {&Voice::stretch<Run, true, false, Tail::Add>, &Voice::stretch<Run, true, false, Tail::Dry>},              \
            {                                                                                                          \
                &Voice::stretch<Run, true, true, Tail::Add>, &Voice::stretch<Run, true, true, Tail::Dry>               \
            }                                                                                                          \
        }                                                                                                              \
    }
        KESTREL_STRETCHES(DEG::CurrentRun),
        KESTREL_STRETCHES(DEG::LegacyRun),
        KESTREL_STRETCHES(DEG::StillRun),
#undef KESTREL_STRETCHES
    };
    int law;
    if (deg1.isStill() && deg2.isStill()) {
        // Held notes mostly have both envelopes still: then the loop steps neither.
        law = 2;
    } else if (deg1.legacy == deg2.legacy) {
        law = deg1.legacy ? 1 : 0;
    } else {
        // Envelopes on different laws only where a test sets them so: the plain way.
        for (int k = 0; k < count; ++k) {
            double s = 0.0;
            deg1.update();
            if (level1 > 0.0) s = dco1.process() * level1 * (deg1.level * deg1.level);
            deg2.update();
            if (dco2On && level2 > 0.0) s += dco2.process() * level2 * (deg2.level * deg2.level);
            if (tail == Tail::Add) out[k] += s * velocityGain;
            if (tail == Tail::Dry) out[k] = s;
        }
        return;
    }
    const Fn fn = table[law][level1 > 0.0][dco2On && level2 > 0.0][tail == Tail::Dry];
    (this->*fn)(out, count);
}

void Voice::renderSamples(double* out, int count)
{
    if (godMode) {
        renderStretch(out, count, Tail::Dry);
        return;
    }
    // 0 plus a sample is the sample, but for a negative zero; which no sum from 0 can tell.
    for (int k = 0; k < count; ++k) out[k] = 0.0;
    renderStretch(out, count, Tail::Add);
}

// A stretch added to the mix; Noise(k) gives sample k's God-Mode noise, asked for only when
// the voice hears noise.
template <class Noise>
void Voice::addStretch(double* mix, int count, Noise noise)
{
    if (!godMode) {
        renderStretch(mix, count, Tail::Add);
        return;
    }
    double dry[64];
    for (int done = 0; done < count;) {
        const int n = count - done < 64 ? count - done : 64;
        renderStretch(dry, n, Tail::Dry);
        for (int k = 0; k < n; ++k) mix[done + k] += processGod(dry[k], noiseLevel > 0.0 ? noise(done + k) : 0.0);
        done += n;
    }
}

void Voice::addSamples(double* mix, int count)
{
    if (!active) return;
    addStretch(mix, count, [this](int) { return owner->getNoise(); });
}

void Voice::addWithNoise(double* mix, int count, const double* noise, int noiseStride)
{
    addStretch(mix, count, [=](int k) { return noise ? noise[k * noiseStride] : 0.0; });
}
