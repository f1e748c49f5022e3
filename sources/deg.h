#pragma once

// Envelope generator: attack, decay to a break point, slope toward the sustain level while
// held, release. Current timing approaches a target exponentially; legacy timing moves
// linearly at rates interpolated from `legacyTime`.
class DEG {
public:
    enum State { Off = 0, Attack = 1, Decay = 2, Slope = 3, Release = 4 };

    static const double legacyTime[32];

    DEG() = default;

    void setSampleRate(double sampleRate);
    void setLegacyMode(bool on) { legacy = on; }
    void start();
    void stop();
    inline void update();
    bool isOn() const { return state != Off; }

    void setAttack(double x);
    void setDecay(double x);
    void setBreakPoint(double x);
    void setSlope(double x);
    void setSustain(double x);
    void setRelease(double x);

    double getPhInc(double x) const;
    // Approach coefficient per sample for normalised time x (current timing).
    double rate(double x) const;
    // Seconds in which a legacy segment of normalised time x changes the level by 1.
    static double legacySeconds(double x);

    double attack = 0.0;
    double decay = 0.0;
    double slope = 0.0;
    double release = 0.0;
    double coefScale = 0.002302585092994046;
    double invSampleRate = 0.001;

    // What update() reads come last, next to the oscillator a voice reads after it.
    double level = 0.0;
    double target = 0.0;
    double coef = 0.0;
    double legacyInc = 0.0;
    double breakPoint = 0.0;
    double sustain = 0.0;
    // The levels at which the running segment ends (current timing): below or at lowEnd,
    // at or above highEnd.
    double lowEnd = -1e300;
    double highEnd = 1e300;
    // Read freely; changed only through start(), stop() and setSampleRate(), which keep
    // the ends and both laws' steps in line with it.
    int state = Off;
    bool legacy = false;

private:
    // Each segment change prepares both laws, so Legacy Mode may switch mid-segment.
    void enterDecay();
    void enterSlope();
    void enterOff();
    void endSegment();
    void updateLegacy();
};

inline void DEG::update()
{
    if (legacy) {
        if (state != Off) updateLegacy();
        return;
    }
    // Off holds a zero coefficient and no ends, so it passes through unchanged.
    const double l = level + (target - level) * coef;
    level = l;
    if (l <= lowEnd || l >= highEnd) endSegment();
}
