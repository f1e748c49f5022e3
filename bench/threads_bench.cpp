// Prints what main-thread work costs the audio thread: an audio thread renders 128-sample
// blocks at 48 kHz, paced in real time like a host's, with one note held throughout, while the
// main thread loads programs (every 5 ms), or mixes program loads, state restores, pastes and
// program files (every 20 ms) with editor parameter changes at 1 kHz, or switches to and from a
// program of a million steps as fast as it can. For each workload: the
// blocks rendered, the silent ones (every sample 0), the longest render call and the longest
// wait of the render call on the engine mutex, as the instance records it.
// threads_bench [seconds per workload, default 10]

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "kestrel.h"
#include "scratchhome.h"

namespace {
using Clock = std::chrono::steady_clock;

bool realTime = false;

constexpr double kRate = 48000;
constexpr int kBlock = 128;

class BenchKestrel : public Kestrel {
public:
    BenchKestrel() : Kestrel(InstanceInfo{})
    {
        SetSampleRate(kRate);
        SetBlockSize(kBlock);
        OnReset();
        OnActivate(true);
    }
};

void setPlain(BenchKestrel& k, int paramIdx, double plain)
{
    k.GetParam(paramIdx)->Set(plain);
    k.OnParamChange(paramIdx);
}

// Four programs that keep a note sounding, in slots 0 to 3 (slot 0 current afterwards): the
// same polyphony, full sustain and long releases, since every program load sends the voices
// into their release ("God Mode" reaches each voice).
void makePrograms(BenchKestrel& k)
{
    for (int slot = 0; slot < 4; ++slot) {
        k.changePreset(slot);
        k.initPreset();
        setPlain(k, Param::DEG1Sustain, 31);
        setPlain(k, Param::DEG3Sustain, 31);
        for (const int release : {Param::DEG1Release, Param::DEG2Release, Param::DEG3Release}) setPlain(k, release, 31);
        setPlain(k, Param::VCFCutoff, 40 + 15 * slot);
        setPlain(k, Param::Chorus, slot % 2);
        setPlain(k, Param::LegacyMode, slot < 2 ? 1 : 0);
        setPlain(k, Param::MGFrequency, 5 * slot);
        k.chordMemory = {4, 7};
        k.ModifyCurrentPreset(nullptr);
    }
    k.changePreset(0);
}

struct Figures {
    long blocks = 0;
    long silent = 0;
    double longestCallUs = 0;
};

// Renders for `seconds` on an audio thread while `mainWork(elapsed ms)` runs on this thread
// until the rendering ends.
Figures run(BenchKestrel& k, double seconds, const std::function<void(double)>& mainWork)
{
    std::atomic<bool> done{false};
    Figures figures;
    std::thread audio([&] {
        // At a real-time priority where the system allows it, as hosts run their audio threads.
        sched_param param{};
        param.sched_priority = sched_get_priority_min(SCHED_FIFO);
        realTime = pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) == 0;
        std::vector<double> left(kBlock), right(kBlock);
        double* outputs[2] = {left.data(), right.data()};
        const long blocks = static_cast<long>(seconds * kRate / kBlock);
        const auto period = std::chrono::duration<double>(kBlock / kRate);
        const Clock::time_point start = Clock::now();
        for (long b = 0; b < blocks; ++b) {
            // Struck again every 40 blocks (about 100 ms), so that it never dies away.
            if (b % 40 == 0) k.ProcessMidiMsg(IMidiMsg(0, 0x90, 60, 100));
            std::this_thread::sleep_until(start + std::chrono::duration_cast<Clock::duration>(period * b));
            const Clock::time_point before = Clock::now();
            k.ProcessBlock(nullptr, outputs, kBlock);
            const double us = std::chrono::duration<double, std::micro>(Clock::now() - before).count();
            figures.longestCallUs = std::max(figures.longestCallUs, us);
            bool silent = true;
            for (int i = 0; i < kBlock && silent; ++i) silent = left[i] == 0.0 && right[i] == 0.0;
            figures.silent += silent;
            ++figures.blocks;
        }
        k.ProcessMidiMsg(IMidiMsg(0, 0x80, 60, 0));
        done.store(true);
    });
    const Clock::time_point start = Clock::now();
    while (!done.load()) mainWork(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    audio.join();
    return figures;
}

// Calls action every `ms` milliseconds of the elapsed time, sleeping in between.
class Every {
public:
    explicit Every(double ms) : interval(ms) {}
    bool due(double now)
    {
        if (now < next) return false;
        next = std::max(next + interval, now);
        return true;
    }

private:
    double interval;
    double next = 0;
};

}  // namespace

int main(int argc, char** argv)
{
    double seconds = 10.0;
    char* end = nullptr;
    if (argc > 1) seconds = std::strtod(argv[1], &end);
    if (argc > 2 || (argc > 1 && (end == argv[1] || *end)) || !(seconds > 0 && seconds <= 3600)) {
        std::fprintf(stderr, "usage: threads_bench [seconds per workload]\n");
        return 2;
    }
    const kestreltools::ScratchHome home("kestrel-threads-bench");
    if (!home.ok()) return 1;
    const std::string fxp = (home.root() / "program.fxp").string();

    std::printf("Render calls of %d samples at %.0f Hz paced in real time, one note held and struck again every 40 "
                "blocks, %.0f s per workload\n",
                kBlock, kRate, seconds);
    std::printf("%-52s %8s %8s %12s %12s\n", "workload", "blocks", "silent", "longest call", "longest wait");

    const auto report = [&](const char* name, BenchKestrel& k, const Figures& f) {
        std::printf("%-52s %8ld %8ld %9.0f us %9.0f us\n", name, f.blocks, f.silent, f.longestCallUs,
                    k.engineWaits().longestNs / 1000.0);
    };

    {
        BenchKestrel k;
        makePrograms(k);
        int program = 0;
        Every load(5);
        const Figures f = run(k, seconds, [&](double now) {
            if (load.due(now)) k.changePreset(++program % 4);
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        });
        report("program load every 5 ms", k, f);
    }
    {
        BenchKestrel k;
        makePrograms(k);
        IByteChunk state;
        k.SerializeState(state);
        k.SavePresetAsFXP(fxp.c_str());
        k.copyPreset();
        const int edited[] = {Param::VCFCutoff, Param::Volume, Param::Tune, Param::MGFrequency, Param::VCFResonance};
        int step = 0, edit = 0;
        Every load(20), editor(1);
        const Figures f = run(k, seconds, [&](double now) {
            if (load.due(now)) {
                switch (step++ % 4) {
                case 0: k.changePreset(step % 4); break;
                case 1: k.UnserializeState(state, 0); break;
                case 2: k.pastePreset(false, false); break;
                default: k.loadProgramFromFXP(fxp.c_str(), false, false); break;
                }
            }
            if (editor.due(now)) {
                const int p = edited[edit % 5];
                k.BeginInformHostOfParamChangeFromUI(p);
                k.SendParameterValueFromUI(p, 0.4 + 0.5 * ((edit * 37) % 100) / 100.0);
                k.EndInformHostOfParamChangeFromUI(p);
                ++edit;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        });
        report("mixed loads every 20 ms, editor changes at 1 kHz", k, f);
    }
    {
        // A program as long as a hostile file makes it: every load parses, copies and frees a
        // million steps, none of it under the engine mutex.
        BenchKestrel k;
        makePrograms(k);
        k.changePreset(1);
        k.sequence.assign(1000000, SeqStep{{{60, 100}}, false});
        k.ModifyCurrentPreset(nullptr);
        int program = 0;
        long loads = 0;
        const Figures f = run(k, seconds, [&](double) {
            k.changePreset(++program % 2);
            ++loads;
        });
        char name[64];
        std::snprintf(name, sizeof name, "10^6-step program saved and loaded (%ld loads)", loads);
        report(name, k, f);
    }
    std::printf("audio thread at real-time priority (SCHED_FIFO): %s\n", realTime ? "yes" : "no, not allowed here");
    return 0;
}
