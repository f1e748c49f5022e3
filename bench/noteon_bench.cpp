// Prints what one note-on costs in chord mode after a state whose chord memory holds 0, 10^3
// and 10^6 entries was read (as a host restore, a program recall or a program file reads
// it): key after key pressed and released, each note-on timed on its own, the best and the
// median of many.
// noteon_bench

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "kestrel.h"
#include "scratchhome.h"
#include "statechunk.h"

namespace {

class BenchKestrel : public Kestrel {
public:
    BenchKestrel() : Kestrel(InstanceInfo{}) {}
    void prepare()
    {
        SetSampleRate(48000);
        SetBlockSize(256);
        OnReset();
        OnActivate(true);
    }
};

// The current program in chord mode with `entries` intervals of 1 to 24 semitones.
IByteChunk chordState(const Kestrel& k, size_t entries)
{
    StateContent content;
    content.name = "Big Chord";
    for (int i = 0; i < Param::Reserved; ++i)
        if (const IParam* param = k.GetParam(i)) content.values[i] = param->Value();
    content.values[Param::Mode] = 1;
    content.chord.resize(entries);
    for (size_t i = 0; i < entries; ++i) content.chord[i] = static_cast<int>(i % 24) + 1;
    IByteChunk chunk;
    writeStateChunk(chunk, content);
    return chunk;
}

struct Figures {
    double best, median;
    size_t chordSize;
};

Figures measure(size_t entries)
{
    BenchKestrel k;
    k.prepare();
    if (k.UnserializeState(chordState(k, entries), 0) < 0) std::fprintf(stderr, "the state did not read\n");
    const auto clock = [] { return std::chrono::steady_clock::now(); };
    // Enough trials for a stable median, within a few seconds at 60 ms a note-on.
    const int trials = entries > 100000 ? 40 : 2000;
    std::vector<double> seconds;
    seconds.reserve(static_cast<size_t>(trials));
    for (int t = 0; t < trials; ++t) {
        const int note = 36 + t % 24;
        const auto start = clock();
        k.setNoteOn(note, 100);
        seconds.push_back(std::chrono::duration<double>(clock() - start).count());
        k.setNoteOff(note);
    }
    std::sort(seconds.begin(), seconds.end());
    return {seconds.front(), seconds[seconds.size() / 2], k.chordMemory.size()};
}

}  // namespace

int main()
{
    const kestreltools::ScratchHome home("kestrel-noteon");
    if (!home.ok()) return 1;
    std::printf("%-34s %14s %12s %12s\n", "note-on in chord mode", "chord entries", "best us", "median us");
    for (const size_t entries : {size_t{0}, size_t{1000}, size_t{1000000}}) {
        const Figures f = measure(entries);
        char label[64];
        std::snprintf(label, sizeof label, "state with %zu entries", entries);
        std::printf("%-34s %14zu %12.2f %12.2f\n", label, f.chordSize, f.best * 1e6, f.median * 1e6);
    }
    return 0;
}
