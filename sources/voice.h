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
    // Adds `count` samples to `mix`, exactly what `count` calls of process() would give,
    // for a stretch with no note event, parameter change or update inside it; `active`
    // cannot change within one. Faster: the voice's working state stays in registers for
    // the whole stretch. God-Mode voices draw their noise here in another order than
    // process() calls interleaved across voices would.
    void addSamples(double* mix, int count);
    // For such a stretch of an active voice: writes what process() would return (a zero
    // always positive), but for a God-Mode voice the sum before its God-Mode tail, which
    // processGod() then completes sample by sample, so the caller may interleave voices and
    // their noise draws.
    void renderSamples(double* out, int count);

    // Adds a stretch of `count` samples of each of `n` active voices to `mix`, in their order,
    // as addSamples() would, but with the God-Mode noise given: voice j's sample k takes
    // noise[k * n + j] (read for God-Mode voices with noise only; may be null without them).
    // God-Mode voices go side by side in lanes, laneWidth() at a time, where they can.
    static void addVoices(Voice* const* voices, int n, double* mix, int count, const double* noise);
    // How many voices addVoices() renders side by side: 1 (one at a time, the reference), 2
    // or 4. By default the widest the processor runs.
    static int laneWidth();
    static int widestLanes();
    // 1 forces one voice at a time; a width the processor lacks becomes the widest it has.
    static void setLaneWidth(int width);
    using LaneGroup = void (*)(Voice* const* voices, int used, double* mix, int count, const double* noise,
                               int noiseStride);

    // What process() reads lies in two runs, so a voice's sample touches few cache lines:
    // DEG1's state, the flags and levels, DCO1's state; then DEG2's and DCO2's.
    DEG deg1;
    bool active = false;
    bool dco2On = false;
    bool godMode = false;
    bool legacy = false;
    double level1 = 0.0;
    double level2 = 0.0;
    double velocityGain = 0.0;
    DCO dco1;
    DEG deg2;
    DCO dco2;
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
    // The same with the noise sample given, used only when the noise level is above 0 (the
    // caller draws it from the owner then, and only then).
    double processGod(double s, double noise);

private:
    // What becomes of a stretch's sums: added to the output times the velocity gain, or
    // stored as they are for the God-Mode tail.
    enum class Tail { Add, Dry };
    void release();
    template <class Run, bool One, bool Two, Tail T>
    void stretch(double* out, int count);
    void renderStretch(double* out, int count, Tail tail);
    // One voice's part of addVoices(), one at a time.
    void addWithNoise(double* mix, int count, const double* noise, int noiseStride);
    template <class Noise>
    void addStretch(double* mix, int count, Noise noise);
    // addVoices() for `used` (2 to the width) voices of one lane group; built for SSE2 and AVX2.
    static LaneGroup laneGroup2(int law12, int law3, bool two);
    static LaneGroup laneGroup4(int law12, int law3, bool two);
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
