#pragma once

#include <bit>
#include <cstdint>

#include "lanes.h"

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
    // A running segment takes its new time at once, under both laws.
    void retime(int segment, double x);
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

    // Steps the envelope through a stretch of samples with its working values in locals, so
    // they stay in registers: each step() leaves the level update() would. Segment ends go
    // through the object. Nothing else may touch the envelope until finish().
    class CurrentRun;
    class LegacyRun;
    // For an envelope that isStill(): its level, unchanged.
    class StillRun;
    // True when update() would leave the level exactly as it is, so every later update()
    // too, until a setter, start() or stop(): an ended envelope, a legacy slope holding, an
    // approach that has arrived as closely as doubles go.
    bool isStill() const;

    // The runs for envelopes side by side, one to a lane: each lane steps as its envelope's
    // run would. deg[i] for lane i; only the first `used` lanes are stored back (the others may
    // repeat an envelope and are for the arithmetic only).
    template <class V>
    class LaneLevels;
    template <class V>
    class CurrentLanes;
    template <class V>
    class LegacyLanes;
    template <class V>
    class StillLanes;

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

class DEG::CurrentRun {
public:
    explicit CurrentRun(DEG& deg) : d(deg), l(deg.level) { load(); }
    double step()
    {
        const double x = l + (target - l) * coef;
        if (x <= lowEnd || x >= highEnd) [[unlikely]] {
            d.level = x;
            d.endSegment();
            l = d.level;
            load();
        } else {
            l = x;
        }
        return l;
    }
    void finish() { d.level = l; }

private:
    void load()
    {
        target = d.target;
        coef = d.coef;
        lowEnd = d.lowEnd;
        highEnd = d.highEnd;
    }

    DEG& d;
    double l, target = 0.0, coef = 0.0, lowEnd = 0.0, highEnd = 0.0;
};

class DEG::LegacyRun {
public:
    explicit LegacyRun(DEG& deg) : d(deg), l(deg.level) { load(); }
    double step()
    {
        if (state == Off) return l;
        double x = l;
        if (x < 0.0) x = 0.0;
        if (x > 1.0) x = 1.0;
        switch (state) {
        case Attack:
            if (x >= 1.0) [[unlikely]]
                return change(x, &DEG::enterDecay);
            x += inc;
            break;
        case Decay:
            if (x <= breakPoint) [[unlikely]]
                return change(x, &DEG::enterSlope);
            x -= inc;
            break;
        case Slope:
            if (x <= sustain && breakPoint < sustain)
                x += inc;
            else if (x >= sustain && breakPoint > sustain)
                x -= inc;
            break;
        case Release:
            if (x <= 0.0) [[unlikely]]
                return change(x, &DEG::enterOff);
            x -= inc;
            break;
        }
        l = x;
        return l;
    }
    void finish() { d.level = l; }

private:
    void load()
    {
        state = d.state;
        inc = d.legacyInc;
        breakPoint = d.breakPoint;
        sustain = d.sustain;
    }
    double change(double x, void (DEG::*enter)())
    {
        d.level = x;
        (d.*enter)();
        l = d.level;
        load();
        return l;
    }

    DEG& d;
    double l, inc = 0.0, breakPoint = 0.0, sustain = 0.0;
    int state = Off;
};

class DEG::StillRun {
public:
    explicit StillRun(const DEG& deg) : l(deg.level) {}
    double step() const { return l; }
    void finish() const {}

private:
    double l;
};

inline bool DEG::isStill() const
{
    double x = level;
    if (legacy) {
        if (state == Off) return true;
        if (state != Slope) return false;
        if (x < 0.0) x = 0.0;
        if (x > 1.0) x = 1.0;
        if (x <= sustain && breakPoint < sustain)
            x += legacyInc;
        else if (x >= sustain && breakPoint > sustain)
            x -= legacyInc;
    } else {
        x = level + (target - level) * coef;
        if (x <= lowEnd || x >= highEnd) return false;
    }
    // The very same bits: a zero must keep its sign as well.
    return std::bit_cast<uint64_t>(x) == std::bit_cast<uint64_t>(level);
}

// What the moving envelopes' lanes share: the envelopes, how many are stored back, their levels.
template <class V>
class DEG::LaneLevels {
public:
    static constexpr int W = V::width;

    LaneLevels(DEG* const* deg, int used) : used(used)
    {
        double l[W];
        for (int i = 0; i < W; ++i) {
            d[i] = deg[i];
            l[i] = deg[i]->level;
        }
        level = V::load(l);
    }
    void finish()
    {
        double l[W];
        level.store(l);
        for (int i = 0; i < W && i < used; ++i) d[i]->level = l[i];
    }

protected:
    DEG* d[W];
    int used;
    V level;
};

template <class V>
class DEG::CurrentLanes : public DEG::LaneLevels<V> {
    using LaneLevels<V>::d, LaneLevels<V>::used, LaneLevels<V>::level;

public:
    static constexpr int W = V::width;

    CurrentLanes(DEG* const* deg, int used) : LaneLevels<V>(deg, used) { load(); }
    V step()
    {
        const V x = level + (target - level) * coef;
        const int ends = ((x <= lowEnd) | (x >= highEnd)).bits();
        if (ends & ((1 << used) - 1)) [[unlikely]] {
            double l[W];
            x.store(l);
            for (int i = 0; i < W && i < used; ++i) {
                if (!(ends >> i & 1)) continue;
                d[i]->level = l[i];
                d[i]->endSegment();
                l[i] = d[i]->level;
            }
            level = V::load(l);
            load();
        } else {
            level = x;
        }
        return level;
    }

private:
    void load()
    {
        double t[W], c[W], lo[W], hi[W];
        for (int i = 0; i < W; ++i) {
            t[i] = d[i]->target;
            c[i] = d[i]->coef;
            lo[i] = d[i]->lowEnd;
            hi[i] = d[i]->highEnd;
        }
        target = V::load(t);
        coef = V::load(c);
        lowEnd = V::load(lo);
        highEnd = V::load(hi);
    }

    V target, coef, lowEnd, highEnd;
};

template <class V>
class DEG::LegacyLanes : public DEG::LaneLevels<V> {
    using LaneLevels<V>::d, LaneLevels<V>::used, LaneLevels<V>::level;

public:
    static constexpr int W = V::width;

    LegacyLanes(DEG* const* deg, int used) : LaneLevels<V>(deg, used) { load(); }
    V step()
    {
        V x = lane::select(level < 0.0, V(0.0), level);
        x = lane::select(x > 1.0, V(1.0), x);
        const auto change = (attack & (x >= 1.0)) | (decay & (x <= breakPoint)) | (release & (x <= 0.0));
        const int changes = change.bits();
        const auto rise = (x <= sustain) & (breakPoint < sustain);
        const auto up = attack | (slope & rise);
        const auto down = decay | release | (slope & V::select(rise, V(0.0), (x >= sustain) & (breakPoint > sustain)));
        const V next = V::select(up, x + inc, V::select(down, x - inc, x));
        const V stepped = V::select(off, level, next);
        if (changes & ((1 << used) - 1)) [[unlikely]] {
            double l[W], cx[W];
            stepped.store(l);
            x.store(cx);
            for (int i = 0; i < W && i < used; ++i) {
                if (!(changes >> i & 1)) continue;
                DEG& e = *d[i];
                e.level = cx[i];
                if (e.state == Attack)
                    e.enterDecay();
                else if (e.state == Decay)
                    e.enterSlope();
                else
                    e.enterOff();
                l[i] = e.level;
            }
            level = V::load(l);
            load();
        } else {
            level = stepped;
        }
        return level;
    }
    void finish()
    {
        double l[W];
        level.store(l);
        for (int i = 0; i < W && i < used; ++i) d[i]->level = l[i];
    }

private:
    void load()
    {
        double in[W], bp[W], su[W];
        bool is[5][W];
        for (int i = 0; i < W; ++i) {
            in[i] = d[i]->legacyInc;
            bp[i] = d[i]->breakPoint;
            su[i] = d[i]->sustain;
            for (int s = 0; s < 5; ++s) is[s][i] = d[i]->state == s;
        }
        inc = V::load(in);
        breakPoint = V::load(bp);
        sustain = V::load(su);
        off = laneMask<V>(is[Off]);
        attack = laneMask<V>(is[Attack]);
        decay = laneMask<V>(is[Decay]);
        slope = laneMask<V>(is[Slope]);
        release = laneMask<V>(is[Release]);
    }

    V inc, breakPoint, sustain;
    typename V::Mask off, attack, decay, slope, release;
};

template <class V>
class DEG::StillLanes {
public:
    static constexpr int W = V::width;

    StillLanes(DEG* const* deg, int)
    {
        double l[W];
        for (int i = 0; i < W; ++i) l[i] = deg[i]->level;
        level = V::load(l);
    }
    V step() const { return level; }
    void finish() const {}

private:
    V level;
};
