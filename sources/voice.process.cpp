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
    dco1.update(p, 0);
    if (dco2On) dco2.update(p, 0);
    active = deg1.isOn() || deg2.isOn() || (godMode && vcf.isOn());
}

double Voice::processGod(double s)
{
    deg3.update();
    const double e = deg3.level;
    const double amount = legacy ? egIntensity * 13825 * 1.01 * e : egIntensity * 12289 * e;
    const double n = noiseLevel;
    if (n > 0.0) {
        // The velocity gain shapes the noise here and the whole output again below.
        const double g = legacy ? e * velocityGain * (n * n) : n * (e * e) * velocityGain;
        s += owner->getNoise() * g;
    }
    return vcf.process(s, truncateOffset(vcfMod + kbdOffset + amount)) * velocityGain;
}
