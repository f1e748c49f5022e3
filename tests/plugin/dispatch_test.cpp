/*
 * Checks what the engine does when a parameter changes: a value is set, dispatch runs, and the
 * tests read the derived engine fields or the rendered samples. Several fields depend on more than
 * one parameter, so tests change these in turn and expect the result to be worked out again from
 * all of them. One test dispatches from a second thread while a block is marked as rendering,
 * where the value is stored at once but its effect waits for the next render call.
 */
#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>
#include <mutex>
#include <thread>
#include <vector>

#include "play_fixture.h"

namespace {

using play::PlayTest;
using play::TimedMsg;

double normalized(Kestrel& k, int paramIdx)
{
    return k.GetParam(paramIdx)->GetNormalized();
}

// The MG increment that a rate value gives.
double mgIncrement(double rate)
{
    // Runs the rate through the oscillator's own setRate, so expected values need not repeat its
    // formula.
    MG mg;
    mg.setRate(rate);
    return mg.increment;
}

TEST_F(PlayTest, PolyphonyFollowsDcoModeAndVoices)
{
    struct Case {
        int dcoMode, voices, polyphony;
    };
    // Mode 2 halves the 8 voices to 4; with Voices at 1 there are 64 in either mode.
    for (const Case c : {Case{1, 0, 8}, Case{2, 0, 4}, Case{1, 1, 64}, Case{2, 1, 64}}) {
        k->setPlain(Param::DCOMode, c.dcoMode);
        k->setPlain(Param::Voices, c.voices);
        EXPECT_EQ(k->polyphony, c.polyphony) << c.dcoMode << " " << c.voices;
    }
}

TEST_F(PlayTest, PolyphonyAndGodModeChangesReleaseAllNotes)
{
    k->setNoteOn(60, 100);
    // Writing the value already in force must not cut held notes; only a real change releases
    // them.
    k->setPlain(Param::Voices, 0);  // unchanged
    EXPECT_FALSE(k->pressedKeys.empty());
    k->setPlain(Param::Voices, 1);
    EXPECT_TRUE(k->pressedKeys.empty());
    EXPECT_TRUE(k->gatedNotes().empty());

    k->setNoteOn(60, 100);
    k->setPlain(Param::GodMode, 0);  // unchanged
    EXPECT_FALSE(k->pressedKeys.empty());
    k->setPlain(Param::GodMode, 1);
    EXPECT_TRUE(k->pressedKeys.empty());
    EXPECT_TRUE(k->godMode);
}

TEST_F(PlayTest, AnEditorChangeThatMeetsABlockRenderingIsDispatchedByTheNextBlock)
{
    // While a block renders, the editor neither waits for it nor changes the engine under it:
    // the value is stored and its dispatch left for the next render call.
    std::atomic<bool> rendering{false}, release{false};
    std::thread block([&] {
        // Locked on this thread, as a mutex must be unlocked by the thread that locked it. It is
        // held until release is set, which imitates a long block.
        const std::lock_guard engine(k->engineMutex);
        k->markRendering(true);
        // Set after the lock and the mark, so the edit cannot start before the block counts as
        // rendering.
        rendering = true;
        while (!release) std::this_thread::yield();
        k->markRendering(false);
    });
    while (!rendering) std::this_thread::yield();
    std::atomic<bool> edited{false};
    // On its own thread, an editor that waits for the block shows up as a failed check after 30
    // seconds instead of hanging the test.
    std::thread editor([&] {
        k->BeginInformHostOfParamChangeFromUI(Param::Volume);
        k->SendParameterValueFromUI(Param::Volume, 0.3);
        k->EndInformHostOfParamChangeFromUI(Param::Volume);
        edited = true;
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!edited && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    EXPECT_TRUE(edited) << "the editor waited for the block";
    EXPECT_EQ(normalized(*k, Param::Volume), 0.3);
    // 0.5 is the gain from before the edit: the parameter already reads 0.3, but the engine has
    // not taken it over.
    EXPECT_EQ(k->outputGain, 0.5) << "dispatched under the rendering block";
    // Has to come before the joins, as the block thread spins until it is set. The checks above
    // are non-fatal because returning early would destroy running threads and end the process.
    release = true;
    block.join();
    editor.join();
    k->render(64);
    EXPECT_DOUBLE_EQ(k->outputGain, 0.3);
}

TEST_F(PlayTest, EnvelopeIntensityTakesThePolaritysSign)
{
    // The intensity is a fifteenth of the value: 6 / 15 = 0.4. Polarity 1 makes it negative and
    // keeps doing so for later intensities, so 3 gives -0.2; polarity 2 makes it positive again.
    k->setPlain(Param::VCFEGIntensity, 6);  // 0.4
    EXPECT_DOUBLE_EQ(k->egIntensity, 0.4);
    k->setPlain(Param::VCFEGPolarity, 1);
    EXPECT_DOUBLE_EQ(k->egIntensity, -0.4);
    // The last voice shows that the value reaches the voices and not just the synth.
    EXPECT_DOUBLE_EQ(k->voices[63].egIntensity, -0.4);
    k->setPlain(Param::VCFEGIntensity, 3);
    EXPECT_DOUBLE_EQ(k->egIntensity, -0.2);
    k->setPlain(Param::VCFEGPolarity, 2);
    EXPECT_DOUBLE_EQ(k->egIntensity, 0.2);
}

TEST_F(PlayTest, ChorusUnderBothConstantSets)
{
    ASSERT_TRUE(k->legacyMode);
    k->setPlain(Param::Chorus, 0);
    EXPECT_FALSE(k->chorusOn);
    EXPECT_EQ(k->chorus.depth, 0.0);
    k->setPlain(Param::Chorus, 1);
    EXPECT_TRUE(k->chorusOn);
    EXPECT_DOUBLE_EQ(k->chorus.depth, 0.06);
    // Depth is worked out again without touching Chorus: at full amount, 0.2 * 0.3 = 0.06 turns
    // into 0.2 * 0.75 = 0.15.
    k->setPlain(Param::LegacyMode, 0);
    EXPECT_DOUBLE_EQ(k->chorus.depth, 0.15);
    EXPECT_DOUBLE_EQ(k->chorus.offset, 0.04);
    k->setPlain(Param::Chorus, 0.5);
    EXPECT_DOUBLE_EQ(k->chorus.depth, 0.2 * 0.375);
}

TEST_F(PlayTest, MgDelayStep)
{
    k->setPlain(Param::MGDelay, 0);
    EXPECT_EQ(k->mgDelayStep, 1.0);
    k->setPlain(Param::MGDelay, 15);
    EXPECT_DOUBLE_EQ(k->mgDelayStep, 1.0 / 5001);
}

TEST_F(PlayTest, LegacyModeOffAndOnRestoresTheLegacyConstants)
{
    k->setPlain(Param::MGFrequency, 12);
    k->setPlain(Param::ChorusRate, 0.5);
    k->setPlain(Param::Chorus, 0.8);
    k->setPlain(Param::MGDCO, 9);
    const double f = 12.0 / 15;
    // With f = 0.8 the legacy rate is 0.64 * 0.7347 + 0.04, about 0.51, against 0.64 with the
    // current constants. The chorus rate differs likewise: about 0.652 against 0.25.
    const double legacyMg = mgIncrement(f * f * 0.8571428571428571 * 0.8571428571428571 + 0.04);
    const double legacyChorusRate = mgIncrement((0.5 * 1.6153846153846152) * (0.5 * 1.6153846153846152));
    ASSERT_DOUBLE_EQ(k->mg.increment, legacyMg);

    k->setPlain(Param::LegacyMode, 0);
    EXPECT_EQ(k->constants, &k->currentConstants);
    EXPECT_DOUBLE_EQ(k->mg.increment, mgIncrement(f * f));
    EXPECT_DOUBLE_EQ(k->chorus.offset, 0.04);
    EXPECT_DOUBLE_EQ(k->chorus.mg.increment, mgIncrement(0.25));
    EXPECT_DOUBLE_EQ(k->chorus.depth, 0.2 * 0.8 * 0.75);
    // The setting 9 / 15 = 0.6 is raised to the fourth power here, about 0.13, but squared to 0.36
    // in legacy mode.
    EXPECT_DOUBLE_EQ(k->constants->mgToDCO, std::pow(0.6, 4));
    EXPECT_EQ(k->constants->vcfRange, 12289);

    k->setPlain(Param::LegacyMode, 1);
    // Each derived value must return as well as the pointer, or the sound would mix both sets.
    EXPECT_EQ(k->constants, &k->legacyConstants);
    EXPECT_DOUBLE_EQ(k->mg.increment, legacyMg);
    EXPECT_DOUBLE_EQ(k->chorus.offset, 0.36);
    EXPECT_DOUBLE_EQ(k->chorus.mg.increment, legacyChorusRate);
    EXPECT_DOUBLE_EQ(k->chorus.depth, 0.2 * 0.3 * 0.8);
    EXPECT_DOUBLE_EQ(k->constants->mgToDCO, 0.36);
    EXPECT_EQ(k->constants->vcfRange, 13825);
}

TEST_F(PlayTest, SequencerFieldsAndMode)
{
    k->GetParam(Param::SeqFrequency)->SetNormalized(1.0);
    k->OnParamChange(Param::SeqFrequency);
    EXPECT_EQ(k->syncDivision, 19);
    EXPECT_EQ(k->seqFrequency, 240);
    // Just below the top still gives 18, so the last division is reached at the end of the range
    // and not by rounding up.
    k->GetParam(Param::SeqFrequency)->SetNormalized(0.999);
    k->OnParamChange(Param::SeqFrequency);
    EXPECT_EQ(k->syncDivision, 18);

    // The parameter overrides recording with either of its values.
    k->playMode = 2;  // recording
    k->setPlain(Param::Mode, 1);
    EXPECT_EQ(k->playMode, 1);
    k->playMode = 2;
    k->setPlain(Param::Mode, 0);
    EXPECT_EQ(k->playMode, 0);
}

TEST_F(PlayTest, OutputGainTuneAndBend)
{
    k->setPlain(Param::Volume, 0.8);
    EXPECT_DOUBLE_EQ(k->outputGain, 0.8);
    // Without the boost the gain is halved: 0.8 becomes 0.4.
    k->setPlain(Param::GainBoost, 0);
    EXPECT_DOUBLE_EQ(k->outputGain, 0.4);
    // Tune counts 64 units for each 1.0, so -0.5 gives -32, while the bend range counts 128 units
    // for each step: 12 * 128 = 1536.
    k->setPlain(Param::Tune, -0.5);
    EXPECT_DOUBLE_EQ(k->tune, -32);
    k->setPlain(Param::Bend, 12);
    EXPECT_DOUBLE_EQ(k->bendRange, 1536);
}

// Two overlapping notes, both released by sample 2500, so a run of 5000 samples also covers what
// follows the releases.
const std::vector<TimedMsg> kPhrase = {
    {0, 0x90, 60, 100}, {10, 0x90, 64, 80}, {2000, 0x80, 60, 0}, {2500, 0x80, 64, 0}};

TEST_F(PlayTest, ReservedParametersReachOnlyTheVoices)
{
    auto changed = fresh();
    for (int i = Param::Reserved; i < Param::Count; ++i) changed->setPlain(i, 1);
    auto plain = fresh();
    // Compares the outputs sample by sample for equality, with no tolerance, so both instances
    // have to start fresh.
    EXPECT_EQ(play::play(*changed, kPhrase, 5000, 128), play::play(*plain, kPhrase, 5000, 128));
    EXPECT_EQ(changed->polyphony, plain->polyphony);
    EXPECT_EQ(changed->outputGain, plain->outputGain);
}

TEST_F(PlayTest, ValuesThatAreNotANumberAreGuarded)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (int i = 0; i < Param::Count; ++i) {
        // NaN goes in by both routes, as a plain and as a normalised value, each followed by a
        // dispatch.
        k->GetParam(i)->Set(nan);
        k->OnParamChange(i);
        EXPECT_TRUE(std::isfinite(k->GetParam(i)->Value())) << i;
        k->GetParam(i)->SetNormalized(nan);
        k->OnParamChange(i);
        // Also fails for NaN, as any comparison with it is false.
        ASSERT_GE(normalized(*k, i), 0.0);
    }
    // Indices below and above the parameters must be tolerated by dispatch.
    k->OnParamChange(-1);
    k->OnParamChange(80);
    // The loop may have left the volume or cutoff at a value that gives silence, which would
    // defeat the check for sound.
    k->setPlain(Param::Volume, 1);
    k->setPlain(Param::VCFCutoff, 99);
    const auto out = play::play(*k, kPhrase, 5000, 128);
    bool sound = false;
    for (double s : out) {
        ASSERT_TRUE(std::isfinite(s));
        // Silence is finite too, so at least one sample has to differ from zero.
        sound = sound || s != 0.0;
    }
    EXPECT_TRUE(sound);
    EXPECT_TRUE(std::isfinite(k->vcfMod) && std::isfinite(k->kbdOffset) && std::isfinite(k->velocityGain));
}

}  // namespace
