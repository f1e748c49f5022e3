// Prints the cost of the voice engine: rendered at 48 and 96 kHz in 128-sample blocks,
// voices updated at every control tick (rate / 1000 samples) and summed per sample into the
// shared filter, as the plug-in's render loop does: once with one voice at a time, once with
// voices side by side in the widest lanes the processor has.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <vector>

#include "case_argument.h"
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

// One render of a case: its voices, shared filter and noise, kept from run to run.
class Engine {
public:
    static constexpr int kVoices = 64;
    static constexpr int kBlock = 128;

    Engine(Case which, double rate, int laneWidth)
        : god(which == Case::God64)
        // Polyphony: the render loop walks the voices in use only.
        , inUse(which == Case::Held8 ? 8 : kVoices)
        , laneWidth(laneWidth)
        , tick(int(rate / 1000))
        , voices(std::make_unique<Voice[]>(kVoices))
        , out(kBlock)
        // God-Mode noise in the order the plug-in draws it: in each sample, the voices in order.
        , noise(kBlock * kVoices)
    {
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
        for (int i = 0; i < inUse; ++i) voices[i].setNoteOn(36 + (i * 7) % 60, 100, i + 1);
        if (which == Case::Released64) {
            Voice::setLaneWidth(laneWidth);
            for (int i = 0; i < inUse; ++i) voices[i].setNoteOff(false);
            for (int guard = 0; guard < 100000 && (anyActive() || shared.isOn()); ++guard) renderBlock();
        }
    }

    // Seconds taken to render `blocks` blocks.
    double run(long blocks)
    {
        Voice::setLaneWidth(laneWidth);
        const auto start = std::chrono::steady_clock::now();
        for (long b = 0; b < blocks; ++b) renderBlock();
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    uint64_t hash = 1469598103934665603ull;  // of every output sample's bits

private:
    bool anyActive() const
    {
        for (int i = 0; i < kVoices; ++i)
            if (voices[i].active) return true;
        return false;
    }

    void renderBlock()
    {
        int n = 0;
        while (n < kBlock) {
            if (toTick == 0) {
                // A slow vibrato and filter sweep, so pitch indices and tables keep changing.
                const double lfo = std::sin(tickCount++ * 0.03);
                for (int i = 0; i < inUse; ++i) voices[i].update(40 * lfo, 300 * lfo);
                toTick = tick;
            }
            const int len = std::min(toTick, kBlock - n);
            int sounding = 0;
            for (int i = 0; i < inUse; ++i)
                if (voices[i].active) group[sounding++] = &voices[i];
            const bool any = sounding > 0;
            if (god)
                for (int k = 0; k < len; ++k)
                    for (int j = 0; j < sounding; ++j) noise[k * sounding + j] = owner.getNoise();
            for (int k = n; k < n + len; ++k) out[k] = 0.0;
            Voice::addVoices(group, sounding, &out[n], len, god ? noise.data() : nullptr);
            if (!god)
                for (int k = n; k < n + len; ++k)
                    if (any || shared.isOn()) out[k] = shared.process(out[k], int(voices[0].vcfMod));
            toTick -= len;
            n += len;
        }
        for (double s : out) {
            uint64_t bits;
            std::memcpy(&bits, &s, sizeof bits);
            hash = (hash ^ bits) * 1099511628211ull;
        }
    }

    const bool god;
    const int inUse;
    const int laneWidth;
    const int tick;
    int tickCount = 0, toTick = 0;
    BenchOwner owner;
    double pitchBend = 0.0;
    std::unique_ptr<Voice[]> voices;
    VCF shared;
    Voice* group[kVoices];
    std::vector<double> out;
    std::vector<double> noise;
};

// Both paths over the same case, in turns, so that a change in the machine's load touches both
// alike: the best of 15 renders of 3 s of audio by each.
void compare(Case which, double rate, Result& one, Result& lanes)
{
    Engine engines[2] = {{which, rate, 1}, {which, rate, Voice::widestLanes()}};
    const long blocks = long(rate * 3) / Engine::kBlock;
    double best[2] = {1e300, 1e300};
    for (int run = 0; run < 15; ++run)
        for (int p = 0; p < 2; ++p) best[p] = std::min(best[p], engines[p].run(blocks));
    const double samples = double(blocks) * Engine::kBlock;
    const int inUse = which == Case::Held8 ? 8 : Engine::kVoices;
    Result* results[2] = {&one, &lanes};
    for (int p = 0; p < 2; ++p)
        *results[p] = {samples / rate / best[p], best[p] * 1e9 / (samples * inUse), engines[p].hash};
}

}  // namespace

int main(int argc, char** argv)
{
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
    constexpr int kCases = static_cast<int>(std::size(cases));
    // An optional argument picks one case.
    int only = 0;
    if (argc > 2 || (argc == 2 && !parseCaseNumber(argv[1], kCases, only)))
        return refuseCase("engine_bench", argc > 2 ? argv[2] : argv[1], kCases, "engine_bench [N]");
    std::printf("Voices one at a time and side by side (%d lanes) in the same run.\n\n", Voice::widestLanes());
    std::printf("%-42s %6s | %10s %9s | %10s %9s | %6s\n", "case", "rate", "one x", "ns/v-smp", "lanes x", "ns/v-smp",
                "ratio");
    for (double rate : {48000.0, 96000.0})
        for (const auto& c : cases) {
            if (only && &c - cases + 1 != only) continue;
            Result a, b;
            compare(c.which, rate, a, b);
            std::printf("%-42s %6.0f | %10.1f %9.2f | %10.1f %9.2f | %5.2fx%s\n", c.name, rate, a.realTime,
                        a.nsPerVoiceSample, b.realTime, b.nsPerVoiceSample, b.realTime / a.realTime,
                        a.hash != b.hash ? "  (outputs differ!)" : "");
        }
    std::printf("\nReal-time factor: seconds of audio per second of rendering, best of 15 runs of 3 s;\n"
                "ns/v-smp: nanoseconds per voice in use and sample (64 in use, or 8 for the first case);\n"
                "ratio: side by side over one at a time.\n");
    return 0;
}
