// Prints the cost of the voice engine: 10 s rendered at 48 and 96 kHz in 128-sample blocks,
// voices updated at every control tick (rate / 1000 samples) and summed per sample into the
// shared filter, as the plug-in's render loop does.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "param.h"
#include "voice.h"

namespace {

class BenchOwner final : public VoiceOwner {
public:
    int getFrequency(int note) override { return note * 128; }
    double getNoise() override
    {
        seed = int32_t(uint32_t(seed) * 16807u);
        return seed * 4.6566129e-10;
    }
    int32_t seed = 1;
};

enum class Case { Held8, Held64, Legacy64, God64, Released64 };

struct Result {
    double realTime;
    double nsPerVoiceSample;
    uint64_t hash;  // of every output sample's bits
};

void configure(Voice& v, bool god, bool legacy)
{
    const struct {
        int index;
        double plain, normalised;
    } params[] = {
        {Param::DCO1Octave, 2, 0.5},     {Param::DCO1Waveform, 1.5, 0.5},
        {Param::DCO1Feet16, 1, 1},       {Param::DCO1Feet8, 1, 1},
        {Param::DCO1Feet4, 1, 1},        {Param::DCO1Feet2, 1, 1},
        {Param::DCO1Level, 0, 0.8},      {Param::DCOMode, 1, 1},
        {Param::DCO2Octave, 3, 1},       {Param::DCO2Waveform, 1, 0},
        {Param::DCO2Feet16, 1, 1},       {Param::DCO2Feet8, 1, 1},
        {Param::DCO2Feet4, 1, 1},        {Param::DCO2Feet2, 1, 1},
        {Param::DCO2Level, 0, 0.7},      {Param::DCO2Interval, 7, 7 / 12.0},
        {Param::DCO2Detune, 0, 0.3},     {Param::NoiseLevel, 0, god ? 0.4 : 0},
        {Param::VCFCutoff, 0, 0.6},      {Param::VCFResonance, 0, god ? 0.8 : 0},
        {Param::VCFKbdTrack, 0, 0.5},    {Param::VCFEGPolarity, 1, 1},
        {Param::VCFEGIntensity, 0, 0.5}, {Param::DEG1Attack, 0, 0.05},
        {Param::DEG1Decay, 0, 0.4},      {Param::DEG1BreakPoint, 0, 0.7},
        {Param::DEG1Slope, 0, 0.6},      {Param::DEG1Sustain, 0, 0.5},
        {Param::DEG1Release, 0, 0.3},    {Param::DEG2Attack, 0, 0.1},
        {Param::DEG2Decay, 0, 0.5},      {Param::DEG2BreakPoint, 0, 0.6},
        {Param::DEG2Slope, 0, 0.6},      {Param::DEG2Sustain, 0, 0.4},
        {Param::DEG2Release, 0, 0.3},    {Param::DEG3Attack, 0, 0.0},
        {Param::DEG3Decay, 0, 0.3},      {Param::DEG3BreakPoint, 0, 0.5},
        {Param::DEG3Slope, 0, 0.5},      {Param::DEG3Sustain, 0, 0.3},
        {Param::DEG3Release, 0, 0.3},    {Param::GodMode, 0, god ? 1.0 : 0.0},
        {Param::Velocity, 0, 0.5},
    };
    // Legacy Mode first: it decides how the envelopes store break points and sustain levels.
    v.setParam(Param::LegacyMode, 0, legacy ? 1.0 : 0.0);
    for (const auto& p : params) v.setParam(p.index, p.plain, p.normalised);
}

Result render(Case which, double rate, bool blockMode)
{
    constexpr int kVoices = 64;
    constexpr int kBlock = 128;
    const bool god = which == Case::God64;
    const int notes = which == Case::Held8 ? 8 : kVoices;
    // Polyphony: the render loop walks the voices in use only.
    const int inUse = which == Case::Held8 ? 8 : kVoices;

    BenchOwner owner;
    double pitchBend = 0.0;
    auto voices = std::make_unique<Voice[]>(kVoices);
    VCF shared;
    shared.useRate(rate);
    shared.resonance = 0.5;
    shared.coeffIndex = -1;
    shared.setCutoff(0.65, false);
    for (int i = 0; i < kVoices; ++i) {
        Voice& v = voices[i];
        v.setKestrel(&owner);
        v.pitchBendSource = &pitchBend;
        v.setSampleRate(rate);
        configure(v, god, which == Case::Legacy64);
    }
    for (int i = 0; i < notes; ++i) voices[i].setNoteOn(36 + (i * 7) % 60, 100, i + 1);

    const int tick = int(rate / 1000);
    int tickCount = 0, toTick = 0;
    uint64_t hash = 1469598103934665603ull;
    std::vector<double> out(kBlock);

    auto renderBlock = [&] {
        int n = 0;
        while (n < kBlock) {
            if (toTick == 0) {
                // A slow vibrato and filter sweep, so pitch indices and tables keep changing.
                const double lfo = std::sin(tickCount++ * 0.03);
                for (int i = 0; i < inUse; ++i) voices[i].update(40 * lfo, 300 * lfo);
                toTick = tick;
            }
            const int len = std::min(toTick, kBlock - n);
            if (!blockMode) {
                for (int k = n; k < n + len; ++k) {
                    bool ringing = !god && shared.isOn();
                    double s = 0.0;
                    for (int i = 0; i < inUse; ++i) {
                        s += voices[i].process();
                        ringing |= voices[i].active;
                    }
                    if (ringing && !god) s = shared.process(s, int(voices[0].vcfMod));
                    out[k] = s;
                }
            } else {
                bool any = false;
                for (int k = n; k < n + len; ++k) out[k] = 0.0;
                for (int i = 0; i < inUse; ++i) {
                    voices[i].addSamples(&out[n], len);
                    any |= voices[i].active;
                }
                if (!god)
                    for (int k = n; k < n + len; ++k)
                        if (any || shared.isOn()) out[k] = shared.process(out[k], int(voices[0].vcfMod));
            }
            toTick -= len;
            n += len;
        }
        for (double s : out) {
            uint64_t bits;
            std::memcpy(&bits, &s, sizeof bits);
            hash = (hash ^ bits) * 1099511628211ull;
        }
    };

    if (which == Case::Released64) {
        for (int i = 0; i < notes; ++i) voices[i].setNoteOff(false);
        for (int guard = 0; guard < 100000; ++guard) {
            bool any = false;
            for (int i = 0; i < kVoices; ++i) any |= voices[i].active;
            if (!any && !shared.isOn()) break;
            renderBlock();
        }
    }

    // The best of three 10-second renders: the machine may be shared.
    const long blocks = long(rate * 10) / kBlock;
    double seconds = 1e300;
    for (int run = 0; run < 3; ++run) {
        const auto start = std::chrono::steady_clock::now();
        for (long b = 0; b < blocks; ++b) renderBlock();
        seconds = std::min(seconds, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    const double samples = double(blocks) * kBlock;
    return {samples / rate / seconds, seconds * 1e9 / (samples * inUse), hash};
}

}  // namespace

int main(int argc, char** argv)
{
    // An optional argument picks one case (1 to 5).
    const int only = argc > 1 ? std::atoi(argv[1]) : 0;
    const struct {
        Case which;
        const char* name;
    } cases[] = {
        {Case::Held8, "8 held notes, both DCOs, all footages"},
        {Case::Held64, "64 held notes"},
        {Case::Legacy64, "64 held notes, Legacy Mode"},
        {Case::God64, "64 held notes, God Mode, noise, resonance"},
        {Case::Released64, "64 released silent voices"},
    };
    std::printf("Per-sample: every voice's process() summed sample by sample, then the shared filter.\n");
    std::printf("Stretches: each voice adds a control tick's stretch at once (addSamples).\n\n");
    std::printf("%-42s %6s | %12s %10s | %12s %10s\n", "case", "rate", "per-sample x", "ns/v-smp", "stretches x",
                "ns/v-smp");
    for (double rate : {48000.0, 96000.0})
        for (const auto& c : cases) {
            if (only && &c - cases + 1 != only) continue;
            const Result a = render(c.which, rate, false);
            const Result b = render(c.which, rate, true);
            std::printf("%-42s %6.0f | %12.1f %10.2f | %12.1f %10.2f%s\n", c.name, rate, a.realTime, a.nsPerVoiceSample,
                        b.realTime, b.nsPerVoiceSample,
                        c.which != Case::God64 && a.hash != b.hash ? "  (outputs differ!)" : "");
        }
    std::printf("\nReal-time factor: seconds of audio per second of rendering, best of three 10 s runs;\n"
                "ns/v-smp: nanoseconds per voice in use and sample (64 in use, or 8 for the first case).\n");
    return 0;
}
