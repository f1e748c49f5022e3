/*
 * Checks that voices rendered in lanes of two or four give exactly the doubles they give when
 * rendered one at a time. Each case is rendered with width 1 as the reference, then with the wider
 * widths on offer, and the results are compared bit by bit. The render helper builds fresh voices
 * and restarts its noise sequence for each run, so two runs of a case differ in nothing but lane
 * width. That width is set by a static call rather than on a voice, so the helper puts the widest
 * one back before it returns.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

#include "param.h"
#include "voice.h"

namespace {

class Owner final : public VoiceOwner {
public:
    // There are 128 pitch steps to a semitone, so note 60 gives 7680.
    int getFrequency(int note) override { return note * 128; }
    double getNoise() override { return 0.0; }
};

struct Case {
    const char* name;
    double rate;
    int voices;
    bool legacy, god;
    bool someOutOfGodMode;  // every third voice is left out of God Mode, as after a switch
    double noise, resonance;
    int pattern;  // varies footages, waveforms, levels and envelopes from voice to voice
};

// Voice i's settings: neighbours in a lane group differ in footages, waveform, levels,
// velocity and whether their envelopes move or hold still.
void configure(Voice& v, const Case& c, int i)
{
    // Stepping by 7 changes k % 4, k % 3 and k % 5 from each voice to the next. With pattern 0,
    // voice 1 has k = 7: octave 3, the first three DCO1 footages on, the fourth off, and held
    // envelopes.
    const int k = i * 7 + c.pattern;
    v.setParam(Param::LegacyMode, 0, c.legacy ? 1 : 0);
    v.setParam(Param::GodMode, 0, c.god && !(c.someOutOfGodMode && i % 3 == 2) ? 1 : 0);
    v.setParam(Param::DCO1Octave, k % 4, (k % 4) / 3.0);
    v.setParam(Param::DCO1Waveform, k % 2, k % 2);
    v.setParam(Param::DCO2Octave, (k + 1) % 4, ((k + 1) % 4) / 3.0);
    v.setParam(Param::DCO2Waveform, (k + 1) % 2, (k + 1) % 2);
    for (int f = 0; f < 4; ++f) {
        v.setParam(Param::DCO1Feet16 + f, 0, (k >> f & 1) ? 1 : 0);
        v.setParam(Param::DCO2Feet16 + f, 0, ((k + 5) >> f & 1) ? 1 : 0);
    }
    v.setParam(Param::DCO1Level, 0, k % 5 == 0 ? 0.0 : 0.8);
    v.setParam(Param::DCOMode, 0, k % 3 == 0 ? 0 : 1);
    v.setParam(Param::DCO2Level, 0, 0.6);
    v.setParam(Param::DCO2Interval, 4, 4 / 12.0);
    v.setParam(Param::DCO2Detune, 0, 0.3);
    v.setParam(Param::NoiseLevel, 0, c.noise);
    v.setParam(Param::VCFCutoff, 0, 0.5);
    v.setParam(Param::VCFResonance, 0, c.resonance);
    v.setParam(Param::VCFKbdTrack, 0, 0.5);
    v.setParam(Param::VCFEGPolarity, 0, k % 2);
    v.setParam(Param::VCFEGIntensity, 0, 0.7);
    v.setParam(Param::Velocity, 0, 0.6);
    const bool still = k % 4 == 3;
    for (int deg : {Param::DEG1Attack, Param::DEG2Attack, Param::DEG3Attack}) {
        const double moving[6] = {0.1, 0.3, 0.6, 0.4, 0.3, 0.2};
        // Break and sustain are both 1.0 and attack and decay are zero, so once at the top the
        // level has nowhere to go until the note is released.
        const double held[6] = {0.0, 0.0, 1.0, 0.0, 1.0, 0.1};
        for (int p = 0; p < 6; ++p) v.setParam(deg + p, 0, still ? held[p] : moving[p]);
    }
}

// Renders the case as the instrument does: every control tick each voice is updated, then the
// tick's samples go in stretches of uneven length, with God-Mode noise drawn per sample in
// voice order. Notes start staggered, some are released and some stolen inside lane groups.
std::vector<double> render(const Case& c, int laneWidth)
{
    Voice::setLaneWidth(laneWidth);
    Owner owner;
    std::vector<Voice> voices(c.voices);
    for (int i = 0; i < c.voices; ++i) {
        voices[i].setKestrel(&owner);
        voices[i].setSampleRate(c.rate);
        configure(voices[i], c, i);
    }
    // One control tick is a millisecond: 48 samples at 48 kHz, and 44 at 44.1 kHz because the
    // fraction is dropped.
    const int tick = static_cast<int>(c.rate / 1000);
    std::vector<double> out;
    std::vector<double> noise(tick * c.voices);
    std::vector<double> mix(tick);
    std::vector<Voice*> group(c.voices);
    // Each run must start from the same seed, or the widths would be compared on different noise.
    uint32_t seed = 1;
    for (int t = 0; t < 160; ++t) {
        for (int i = 0; i < c.voices; ++i) {
            // Notes are 40 + (5i mod 48), so 40 to 87, and velocities 40 + (11i mod 88), so 40 to
            // 127. Voice 10 gets note 42 at velocity 62.
            if (t == i % 3) voices[i].setNoteOn(40 + 5 * i % 48, 40 + 11 * i % 88, t);
            if (t == 50 + 4 * i && i % 2 == 1) voices[i].setNoteOff(true);
            // Voice 1 was released at tick 54 and starts again here, while voice 4 is still held
            // and has its note replaced.
            if (t == 80 && i % 3 == 1) voices[i].setNoteOn(70 - i, 100, t);
            voices[i].update(20.0 * std::sin(t * 0.2 + i), 0.3 * t - 20);
        }
        for (int done = 0; done < tick;) {
            // A tick of 48 samples is cut into 7, 29 and 12.
            const int len = std::min(tick - done, done == 0 ? 7 : 29);
            int n = 0;
            // The group is gathered again for each stretch, in voice order, which settles which
            // noise value goes to which voice.
            for (Voice& v : voices)
                if (v.active) group[n++] = &v;
            for (int s = 0; s < len; ++s)
                for (int j = 0; j < n; ++j) {
                    seed = seed * 1664525u + 1013904223u;
                    // The values lie sample by sample, n to a sample. The factor is about 2 to the
                    // power -31, which brings the signed number to between -1 and 1.
                    noise[s * n + j] = static_cast<int32_t>(seed) * 4.6566129e-10;
                }
            std::fill_n(mix.begin(), len, 0.0);
            Voice::addVoices(group.data(), n, mix.data(), len, c.god ? noise.data() : nullptr);
            out.insert(out.end(), mix.begin(), mix.begin() + len);
            done += len;
        }
    }
    Voice::setLaneWidth(Voice::widestLanes());
    return out;
}

TEST(VoiceLanes, SideBySideMatchesOneAtATimeBitForBit)
{
    const Case cases[] = {
        {"outside God Mode, current, 8 voices", 48000, 8, false, false, false, 0, 0, 0},
        {"outside God Mode, legacy, 8 voices", 48000, 8, true, false, false, 0, 0, 1},
        {"outside God Mode, 7 voices, 44.1 kHz", 44100, 7, false, false, false, 0, 0, 2},
        {"outside God Mode, legacy, 5 voices, 96 kHz", 96000, 5, true, false, false, 0, 0, 3},
        {"God Mode, one voice", 48000, 1, false, true, false, 0, 0, 4},
        {"God Mode, three voices", 48000, 3, false, true, false, 0.5, 0.7, 5},
        {"God Mode, noise, resonance", 48000, 16, false, true, false, 0.6, 0.9, 6},
        {"God Mode, legacy, noise, resonance", 48000, 13, true, true, false, 0.6, 0.9, 7},
        {"God Mode, no noise, 44.1 kHz", 44100, 9, false, true, false, 0, 0.5, 8},
        {"God Mode, legacy, 96 kHz", 96000, 11, true, true, false, 0.3, 1.0, 9},
        {"God Mode, 64 voices", 48000, 64, false, true, false, 0.4, 0.8, 10},
        {"God Mode beside voices outside it", 48000, 12, false, true, true, 0.5, 0.8, 11},
    };
    for (const Case& c : cases) {
        const std::vector<double> reference = render(c, 1);
        bool sounded = false;
        // Without this check, two silent renders would agree and the case would prove nothing.
        for (double s : reference) sounded |= s != 0.0;
        EXPECT_TRUE(sounded) << c.name;
        for (int width : {2, 4}) {
            if (width > Voice::widestLanes()) continue;
            const std::vector<double> lanes = render(c, width);
            ASSERT_EQ(lanes.size(), reference.size());
            // Comparing the bits also tells 0.0 from -0.0, which == would let pass.
            for (size_t k = 0; k < reference.size(); ++k)
                ASSERT_EQ(std::bit_cast<uint64_t>(lanes[k]), std::bit_cast<uint64_t>(reference[k]))
                    << c.name << ", " << width << " lanes, sample " << k;
        }
    }
}

}  // namespace
