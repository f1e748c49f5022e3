/*
 * Keeps a voice's note and parameter state, which the rendering code reads for its samples. A note
 * on takes its pitch from the owner, works out the keyboard and velocity factors once and starts
 * the envelopes; a note off or the pedal's release stops them. Stopping leaves the voice active so
 * that its release can sound, and update() clears the flag once the envelopes are done.
 */
#include "voice.h"

#include <cmath>

#include "param.h"

namespace {

const double kZeroPitchBend = 0.0;

// Stands in until the real owner is set: equal temperament, no noise.
class SilentOwner final : public VoiceOwner {
public:
    int getFrequency(int n) override { return n * 128; }
    double getNoise() override { return 0.0; }
};

SilentOwner silentOwner;

// Halves round away from zero, so 2.5 gives 3 and -2.5 gives -3. The bounds come first because
// converting a double outside int's range is undefined; the negated test also sends NaN to
// -1000000.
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
    // The two laws agree at full tracking: with kbdTrack 1 and n 72 each gives 12 * 128 = 1536. At
    // 0.5 the legacy law gives (0 + 72 - 84) * 0.5 * 128 = -768, the other 768. The result is
    // fixed here, so a later change of kbdTrack or law waits for the next note.
    if (legacy)
        kbdOffset = ((kbdTrack - 0.5) * 48 + n - 84) * kbdTrack * 128;
    else
        kbdOffset = kbdTrack * (n - 60) * 128;
    // The factor is 1 / 127: sensitivity 0 gives gain 1 at any velocity, 1 gives v / 127, and 0.5
    // with v 64 about 0.75.
    velocityGain = (v * 0.007874015748031496 - 1) * velocitySens + 1;
    deg1.start();
    if (dco2On) deg2.start();
    if (godMode) deg3.start();
}

void Voice::release()
{
    keyDown = gate = false;
    // All three stop whatever dco2On and godMode say now, since either may have changed after the
    // note began.
    deg1.stop();
    deg2.stop();
    deg3.stop();
}

void Voice::setNoteOff(bool force)
{
    keyDown = false;
    // The pedal holds the note, and setSustain(false) releases it later; force does not wait.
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
    case Param::DCO1Octave: dco1.setOctave(roundedPlain(plain)); break;
    case Param::DCO1Waveform:
        dco1.waveform = n;
        dco1.setGains();
        break;
    case Param::DCO1Feet16:
    case Param::DCO1Feet8:
    case Param::DCO1Feet4:
    case Param::DCO1Feet2:
        // The subtraction needs the four feet to be consecutive in Param, in footLevel's order.
        dco1.footLevel[index - Param::DCO1Feet16] = n;
        dco1.setGains();
        break;
    case Param::DCO1Level: level1 = n; break;
    case Param::DCOMode: dco2On = n >= 0.5; break;
    case Param::DCO2Octave: dco2.setOctave(roundedPlain(plain)); break;
    case Param::DCO2Waveform:
        dco2.waveform = n;
        dco2.setGains();
        break;
    case Param::DCO2Feet16:
    case Param::DCO2Feet8:
    case Param::DCO2Feet4:
    case Param::DCO2Feet2:
        dco2.footLevel[index - Param::DCO2Feet16] = n;
        dco2.setGains();
        break;
    case Param::DCO2Level: level2 = n; break;
    case Param::DCO2Interval: dco2.setTranspose(roundedPlain(plain)); break;
    case Param::DCO2Detune: dco2.setTuning(n); break;
    case Param::NoiseLevel: noiseLevel = n; break;
    case Param::VCFCutoff: vcf.setCutoff(n, active); break;
    case Param::VCFResonance:
        vcf.resonance = n;
        vcf.coeffIndex = -1;
        break;
    case Param::VCFKbdTrack: kbdTrack = n; break;
    case Param::VCFEGPolarity:
        egNegative = n < 0.5;
        // Taking the magnitude first makes a repeated polarity harmless and lets polarity and
        // intensity arrive in either order: 0.3 becomes -0.3 and stays so.
        egIntensity = egNegative ? -std::fabs(egIntensity) : std::fabs(egIntensity);
        break;
    case Param::VCFEGIntensity: egIntensity = egNegative ? -n : n; break;
    case Param::DEG1Attack: deg1.setAttack(n); break;
    case Param::DEG1Decay: deg1.setDecay(n); break;
    case Param::DEG1BreakPoint: deg1.setBreakPoint(n); break;
    case Param::DEG1Slope: deg1.setSlope(n); break;
    case Param::DEG1Sustain: deg1.setSustain(n); break;
    case Param::DEG1Release: deg1.setRelease(n); break;
    case Param::DEG2Attack: deg2.setAttack(n); break;
    case Param::DEG2Decay: deg2.setDecay(n); break;
    case Param::DEG2BreakPoint: deg2.setBreakPoint(n); break;
    case Param::DEG2Slope: deg2.setSlope(n); break;
    case Param::DEG2Sustain: deg2.setSustain(n); break;
    case Param::DEG2Release: deg2.setRelease(n); break;
    case Param::DEG3Attack: deg3.setAttack(n); break;
    case Param::DEG3Decay: deg3.setDecay(n); break;
    case Param::DEG3BreakPoint: deg3.setBreakPoint(n); break;
    case Param::DEG3Slope: deg3.setSlope(n); break;
    case Param::DEG3Sustain: deg3.setSustain(n); break;
    case Param::DEG3Release: deg3.setRelease(n); break;
    case Param::GodMode:
        // Lets the note go, pedal or not, before the mode changes.
        release();
        godMode = n >= 0.5;
        break;
    case Param::Velocity: velocitySens = n; break;
    case Param::LegacyMode:
        legacy = n >= 0.5;
        dco2.setLegacyMode(legacy);
        vcf.setLegacyMode(legacy);
        deg1.setLegacyMode(legacy);
        deg2.setLegacyMode(legacy);
        deg3.setLegacyMode(legacy);
        break;
    default: break;  // "VCF Trigger" and the rest concern the owner only
    }
}
