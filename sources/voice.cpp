#include "voice.h"

#include <cmath>

namespace {

const double kZeroPitchBend = 0.0;

// Stands in until the real owner is set: equal temperament, no noise.
class SilentOwner final : public VoiceOwner {
public:
    int getFrequency(int n) override { return n * 128; }
    double getNoise() override { return 0.0; }
};

SilentOwner silentOwner;

int roundedPlain(double plain)
{
    if (!(plain > -1e6)) return -1000000;
    if (plain > 1e6) return 1000000;
    return static_cast<int>(std::round(plain));
}

}  // namespace

Voice::Voice() : owner(&silentOwner), pitchBendSource(&kZeroPitchBend)
{
    dco1.pitchBendSource = pitchBendSource;
    dco2.pitchBendSource = pitchBendSource;
}

void Voice::setKestrel(VoiceOwner* o)
{
    owner = o ? o : &silentOwner;
}

void Voice::setSampleRate(double sampleRate)
{
    pitch = 7680.0;
    active = keyDown = gate = sustain = false;
    note = 60;
    velocity = 0;
    age = 0;
    if (!pitchBendSource) pitchBendSource = &kZeroPitchBend;
    dco1.init(sampleRate);
    dco1.pitchBendSource = pitchBendSource;
    dco2.init(sampleRate);
    dco2.pitchBendSource = pitchBendSource;
    vcf.setSampleRate(sampleRate);
    deg1.setSampleRate(sampleRate);
    deg2.setSampleRate(sampleRate);
    deg3.setSampleRate(sampleRate);
}

void Voice::setNoteOn(int n, int v, int a)
{
    pitch = owner->getFrequency(n);
    active = keyDown = gate = true;
    note = n;
    velocity = v;
    age = a;
    if (legacy)
        kbdOffset = ((kbdTrack - 0.5) * 48 + n - 84) * kbdTrack * 128;
    else
        kbdOffset = kbdTrack * (n - 60) * 128;
    velocityGain = (v * 0.007874015748031496 - 1) * velocitySens + 1;
    deg1.start();
    if (dco2On) deg2.start();
    if (godMode) deg3.start();
}

void Voice::release()
{
    keyDown = gate = false;
    deg1.stop();
    deg2.stop();
    deg3.stop();
}

void Voice::setNoteOff(bool force)
{
    keyDown = false;
    if (!force && sustain) return;
    release();
}

void Voice::setSustain(bool on)
{
    sustain = on;
    if (!keyDown && !on) release();
}

void Voice::setParam(int index, double plain, double n)
{
    switch (index) {
    case 5: dco1.setOctave(roundedPlain(plain)); break;
    case 6:
        dco1.waveform = n;
        dco1.setGains();
        break;
    case 7:
    case 8:
    case 9:
    case 10:
        dco1.footLevel[index - 7] = n;
        dco1.setGains();
        break;
    case 11: level1 = n; break;
    case 12: dco2On = n >= 0.5; break;
    case 13: dco2.setOctave(roundedPlain(plain)); break;
    case 14:
        dco2.waveform = n;
        dco2.setGains();
        break;
    case 15:
    case 16:
    case 17:
    case 18:
        dco2.footLevel[index - 15] = n;
        dco2.setGains();
        break;
    case 19: level2 = n; break;
    case 20: dco2.setTranspose(roundedPlain(plain)); break;
    case 21: dco2.setTuning(n); break;
    case 22: noiseLevel = n; break;
    case 23: vcf.setCutoff(n, active); break;
    case 24:
        vcf.resonance = n;
        vcf.coeffIndex = -1;
        break;
    case 25: kbdTrack = n; break;
    case 26:
        egNegative = n < 0.5;
        egIntensity = egNegative ? -std::fabs(egIntensity) : std::fabs(egIntensity);
        break;
    case 27: egIntensity = egNegative ? -n : n; break;
    case 30: deg1.setAttack(n); break;
    case 31: deg1.setDecay(n); break;
    case 32: deg1.setBreakPoint(n); break;
    case 33: deg1.setSlope(n); break;
    case 34: deg1.setSustain(n); break;
    case 35: deg1.setRelease(n); break;
    case 36: deg2.setAttack(n); break;
    case 37: deg2.setDecay(n); break;
    case 38: deg2.setBreakPoint(n); break;
    case 39: deg2.setSlope(n); break;
    case 40: deg2.setSustain(n); break;
    case 41: deg2.setRelease(n); break;
    case 42: deg3.setAttack(n); break;
    case 43: deg3.setDecay(n); break;
    case 44: deg3.setBreakPoint(n); break;
    case 45: deg3.setSlope(n); break;
    case 46: deg3.setSustain(n); break;
    case 47: deg3.setRelease(n); break;
    case 56:
        release();
        godMode = n >= 0.5;
        break;
    case 60: velocitySens = n; break;
    case 62:
        legacy = n >= 0.5;
        dco2.setLegacyMode(legacy);
        vcf.setLegacyMode(legacy);
        deg1.setLegacyMode(legacy);
        deg2.setLegacyMode(legacy);
        deg3.setLegacyMode(legacy);
        break;
    default: break;  // 28 "VCF Trigger" and the rest concern the owner only
    }
}
