// Block size and instance independence through the bundle: at 48 kHz the control tick is 48
// samples; messages count their offset from the tick, so blocks that are multiples of the tick
// play every note on time and identically, and other blocks at most one tick late.

#include <algorithm>
#include <cmath>
#include <thread>

#include "render_support.h"

using namespace rendertest;
using kestrelrender::MidiEvent;
using kestrelrender::Stereo;

namespace {
constexpr double kRate = 48000.0;
constexpr int64_t kTick = 48;

struct Phrase {
    std::vector<MidiEvent> events;
    std::vector<int64_t> onsets;
    int64_t frames = 0;
};

// Notes far enough apart for the release to end in silence, at offsets that fall anywhere
// within ticks and blocks. A first note gives the voice that plays them all its pitch: a fresh
// voice's oscillators have none until the control tick after its note.
constexpr int64_t kWarmedFrom = 2400;

Phrase separatedNotes()
{
    Phrase p;
    p.events.push_back({0, 0x90, 60, 100});
    p.events.push_back({kTick, 0x80, 60, 0});
    for (int i = 0; i < 10; ++i) {
        const int64_t on = 5000 + i * 9601 + (i * i * 37) % 997;
        const auto pitch = static_cast<uint8_t>(45 + 3 * i);
        p.events.push_back({on, 0x90, pitch, static_cast<uint8_t>(60 + 6 * i)});
        p.events.push_back({on + 2400, 0x80, pitch, 0});
        p.onsets.push_back(on);
    }
    p.frames = p.events.back().frame + 9600;
    return p;
}

// Two chords that overlap and change under held notes, for the comparisons of whole renders.
Phrase overlappingChords()
{
    Phrase p;
    const uint8_t chordA[] = {48, 55, 60, 64}, chordB[] = {50, 57, 62, 65};
    for (int i = 0; i < 4; ++i) {
        p.events.push_back({static_cast<int64_t>(200 + 13 * i), 0x90, chordA[i], 100});
        p.events.push_back({static_cast<int64_t>(20011 + 7 * i), 0x91, chordB[i], 90});
    }
    for (int i = 0; i < 4; ++i) p.events.push_back({static_cast<int64_t>(30000 + 101 * i), 0x80, chordA[i], 0});
    for (int i = 0; i < 4; ++i) p.events.push_back({static_cast<int64_t>(45017 - 3 * i), 0x91, chordB[i], 0});
    std::stable_sort(p.events.begin(), p.events.end(),
                     [](const MidiEvent& a, const MidiEvent& b) { return a.frame < b.frame; });
    p.frames = 60000;
    return p;
}

struct Sound {
    const char* name;
    std::vector<vst3host::ParamPoint> changes;  // on top of every default
};

const std::vector<Sound>& sounds()
{
    static const std::vector<Sound> s = {
        {"defaults", {}},
        // Chorus on in stereo with the modulation generator on pitch and cutoff: per-tick work.
        {"modulated", {{29, 0, 1.0}, {57, 0, 1.0}, {50, 0, 0.5}, {51, 0, 0.6}, {48, 0, 0.7}}},
        {"god mode, 64 voices", {{55, 0, 1.0}, {56, 0, 1.0}, {46, 0, 0.5}}},
    };
    return s;
}

Stereo renderPhrase(vst3host::Plugin& plugin, const Phrase& phrase, int32_t block, const Sound& sound)
{
    auto changes = kestrelrender::defaultParameters(plugin);
    changes.insert(changes.end(), sound.changes.begin(), sound.changes.end());
    kestrelrender::RenderSettings s;
    s.rate = kRate;
    s.block = block;
    s.frames = phrase.frames;
    return kestrelrender::render(plugin, phrase.events, s, changes);
}

Stereo renderFresh(const Phrase& phrase, int32_t block, const Sound& sound)
{
    auto p = runningKestrel(kRate, block);
    if (!p) return {};
    return renderPhrase(*p, phrase, block, sound);
}

double peak(const Stereo& a)
{
    double m = 0.0;
    for (const auto* ch : {&a.left, &a.right})
        for (float v : *ch) m = std::max(m, static_cast<double>(std::fabs(v)));
    return m;
}
}  // namespace

TEST(RenderBlocks, BlocksOfWholeTicksGiveIdenticalOutput)
{
    const Phrase phrase = overlappingChords();
    for (const Sound& sound : sounds()) {
        SCOPED_TRACE(sound.name);
        const Stereo a = renderFresh(phrase, 96, sound);
        const Stereo b = renderFresh(phrase, 480, sound);
        ASSERT_EQ(a.left.size(), static_cast<size_t>(phrase.frames));
        EXPECT_GT(peak(a), 1e-3) << "the phrase sounds";
        EXPECT_TRUE(sameSamples(a, b));
    }
}

TEST(RenderBlocks, EveryOnsetWithinOneTickAfterItsEvent)
{
    struct Case {
        int32_t block;
        int64_t maxDelay;
    };
    const Phrase phrase = separatedNotes();
    for (const Case c :
         {Case{48, 0}, Case{96, 0}, Case{480, 0}, Case{1, kTick - 1}, Case{64, kTick - 1}, Case{4096, kTick - 1}}) {
        SCOPED_TRACE(testing::Message() << "blocks of " << c.block);
        const Stereo audio = renderFresh(phrase, c.block, sounds()[0]);
        ASSERT_EQ(audio.left.size(), static_cast<size_t>(phrase.frames));
        int64_t quietFrom = kWarmedFrom;
        for (const int64_t on : phrase.onsets) {
            SCOPED_TRACE(testing::Message() << "note at " << on);
            EXPECT_EQ(firstSound(audio, quietFrom, on), -1) << "silence before the note";
            const int64_t onset = firstAudible(audio, on, on + 4 * kTick);
            ASSERT_GE(onset, on) << "the note sounds within four ticks";
            EXPECT_LE(onset - on, c.maxDelay);
            quietFrom = on + 2400 + 4800;  // release over
        }
    }
}

TEST(RenderBlocks, TwoInstancesAtOnceMatchAFreshOne)
{
    const Phrase phrase = overlappingChords();
    for (const Sound& sound : sounds()) {
        SCOPED_TRACE(sound.name);
        const Stereo alone = renderFresh(phrase, 256, sound);
        auto a = runningKestrel(kRate, 256);
        auto b = runningKestrel(kRate, 256);
        ASSERT_TRUE(a && b);
        Stereo outA, outB;
        std::thread ta([&] { outA = renderPhrase(*a, phrase, 256, sound); });
        std::thread tb([&] { outB = renderPhrase(*b, phrase, 256, sound); });
        ta.join();
        tb.join();
        EXPECT_GT(peak(alone), 1e-3);
        EXPECT_TRUE(sameSamples(alone, outA));
        EXPECT_TRUE(sameSamples(alone, outB));
        // And again in the same process, after the others: nothing carries over between instances.
        EXPECT_TRUE(sameSamples(alone, renderFresh(phrase, 256, sound)));
    }
}
