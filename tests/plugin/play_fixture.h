#pragma once
// Plug-in tests that play: a Kestrel driven directly (rate, block size, reset, activation,
// MIDI, render calls), with home, XDG and Music folders in a fresh temporary folder.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include "kestrel.h"
#include "audible.h"
#include "scratch.h"

namespace play {

// Exposes the processing set-up that the host adapter otherwise does.
class TestKestrel : public Kestrel {
public:
    TestKestrel() : Kestrel(InstanceInfo{}) {}

    // What a host does before the first block: rate and block size, reset, activation.
    void prepare(double rate = 44100.0, int blockSize = 512)
    {
        SetSampleRate(rate);
        SetBlockSize(blockSize);
        OnReset();
        OnActivate(true);
    }

    // A plain parameter value through the dispatch, as the editor would set it.
    void setPlain(int paramIdx, double plain)
    {
        GetParam(paramIdx)->Set(plain);
        OnParamChange(paramIdx);
    }

    void midi(int status, int data1, int data2, int offset = 0)
    {
        ProcessMidiMsg(
            IMidiMsg(offset, static_cast<uint8_t>(status), static_cast<uint8_t>(data1), static_cast<uint8_t>(data2)));
    }

    // One render call; returns the left and right channels.
    std::pair<std::vector<double>, std::vector<double>> render(int frames)
    {
        std::vector<double> left(static_cast<size_t>(frames > 0 ? frames : 0), 99.0);
        std::vector<double> right(left.size(), 99.0);
        double* outputs[2] = {left.data(), right.data()};
        ProcessBlock(nullptr, outputs, frames);
        return {std::move(left), std::move(right)};
    }
    // The MIDI given so far acted on, without rendering.
    void commit() { render(0); }
    // Marks the calling thread as one that renders a block, as the render call does while it
    // holds the engine mutex.
    void markRendering(bool on) { renderingThread.store(on ? std::this_thread::get_id() : std::thread::id()); }

    // The indices of the voices in use whose gate is open, and their notes.
    std::vector<int> gatedNotes() const
    {
        std::vector<int> notes;
        for (int i = 0; i < polyphony; ++i)
            if (voices[i].gate) notes.push_back(voices[i].note);
        return notes;
    }
    // The voice that started the latest note.
    int newestVoice() const
    {
        for (int i = 0; i < kMaxVoices; ++i)
            if (voices[i].age == noteCounter && noteCounter > 0) return i;
        return -1;
    }
};

using kestreltest::ScratchHome;

// A prepared instance at 44100 Hz with the parameter defaults.
class PlayTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        k = std::make_unique<TestKestrel>();
        k->prepare();
    }
    void TearDown() override { k.reset(); }

    std::unique_ptr<TestKestrel> fresh(double rate = 44100.0, int blockSize = 512) const
    {
        auto instance = std::make_unique<TestKestrel>();
        instance->prepare(rate, blockSize);
        return instance;
    }

    ScratchHome home{"kestrel-play"};  // before the instances, so that it outlives them
    std::unique_ptr<TestKestrel> k;
};

// The first sample at or after `from` that is not exactly 0, or -1. While the shared filter
// rings it outputs its anti-denormal offset, about 1e-13: this finds silence ending, not a note.
inline long firstSound(const std::vector<double>& signal, long from = 0)
{
    for (long i = from; i < static_cast<long>(signal.size()); ++i)
        if (signal[static_cast<size_t>(i)] != 0.0) return i;
    return -1;
}

using kestreltest::kAudible;

// The first sample at or after `from` at a note's own level, or -1.
inline long firstAudible(const std::vector<double>& signal, long from = 0)
{
    for (long i = from; i < static_cast<long>(signal.size()); ++i)
        if (std::fabs(signal[static_cast<size_t>(i)]) > kAudible) return i;
    return -1;
}

// A fresh voice's oscillators have no pitch until the control tick after its first note, so
// that note is silent until then; a voice that has sounded starts each note on its sample.
// Plays a note on the first voice and renders whole control ticks until all is silent again,
// so that later notes start on their samples and the ticks begin where the next block does.
inline void warmUp(TestKestrel& kestrel, int note = 60)
{
    const int tick = kestrel.tickInterval;
    kestrel.midi(0x90, note, 100);
    kestrel.midi(0x80, note, 0, tick);
    for (int i = 0; i < 10000; ++i) {
        const auto block = kestrel.render(tick).first;
        if (i > 1 && std::all_of(block.begin(), block.end(), [](double s) { return s == 0.0; })) return;
    }
    ADD_FAILURE() << "the warm-up note does not end in silence";
}

// One MIDI message at an absolute sample time.
struct TimedMsg {
    long time;
    int status, data1, data2;
};

// Plays the messages through render calls of `blockSize` samples (each message at its
// offset within its block) and returns the left channel of `frames` samples.
inline std::vector<double> play(TestKestrel& kestrel, const std::vector<TimedMsg>& script, long frames, int blockSize,
                                std::vector<double>* right = nullptr)
{
    std::vector<double> out;
    out.reserve(static_cast<size_t>(frames));
    size_t next = 0;
    for (long start = 0; start < frames; start += blockSize) {
        const int n = static_cast<int>(std::min<long>(blockSize, frames - start));
        while (next < script.size() && script[next].time < start + n) {
            const TimedMsg& m = script[next++];
            kestrel.midi(m.status, m.data1, m.data2, static_cast<int>(m.time - start));
        }
        auto [l, r] = kestrel.render(n);
        out.insert(out.end(), l.begin(), l.end());
        if (right) right->insert(right->end(), r.begin(), r.end());
    }
    return out;
}

}  // namespace play
