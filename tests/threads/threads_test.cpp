// The instrument's threads at work together: an audio thread rendering without pause while the
// main thread does what hosts and the front panel do, and two instances rendering at once.
// Built with ThreadSanitizer, any access the engine mutex and the atomic flags do not order is
// reported.

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "Vst3Host.h"
#include "kept_module.h"
#include "play_fixture.h"
#include "profile.h"

namespace {
using play::TestKestrel;

// Runs body on the calling (main) thread while another thread renders 64-sample blocks and
// plays a note pattern through the MIDI input; returns whether every sample was finite.
bool whileRendering(TestKestrel& k, const std::function<void()>& body)
{
    std::atomic<bool> stop{false};
    // A plain bool is enough: only the audio thread touches it while running, and the join orders
    // its last write before the return below.
    bool finite = true;
    std::thread audio([&] {
        // The flag is tested between blocks, so a block already begun is completed. A very short
        // body may end before any block is rendered.
        for (int block = 0; !stop.load(); ++block) {
            // Notes run from 48 to 71. A note started in one block is released two blocks later,
            // where note - 2 names the same key: block 4 starts 52, and block 6 computes 54 and
            // releases 52. As 24 is a multiple of 4, the wrap never falls between the two.
            const int note = 48 + block % 24;
            if (block % 4 == 0) k.midi(0x90, note, 100, 3);
            if (block % 4 == 2) k.midi(0x80, note - 2, 0, 17);
            if (block % 16 == 5) k.midi(0xB0, 1, block % 128);
            const auto [left, right] = k.render(64);
            for (size_t i = 0; i < left.size(); ++i)
                finite = finite && std::isfinite(left[i]) && std::isfinite(right[i]);
        }
    });
    // A failed ASSERT inside body leaves only the lambda, so the thread is still stopped and
    // joined.
    body();
    stop.store(true);
    audio.join();
    return finite;
}

class ThreadsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        k = std::make_unique<TestKestrel>();
        k->prepare(48000, 64);
    }
    // The instrument is destroyed here, while home still exists, just as home was constructed
    // before SetUp created the instrument.
    void TearDown() override { k.reset(); }

    kestreltest::ScratchHome home{"kestrel-threads"};
    std::unique_ptr<TestKestrel> k;
};

TEST_F(ThreadsTest, ProgramsLoadedCopiedAndPastedWhileRendering)
{
    EXPECT_TRUE(whileRendering(*k, [&] {
        for (int i = 0; i < 40; ++i) {
            // 7 and 64 share no factor, so the 40 passes load 40 different programs. Copies fall
            // on passes 0, 5, 10 and so on, and pastes on 3, 8, 13, so a copy precedes the first
            // paste; passes 3, 8, 13 and 18 already cover all four combinations of the paste
            // flags.
            k->changePreset((i * 7) % 64);
            if (i % 5 == 0) k->copyPreset();
            if (i % 5 == 3) k->pastePreset(i % 2 == 0, i % 3 == 0);
        }
    }));
    k->changePreset(9);
    EXPECT_EQ(k->GetCurrentPresetIdx(), 9);
}

TEST_F(ThreadsTest, StateRestoredAndSavedWhileRendering)
{
    // Taken from programs 0, 20 and 40 before the audio thread starts, so each restore below
    // changes to a different program from the one before.
    std::vector<IByteChunk> states(3);
    for (int i = 0; i < 3; ++i) {
        k->changePreset(i * 20);
        ASSERT_TRUE(k->SerializeState(states[static_cast<size_t>(i)]));
    }
    EXPECT_TRUE(whileRendering(*k, [&] {
        for (int i = 0; i < 60; ++i) {
            // A negative result means the chunk could not be restored.
            ASSERT_GE(k->UnserializeState(states[static_cast<size_t>(i % 3)], 0), 0);
            IByteChunk saved;
            ASSERT_TRUE(k->SerializeState(saved));
        }
    }));
    IByteChunk last;
    ASSERT_TRUE(k->SerializeState(last));
    // The last pass, i = 59, restored states[2]. Only the size is compared, not the content.
    EXPECT_EQ(last.Size(), states[59 % 3].Size());
}

TEST_F(ThreadsTest, ParametersChangedFromTheEditorWhileRendering)
{
    const int params[] = {Param::Voices, Param::GodMode,    Param::Chorus,      Param::VCFCutoff,  Param::SeqFrequency,
                          Param::Volume, Param::DCO1Octave, Param::MGFrequency, Param::LegacyMode, Param::StereoChorus};
    EXPECT_TRUE(whileRendering(*k, [&] {
        for (int i = 0; i < 400; ++i) {
            const int p = params[i % std::size(params)];
            IParam* param = k->GetParam(p);
            // The factor takes hundredths from 0 to 1 with both ends possible: i = 1 gives 0.37,
            // and i = 3 gives 111 % 101 = 10, so 0.10. The list has ten parameters, so each is set
            // 40 times, at a different point of its range each time.
            k->setPlain(p, param->GetMin() + (param->GetMax() - param->GetMin()) * ((i * 37) % 101) / 100.0);
        }
    }));
}

TEST_F(ThreadsTest, ConfigurationReloadedAndControllersLearnedWhileRendering)
{
    // The audio thread sends controller 7 with every fourth block, which completes a learn and
    // then moves the learned parameter.
    WritePrivateProfileString("MIDI Control", "CC7", "23", k->iniPath.Get());
    // Both settings are in the file before the loop starts, so the first loadConfig already finds
    // them.
    WritePrivateProfileString("MIDI Global", "MIDI Thru", "true", k->iniPath.Get());
    std::atomic<bool> stop{false};
    // This test runs its own thread because whileRendering sends only controller 1, and the learn
    // here needs controller 7.
    std::thread audio([&] {
        for (int block = 0; !stop.load(); ++block) {
            if (block % 4 == 1) k->midi(0xB0, 7, block % 128);
            if (block % 4 == 3) k->midi(0x90, 60, 90);
            k->render(64);
        }
    });
    for (int i = 0; i < 60; ++i) {
        EXPECT_EQ(k->loadConfig(), 0);
        // Learning is switched on before the parameter is moved, so that controller 7 from the
        // audio thread can arrive at any point between these calls. The moved parameter rotates
        // over four consecutive indices, and the save argument alternates between 27 and -1.
        k->doMidiLearn(true);
        k->setPlain(Param::VCFCutoff + i % 4, 10);
        k->saveConfig(i % 2 ? -1 : 27);
        k->OnIdle();
        std::this_thread::yield();
    }
    stop.store(true);
    audio.join();
}

TEST_F(ThreadsTest, SequenceRecordedWhileTheAudioThreadPlaysIntoIt)
{
    EXPECT_TRUE(whileRendering(*k, [&] {
        for (int take = 0; take < 5; ++take) {
            k->onButtonPressed(kButtonSeq);
            k->enableSeqRec(true);
            k->seqRecordBegin();
            // Each take makes 17 direct tie-or-rest calls, 8 erasures and 50 button presses, so
            // the sequence grows and shrinks while the audio thread's notes arrive. Pass 0 does
            // all three.
            for (int i = 0; i < 50; ++i) {
                if (i % 3 == 0) k->seqRecordTieOrRest();
                if (i % 7 == 0) k->seqRecordEraseStep();
                k->onButtonPressed(kButtonTieRest);
                std::this_thread::yield();
            }
            k->enableSeqRec(false);
            // Recording is turned off before the sequencer runs; the buttons are then pressed
            // during playback.
            k->seqRun(true);
            k->onButtonPressed(kButtonPoly);
            k->onButtonPressed(kButtonHold);
            k->onButtonPressed(kButtonChord);
            k->seqRun(false);
        }
    }));
    // The audio thread has been joined by now, so the sequence can be read directly.
    EXPECT_LE(k->sequence.size(), static_cast<size_t>(Kestrel::kMaxRecordedSteps));
}

// Twenty seconds of audio rendered as fast as the machine goes, a note sounding throughout,
// while the main thread loads a program every 20 ms of that audio (recalls, state restores,
// pastes and program files in turn) and the editor changes a parameter every 1 ms. The two
// threads keep within 20 ms of each other's schedule. No block may come out silent.
TEST_F(ThreadsTest, NoSilentBlockWhileProgramsLoadAndTheEditorEdits)
{
    constexpr int kBlock = 64;
    constexpr long kFrames = 20 * 48000;
    constexpr long kLoadEvery = 960, kEditEvery = 48;  // samples: 20 ms and 1 ms
    // Programs that keep the note sounding: each load sends the voices into their release
    // ("God Mode" reaches every voice), so the releases are long and the polyphony stays.
    for (int slot = 0; slot < 4; ++slot) {
        k->changePreset(slot);
        k->initPreset();
        for (const int p :
             {Param::DEG1Sustain, Param::DEG3Sustain, Param::DEG1Release, Param::DEG2Release, Param::DEG3Release})
            k->setPlain(p, 31);
        k->setPlain(Param::VCFCutoff, 45 + 15 * slot);
        k->setPlain(Param::Chorus, slot % 2);
        k->setPlain(Param::LegacyMode, slot < 2 ? 1 : 0);
        k->setPlain(Param::MGFrequency, 5 * slot);
        k->chordMemory = {4, 7};
        k->sequence = {SeqStep{{{60 + slot, 90}}, false}, SeqStep{{}, true}};
        k->ModifyCurrentPreset(nullptr);
    }
    k->changePreset(0);
    IByteChunk state;
    ASSERT_TRUE(k->SerializeState(state));
    k->changePreset(2);
    k->copyPreset();
    const std::string fxp = (home.path() / "program.fxp").string();
    ASSERT_TRUE(k->SavePresetAsFXP(fxp.c_str()));

    std::atomic<long> rendered{0}, scheduled{0};
    std::atomic<bool> failed{false};
    long silentBlocks = 0;
    std::thread audio([&] {
        for (long done = 0; done < kFrames && !failed.load(); done += kBlock) {
            while (done > scheduled.load() + kLoadEvery && !failed.load()) std::this_thread::yield();
            if (done % 4800 == 0) k->midi(0x90, 60, 100);  // struck again every 100 ms
            const auto [left, right] = k->render(kBlock);
            bool silent = true;
            for (int i = 0; i < kBlock; ++i) silent = silent && left[i] == 0.0 && right[i] == 0.0;
            silentBlocks += silent;
            rendered.store(done + kBlock);
        }
    });

    const int edited[] = {Param::VCFCutoff, Param::Volume, Param::Tune, Param::MGFrequency, Param::VCFResonance};
    long loads = 0, edits = 0;
    for (long now = 0; now < kFrames && !failed.load();) {
        now = std::min(rendered.load() + kLoadEvery, kFrames);
        for (; edits * kEditEvery < now; ++edits) {
            const int p = edited[edits % std::size(edited)];
            k->BeginInformHostOfParamChangeFromUI(p);
            k->SendParameterValueFromUI(p, 0.4 + 0.5 * ((edits * 37) % 100) / 100.0);
            k->EndInformHostOfParamChangeFromUI(p);
            if (edits % (kLoadEvery / kEditEvery) != 0) continue;
            switch (loads++ % 4) {
            case 0: k->changePreset(static_cast<int>(loads % 4)); break;
            case 1:
                if (k->UnserializeState(state, 0) < 0) failed = true;
                break;
            case 2: k->pastePreset(false, false); break;
            default:
                if (!k->loadProgramFromFXP(fxp.c_str(), false, false)) failed = true;
                break;
            }
        }
        scheduled.store(now);
    }
    audio.join();
    EXPECT_FALSE(failed.load());
    EXPECT_EQ(loads, kFrames / kLoadEvery);
    EXPECT_EQ(silentBlocks, 0) << "of " << kFrames / kBlock << " blocks";
}

// Through the bundle, as a host drives it: each instance renders on its own thread while the
// main thread saves and restores states and sets parameters through the edit controller.
TEST(ThreadsBundle, TwoInstancesRenderWhileTheHostSavesRestoresAndEdits)
{
    kestreltest::ScratchHome home{"kestrel-threads-bundle"};
    // Being static, the module outlives the plugins created from it, which are destroyed when the
    // test returns.
    static const auto module = kestreltest::loadOrAbort(KESTREL_BUNDLE);
    std::unique_ptr<vst3host::Plugin> plugins[2] = {module->createPlugin(), module->createPlugin()};
    const double rates[2] = {48000, 96000};  // tables of two rates in use at once
    for (int i = 0; i < 2; ++i) {
        auto& p = plugins[i];
        ASSERT_TRUE(p);
        // A VST3 plugin has to be set up before it is activated, and activated before processing
        // starts; the end of the test undoes the last two in reverse.
        ASSERT_EQ(p->setupProcessing(rates[i], 128, V3_SAMPLE_32), V3_OK);
        ASSERT_EQ(p->setActive(true), V3_OK);
        ASSERT_EQ(p->setProcessing(true), V3_OK);
    }
    const auto state = plugins[0]->getState();
    ASSERT_TRUE(state);
    const auto infos = plugins[0]->parameterInfos();
    ASSERT_FALSE(infos.empty());

    std::atomic<bool> stop{false};
    // Counts failed process calls and non-finite samples together. It is atomic because both audio
    // threads add to it.
    std::atomic<int> unfinished{0};
    std::vector<std::thread> audio;
    for (auto& p : plugins) {
        // The thread borrows a raw pointer; the plugins array keeps ownership and outlives the
        // joins below.
        audio.emplace_back([&, plugin = p.get()] {
            for (int64_t block = 0; !stop.load(); ++block) {
                vst3host::ProcessCall call;
                call.frames = 128;
                if (block % 8 == 0) call.events.push_back(vst3host::noteOn(5, 0, 60 + block % 12, 0.8f));
                // The release repeats the note-on formula for four blocks earlier. Block 8 starts
                // 60 + 8 = 68, and block 12 releases 60 + (12 - 4) % 12 = 68; subtracting 4 after
                // the remainder would give 56.
                if (block % 8 == 4) call.events.push_back(vst3host::noteOff(9, 0, 60 + (block - 4) % 12));
                // One change per block walks through every parameter in turn, read-only ones
                // included.
                call.paramChanges.push_back({infos[static_cast<size_t>(block) % infos.size()].id, 0, 0.5});
                // At 120 beats a minute and 48000 frames a second a quarter note lasts 24000
                // frames, so block 375 starts at 48000 / 24000 = 2 quarter notes.
                call.context = vst3host::makeContext(48000, 120, block * 128, block * 128 / 24000.0, true);
                if (plugin->process(call) != V3_OK) unfinished.fetch_add(1);
                for (const auto& channel : call.out32)
                    for (float v : channel)
                        if (!std::isfinite(v)) unfinished.fetch_add(1);
            }
        });
    }
    for (int i = 0; i < 40; ++i) {
        auto& p = plugins[i % 2];
        ASSERT_TRUE(p->getState());
        ASSERT_EQ(p->setState(*state), V3_OK);
        const auto& info = infos[static_cast<size_t>(i * 13) % infos.size()];
        // Read-only parameters are not the host's to set. The value runs from 0 to 9 / 9 = 1.
        if (!(info.flags & V3_PARAM_READ_ONLY)) p->setParameterNormalized(info.id, (i % 10) / 9.0);
    }
    stop.store(true);
    // Both threads must end before the counter is judged and before processing is switched off
    // beneath them.
    for (auto& t : audio) t.join();
    EXPECT_EQ(unfinished.load(), 0);
    for (auto& p : plugins) {
        p->setProcessing(false);
        p->setActive(false);
    }
}
}  // namespace
