/*
 * Tests one voice against worked values, and its stretch rendering against its sample-by-sample
 * rendering. The fixture joins a voice with very short envelopes to a fake owner, which supplies
 * pitch and noise and counts the noise draws. The tests follow the order the voice expects: set
 * parameters, start a note, call update once per control tick, then process once per sample.
 * Several of them turn on what has to wait for the next update, such as the oscillators' phase
 * increments and the voice becoming inactive.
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

class FakeOwner final : public VoiceOwner {
public:
    // detune is added in pitch steps of 1/128 semitone, so a test can tell that the pitch came
    // from the owner and not from the note number alone.
    int getFrequency(int note) override { return note * 128 + detune; }
    double getNoise() override
    {
        // The count lets a test check that exactly one noise value is drawn per sample.
        ++noiseCalls;
        return noise;
    }
    int detune = 0;
    double noise = 0.0;
    int noiseCalls = 0;
};

// Offsets from an envelope's attack parameter. They hold only while the six parameters of each DEG
// stay consecutive and in this order.
enum : int { kAttack = 0, kDecay, kBreak, kSlope, kSustain, kRelease };

struct VoiceTest : ::testing::Test {
    FakeOwner owner;
    Voice voice;

    // DCOMode is left alone here, so the voice starts with DCO2 and DEG2 unused even though DCO2
    // has a level. Tests that need the second oscillator set the mode to 1 themselves.
    void SetUp() override
    {
        voice.setKestrel(&owner);
        voice.setSampleRate(44100);
        const struct {
            int index;
            double plain, normalised;
        } params[] = {
            {Param::DCO1Octave, 3, 1}, {Param::DCO1Waveform, 2, 1}, {Param::DCO1Feet16, 1, 1},
            {Param::DCO1Level, 0, 1},  {Param::DCO2Octave, 3, 1},   {Param::DCO2Waveform, 2, 1},
            {Param::DCO2Feet16, 1, 1}, {Param::DCO2Level, 0, 1},    {Param::VCFCutoff, 0, 1},
        };
        for (const auto& p : params) voice.setParam(p.index, p.plain, p.normalised);
        // Instant attack and decay, held at 0.6, quick release, for all three envelopes.
        for (int deg : {Param::DEG1Attack, Param::DEG2Attack, Param::DEG3Attack})
            setEnvelope(deg, 0.0, 0.0, 0.6, 0.5, 0.6, 0.0);
    }

    // The values are normalised and go in the order attack, decay, break, slope, sustain, release.
    void setEnvelope(int deg, double a, double d, double b, double s, double l, double r)
    {
        const double values[6] = {a, d, b, s, l, r};
        for (int i = 0; i < 6; ++i) voice.setParam(deg + i, 0, values[i]);
    }

    // Runs one control tick of 44 samples; returns the last sample.
    double tick(double pitchMod = 0.0, double vcfMod = 0.0)
    {
        voice.update(pitchMod, vcfMod);
        double s = 0.0;
        for (int i = 0; i < 44; ++i) s = voice.process();
        return s;
    }

    // Break and sustain are both 0.6 in the fixture, so the level already stands at its final
    // value when the slope stage begins. That is why reaching Slope counts as sustaining here.
    void holdUntilSustain()
    {
        // The limit of 2000 ticks turns an envelope that never gets there into a failed assertion
        // instead of an endless loop.
        for (int i = 0; i < 2000 && voice.deg1.state != DEG::Slope; ++i) tick();
        ASSERT_EQ(voice.deg1.state, DEG::Slope);
        ASSERT_EQ(voice.deg1.level, 0.6);
    }
};

}  // namespace

TEST_F(VoiceTest, StartsDefinedAndSilent)
{
    // A fresh voice is used because the fixture's own already has an owner and parameters.
    Voice v;
    ASSERT_NE(v.pitchBendSource, nullptr);
    EXPECT_EQ(*v.pitchBendSource, 0.0);
    EXPECT_EQ(v.dco1.pitchBendSource, v.pitchBendSource);
    EXPECT_EQ(v.owner->getFrequency(60), 7680);  // no owner yet: equal temperament
    EXPECT_FALSE(v.active);
    EXPECT_EQ(v.process(), 0.0);
    // An inactive voice still takes over the filter modulation it is given.
    v.update(0, 123);
    EXPECT_EQ(v.vcfMod, 123);
}

// The rows fit gain = 1 - sensitivity x (1 - velocity / 127). Velocity 0 at sensitivity 0.5 gives
// 0.5, and at sensitivity 0 the velocity has no effect.
TEST_F(VoiceTest, VelocityGain)
{
    struct Case {
        int velocity;
        double sensitivity, gain;
    };
    const Case cases[] = {
        {127, 1.0, 1.0}, {127, 0.3, 1.0},       {0, 1.0, 0.0}, {0, 0.0, 1.0},
        {90, 0.0, 1.0},  {64, 1.0, 64 / 127.0}, {0, 0.5, 0.5},
    };
    for (const Case& c : cases) {
        voice.setParam(Param::Velocity, 0, c.sensitivity);
        voice.setNoteOn(60, c.velocity, 1);
        EXPECT_NEAR(voice.velocityGain, c.gain, 1e-15) << c.velocity << " " << c.sensitivity;
    }
}

// The offset is (note - centre) x 128 x track. The centre is note 60, except in legacy mode at
// half tracking, where it is 84: note 72 then gives -12 x 128 x 0.5 = -768 instead of 768.
TEST_F(VoiceTest, KeyboardTrackingOffset)
{
    struct Case {
        double track;
        bool legacy;
        int note;
        double offset;
    };
    const Case cases[] = {
        {0.5, false, 72, 768},  {0.5, true, 72, -768}, {0.5, true, 84, 0},     {0.5, false, 60, 0},
        {1.0, false, 72, 1536}, {1.0, true, 72, 1536}, {1.0, true, 36, -3072}, {0.0, true, 100, 0},
    };
    for (const Case& c : cases) {
        voice.setParam(Param::LegacyMode, 0, c.legacy ? 1 : 0);
        voice.setParam(Param::VCFKbdTrack, 0, c.track);
        voice.setNoteOn(c.note, 100, 1);
        EXPECT_DOUBLE_EQ(voice.kbdOffset, c.offset) << c.track << " " << c.legacy << " " << c.note;
    }
}

TEST_F(VoiceTest, PitchFollowsAtTheNextTick)
{
    owner.detune = 5;
    voice.setNoteOn(60, 127, 1);
    EXPECT_EQ(voice.pitch, 7685);
    // The note on has stored the pitch, but the increment is written by update, which has not run
    // yet.
    EXPECT_EQ(voice.dco1.phaseInc, 0u);
    tick(10);
    const RateTables& t = RateTables::forRate(44100);
    // 60 x 128 + 5 from the owner + 10 of modulation = 7695, the index into the rate's table.
    EXPECT_EQ(voice.dco1.phaseInc, t.freq2PhInc[7695]);
    EXPECT_EQ(voice.dco2.phaseInc, 0u);  // DCO mode single: the second is not updated
    voice.setNoteOn(72, 127, 2);
    voice.process();
    EXPECT_EQ(voice.dco1.phaseInc, t.freq2PhInc[7695]);  // not before the tick
    tick(10);
    EXPECT_EQ(voice.dco1.phaseInc, t.freq2PhInc[72 * 128 + 15]);
}

// Both envelopes stand at 0.6, so their square, 0.36, is a common factor, and outside God Mode the
// velocity gain enters once.
TEST_F(VoiceTest, OutputIsOscillatorTimesLevelTimesEnvelopeSquared)
{
    voice.setParam(Param::DCOMode, 1, 1.0);
    voice.setParam(Param::DCO1Level, 0, 0.5);
    voice.setParam(Param::DCO2Level, 0, 0.25);
    voice.setParam(Param::Velocity, 0, 1.0);
    voice.setNoteOn(69, 100, 1);
    holdUntilSustain();
    // holdUntilSustain watches DEG1 alone, so DEG2 has to be checked separately before 0.36 may be
    // used for both oscillators.
    ASSERT_EQ(voice.deg2.level, 0.6);
    // The copies start from the same phase and increment as the voice's own oscillators. They stay
    // in step because no update is called in the loop below, which could change the increments.
    DCO a = voice.dco1, b = voice.dco2;
    for (int i = 0; i < 200; ++i) {
        const double expected = (a.process() * 0.5 + b.process() * 0.25) * 0.36 * (100 / 127.0);
        ASSERT_NEAR(voice.process(), expected, 1e-15) << i;
    }
}

TEST_F(VoiceTest, SilentOscillatorsAreNotAdvanced)
{
    voice.setParam(Param::DCO1Level, 0, 0.0);
    voice.setNoteOn(60, 127, 1);
    tick();
    EXPECT_EQ(voice.dco1.phase, 0u);  // level 0: frozen
    EXPECT_EQ(voice.dco2.phase, 0u);
    EXPECT_FALSE(voice.deg2.isOn());  // DCO mode single: DEG2 never starts
}

// The end of a note has two steps: process runs the envelopes down to silence, and the next update
// notices this and clears active. Until then the voice counts as active although it puts out
// zeros.
TEST_F(VoiceTest, BecomesInactiveAtTheTickAfterItsEnvelopesEnd)
{
    voice.setNoteOn(60, 127, 1);
    tick();
    voice.setNoteOff(false);
    EXPECT_FALSE(voice.gate);
    int samples = 0;
    while (voice.deg1.isOn()) {
        voice.process();
        ++samples;
    }
    // Even a release setting of 0 takes some samples, but it has to be over within about 23 ms.
    EXPECT_LT(samples, 1000);
    EXPECT_TRUE(voice.active);
    EXPECT_EQ(voice.process(), 0.0);
    voice.update(0, 0);
    EXPECT_FALSE(voice.active);
    // Once the voice is inactive, process must return zero without moving the oscillator.
    const uint32_t phase = voice.dco1.phase;
    EXPECT_EQ(voice.process(), 0.0);
    EXPECT_EQ(voice.dco1.phase, phase);
}

// keyDown follows the key, while gate stays open as long as either the key or the pedal holds the
// note. The release starts when the gate closes, not when the key goes up.
TEST_F(VoiceTest, SustainHoldsReleasedKeys)
{
    voice.setNoteOn(60, 127, 1);
    tick();
    voice.setSustain(true);
    voice.setSustain(false);  // key still held: nothing changes
    EXPECT_TRUE(voice.gate);
    EXPECT_NE(voice.deg1.state, DEG::Release);
    voice.setSustain(true);
    voice.setNoteOff(false);
    EXPECT_FALSE(voice.keyDown);
    EXPECT_TRUE(voice.gate);
    EXPECT_NE(voice.deg1.state, DEG::Release);
    voice.setSustain(false);
    EXPECT_FALSE(voice.gate);
    EXPECT_EQ(voice.deg1.state, DEG::Release);
    // A forced note off ignores the pedal.
    voice.setNoteOn(60, 127, 2);
    tick();
    voice.setSustain(true);
    voice.setNoteOff(true);
    EXPECT_FALSE(voice.gate);
    EXPECT_EQ(voice.deg1.state, DEG::Release);
}

// Switching God Mode in either direction lets a sounding note go, with key and gate both cleared.
// A new note has to be started to hear the other mode.
TEST_F(VoiceTest, GodModeSwitchReleasesTheVoice)
{
    // With the second oscillator on, DEG2 runs too, so its release can be checked along with
    // DEG1's.
    voice.setParam(Param::DCOMode, 1, 1.0);
    voice.setNoteOn(60, 127, 1);
    tick();
    voice.setParam(Param::GodMode, 1, 1.0);
    EXPECT_TRUE(voice.godMode);
    EXPECT_FALSE(voice.keyDown);
    EXPECT_FALSE(voice.gate);
    EXPECT_EQ(voice.deg1.state, DEG::Release);
    EXPECT_EQ(voice.deg2.state, DEG::Release);
    voice.setNoteOn(60, 127, 2);
    EXPECT_TRUE(voice.deg3.isOn());  // God Mode starts the filter envelope
    tick();
    voice.setParam(Param::GodMode, 0, 0.0);
    EXPECT_EQ(voice.deg3.state, DEG::Release);
}

TEST_F(VoiceTest, GodModeNoiseCarriesTheVelocityTwice)
{
    // Noise only, through the voice's own filter: the output scales with the velocity gain squared.
    auto render = [&](int velocity) {
        Voice v;
        FakeOwner o;
        // A constant in place of random noise makes the last sample depend on nothing but the
        // velocity.
        o.noise = 1e-3;
        v.setKestrel(&o);
        v.setSampleRate(44100);
        v.setParam(Param::GodMode, 1, 1.0);
        v.setParam(Param::Velocity, 0, 1.0);
        v.setParam(Param::NoiseLevel, 0, 0.8);
        v.setParam(Param::VCFCutoff, 0, 0.7);
        for (int i = 0; i < 6; ++i) v.setParam(Param::DEG1Attack + i, 0, i == kBreak || i == kSustain ? 0.6 : 0.0);
        for (int i = 0; i < 6; ++i) v.setParam(Param::DEG3Attack + i, 0, i == kBreak || i == kSustain ? 0.6 : 0.0);
        v.setNoteOn(60, velocity, 1);
        double last = 0.0;
        // This is 100 ms, time for envelope and filter to settle, with an update every 44 samples
        // as in tick().
        for (int i = 0; i < 4410; ++i) {
            if (i % 44 == 0) v.update(0, 0);
            last = v.process();
        }
        EXPECT_EQ(o.noiseCalls, 4410);
        return last;
    };
    const double full = render(127), half = render(64);
    const double g = 64 / 127.0;
    // Held at e = 0.6 with a zero envelope amount: the filter sees noise x 0.8 x 0.36 x g.
    EXPECT_NEAR(half / full, g * g, 1e-6);
    // The ratio would mean little if both outputs were close to zero.
    EXPECT_GT(full, 1e-5);
}

// In God Mode, finished envelopes are not enough to end a voice: the resonant filter may still be
// sounding, and clearing active then would cut off its tail.
TEST_F(VoiceTest, GodModeVoiceStaysActiveWhileItsFilterRings)
{
    voice.setParam(Param::GodMode, 1, 1.0);
    voice.setParam(Param::VCFCutoff, 0, 0.3);
    voice.setParam(Param::VCFResonance, 0, 0.9);
    EXPECT_EQ(voice.vcf.coeffIndex, -1);
    voice.setNoteOn(60, 127, 1);
    tick();
    voice.setNoteOff(false);
    while (voice.deg1.isOn() || voice.deg3.isOn()) voice.process();
    // Both envelopes are over at this update, so the filter is what keeps the voice active.
    voice.update(0, 0);
    ASSERT_TRUE(voice.vcf.isOn());
    EXPECT_TRUE(voice.active);
    int ticks = 0;
    // Ticks are counted so that a filter that never dies away fails the test instead of hanging
    // it.
    while (voice.active && ticks < 100000) {
        tick();
        ++ticks;
    }
    EXPECT_FALSE(voice.active);
    EXPECT_FALSE(voice.vcf.isOn());
}

TEST_F(VoiceTest, FilterParametersAndPolarity)
{
    voice.setParam(Param::VCFCutoff, 0, 0.5);
    EXPECT_EQ(voice.vcf.currentIndex, 8640);  // inactive: jumps
    voice.setNoteOn(60, 127, 1);
    voice.setParam(Param::VCFCutoff, 0, 0.6);
    EXPECT_EQ(voice.vcf.currentIndex, 8640);  // sounding: glides
    // The step is positive because the new cutoff lies above the current index.
    EXPECT_EQ(voice.vcf.glideStep, 1);

    voice.setParam(Param::VCFEGIntensity, 0, 0.4);
    EXPECT_EQ(voice.egIntensity, 0.4);
    voice.setParam(Param::VCFEGPolarity, 0, 0.0);
    // Polarity supplies the sign and intensity the size, and either may be set first. An intensity
    // set later keeps the negative sign, as the next value shows.
    EXPECT_EQ(voice.egIntensity, -0.4);
    voice.setParam(Param::VCFEGIntensity, 0, 0.7);
    EXPECT_EQ(voice.egIntensity, -0.7);
    voice.setParam(Param::VCFEGPolarity, 1, 1.0);
    EXPECT_EQ(voice.egIntensity, 0.7);

    // The mode has to reach the parts inside the voice: oscillators, envelopes and filter.
    voice.setParam(Param::LegacyMode, 1, 1.0);
    EXPECT_TRUE(voice.dco2.legacy);
    EXPECT_TRUE(voice.deg3.legacy);
    EXPECT_EQ(voice.vcf.feedbackScale, 3.9);
}

// A stretch rendered at once must be, bit for bit, what sample-by-sample calls give: for
// each timing law, with either oscillator silent, DCO2 off, and envelopes still or moving.
TEST(VoiceStretch, AddSamplesMatchesProcessBitForBit)
{
    struct Case {
        const char* name;
        bool legacy, dco2On;
        double level1, level2;
        double attack, decay, breakPoint, slope, sustain;
        bool releaseMidway;
    };
    const Case cases[] = {
        {"current, both, moving", false, true, 1, 1, 0.3, 0.4, 0.5, 0.6, 0.2, false},
        {"legacy, both, moving", true, true, 1, 0.5, 0.3, 0.4, 0.5, 0.6, 0.2, false},
        {"legacy, held still", true, true, 1, 1, 0, 0, 1, 0, 1, false},
        {"current, DCO1 silent", false, true, 0, 1, 0.1, 0.2, 0.7, 0.3, 0.7, false},
        {"legacy, DCO2 off", true, false, 1, 1, 0.2, 0.3, 0.4, 0.5, 0.6, false},
        {"current, released", false, true, 1, 1, 0, 0.1, 0.8, 0.2, 0.5, true},
        {"legacy, released", true, true, 1, 1, 0, 0.1, 0.8, 0.2, 0.5, true},
    };
    for (const Case& c : cases) {
        Voice byStretch, bySample;
        // Both voices get identical settings and the same note, so a difference in output can come
        // only from the way they are rendered.
        for (Voice* v : {&byStretch, &bySample}) {
            v->setSampleRate(48000);
            v->setParam(Param::DCOMode, 0, c.dco2On ? 1 : 0);
            v->setParam(Param::DCO1Level, 0, c.level1);
            v->setParam(Param::DCO2Level, 0, c.level2);
            v->setParam(Param::LegacyMode, 0, c.legacy ? 1 : 0);
            for (int i : {Param::DCO1Feet16, Param::DCO1Feet8, Param::DCO1Feet4, Param::DCO1Feet2, Param::DCO2Feet16,
                          Param::DCO2Feet8, Param::DCO2Feet4, Param::DCO2Feet2})
                v->setParam(i, 0, 1);
            v->setParam(Param::DCO1Waveform, 2, 0.4);
            v->setParam(Param::DCO2Waveform, 2, 0.8);
            v->setParam(Param::DCO2Detune, 0, 0.5);
            for (int deg : {Param::DEG1Attack, Param::DEG2Attack}) {
                const double values[6] = {c.attack, c.decay, c.breakPoint, c.slope, c.sustain, 0.3};
                for (int i = 0; i < 6; ++i) v->setParam(deg + i, 0, values[i]);
            }
            v->setNoteOn(57, 100, 1);
        }
        // 48 samples are one control tick at 48 kHz.
        std::vector<double> stretch(48), samples(48);
        for (int t = 0; t < 400; ++t) {
            if (c.releaseMidway && t == 200)
                for (Voice* v : {&byStretch, &bySample}) v->setNoteOff(true);
            // The modulation moves from tick to tick, so the increments change between stretches
            // but not within one.
            const double pitchMod = 30.0 * std::sin(t * 0.1);
            byStretch.update(pitchMod, 0);
            bySample.update(pitchMod, 0);
            // addSamples adds to what the buffer holds, so it has to be cleared for each tick.
            std::fill(stretch.begin(), stretch.end(), 0.0);
            byStretch.addSamples(stretch.data(), 48);
            for (int i = 0; i < 48; ++i) samples[i] = bySample.process();
            // The stretch was added to 0.0, which turns -0.0 into 0.0. Adding 0.0 to the single
            // samples does the same to them, otherwise the bits could differ on a zero.
            for (int i = 0; i < 48; ++i)
                ASSERT_EQ(std::bit_cast<uint64_t>(stretch[i]), std::bit_cast<uint64_t>(0.0 + samples[i]))
                    << c.name << " tick " << t << " sample " << i;
        }
    }
}
