#pragma once

#include "dco.h"
#include "deg.h"
#include "vcf.h"
#include "voiceowner.h"

// One voice: two oscillators shaped by DEG1 and DEG2, and in God Mode a filter of its own
// driven by DEG3. Outside God Mode the voices' sum goes through the owner's shared filter.
class Voice {
public:
    Voice();

    // Until this is called the voice plays equal-tempered notes and hears no noise.
    void setKestrel(VoiceOwner* owner);
    void setSampleRate(double sampleRate);
    void setNoteOn(int note, int velocity, int age);
    void setNoteOff(bool force);
    void setSustain(bool on);
    void setParam(int index, double plain, double normalised);
    void update(double pitchMod, double vcfMod);
    inline double process();

    // What process() reads come first, so a voice's sample touches few cache lines.
    bool active = false;
    bool dco2On = false;
    bool godMode = false;
    bool legacy = false;
    double level1 = 0.0;
    double level2 = 0.0;
    double velocityGain = 0.0;
    DEG deg1, deg2;
    DCO dco1, dco2;
    DEG deg3;
    VCF vcf;

    VoiceOwner* owner;
    const double* pitchBendSource;
    double velocitySens = 0.0;
    double noiseLevel = 0.0;
    double egIntensity = 0.0;
    double kbdTrack = 0.0;
    bool egNegative = false;
    double pitch = 0.0;
    double vcfMod = 0.0;
    double kbdOffset = 0.0;
    bool keyDown = false;
    bool gate = false;
    bool sustain = false;
    int note = 0;
    int velocity = 0;
    int age = 0;

    // The God-Mode tail of process(): the voice's own filter, noise and DEG3.
    double processGod(double s);

private:
    void release();
};

inline double Voice::process()
{
    if (!active) return 0.0;
    deg1.update();
    double s = 0.0;
    if (level1 > 0.0) {
        const double e = deg1.level;
        s = dco1.process() * level1 * (e * e);
    }
    deg2.update();
    if (dco2On && level2 > 0.0) {
        const double e = deg2.level;
        s += dco2.process() * level2 * (e * e);
    }
    if (!godMode) return s * velocityGain;
    return processGod(s);
}
