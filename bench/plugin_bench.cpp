// Prints the cost of the whole instrument as a host sees it: the built bundle driven through the
// test host, 2 s at 48 kHz in 256-sample blocks, every parameter at its default; each workload
// with voices one at a time (a second copy of the bundle built so) and side by side in the widest
// lanes the processor has.
// plugin_bench [--only N] [Kestrel.vst3 KestrelOneAtATime.vst3]   (N: one workload, 1 to 5)

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "case_argument.h"
#include "render.h"
#include "scratchhome.h"

namespace {
constexpr double kRate = 48000.0;
constexpr int32_t kBlock = 256;
constexpr double kSeconds = 2.0;
constexpr int64_t kFrames = static_cast<int64_t>(kSeconds * kRate);
// Renders of each bundle per workload, in turns; the best counts (the machine may be shared).
constexpr int kRounds = 12;
constexpr uint32_t kVoicesParam = 55, kGodModeParam = 56;

struct Workload {
    const char* name;
    std::vector<int> notes;
    bool voices64;
    bool godMode;
};

struct Result {
    double seconds;
    double peak;
};

Result run(vst3host::Module& module, const Workload& w)
{
    auto plugin = module.createPlugin();
    if (!plugin || !kestrelrender::startProcessing(*plugin, kRate, kBlock)) {
        std::fprintf(stderr, "plugin_bench: cannot start the instrument\n");
        std::exit(1);
    }
    auto first = kestrelrender::defaultParameters(*plugin);
    first.push_back({kVoicesParam, 0, w.voices64 ? 1.0 : 0.0});
    first.push_back({kGodModeParam, 0, w.godMode ? 1.0 : 0.0});
    // Settings in a block of their own: the polyphony and God Mode changes release notes.
    vst3host::ProcessCall setup;
    setup.frames = kBlock;
    setup.paramChanges = first;
    plugin->process(setup);

    std::vector<kestrelrender::MidiEvent> events;
    for (int n : w.notes) events.push_back({0, 0x90, static_cast<uint8_t>(n), 100});
    kestrelrender::RenderSettings s;
    s.rate = kRate;
    s.block = kBlock;
    s.frames = kFrames;
    const auto start = std::chrono::steady_clock::now();
    const auto audio = kestrelrender::render(*plugin, events, s);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    double peak = 0.0;
    for (float v : audio.left) peak = std::max(peak, static_cast<double>(std::fabs(v)));
    return {seconds, peak};
}
}  // namespace

int main(int argc, char** argv)
{
    std::vector<int> many;
    for (int n = 36; n < 100; ++n) many.push_back(n);
    const std::vector<Workload> workloads = {
        {"idle, no notes", {}, false, false},
        {"8 held notes", {48, 52, 55, 60, 64, 67, 72, 76}, false, false},
        {"64 held notes, 64 voices", many, true, false},
        {"God Mode, 8 held notes", {48, 52, 55, 60, 64, 67, 72, 76}, false, true},
        {"God Mode, 64 held notes, 64 voices", many, true, true},
    };
    const int count = static_cast<int>(workloads.size());
    int only = 0;
    if (argc > 1 && std::string(argv[1]) == "--only") {
        if (argc < 3 || !parseCaseNumber(argv[2], count, only))
            return refuseCase("plugin_bench", argc < 3 ? "" : argv[2], count,
                              "plugin_bench [--only N] [Kestrel.vst3 KestrelOneAtATime.vst3]");
        argc -= 2;
        argv += 2;
    }
    const std::string bundles[2] = {argc > 2 ? argv[2] : KESTREL_ONE_AT_A_TIME_BUNDLE,
                                    argc > 2 ? argv[1] : KESTREL_BUNDLE};
    // The instrument reads and writes its configuration in the user's folders: use fresh ones.
    const kestreltools::ScratchHome home("kestrel-bench");
    if (!home.ok()) return 1;

    std::unique_ptr<vst3host::Module> modules[2];
    for (int p = 0; p < 2; ++p) {
        std::string error;
        modules[p] = vst3host::Module::load(bundles[p], &error);
        if (!modules[p]) {
            std::fprintf(stderr, "plugin_bench: cannot load %s: %s\n", bundles[p].c_str(), error.c_str());
            return 1;
        }
    }

    std::printf("Kestrel bundle through the test host: 2 s at 48 kHz, 256-sample blocks, best of %d;\n"
                "one voice at a time, then voices side by side, in turns in the same run\n",
                kRounds);
    std::printf("%-36s | %9s %9s | %9s %9s | %6s %8s\n", "workload", "one x", "ns/v-smp", "lanes x", "ns/v-smp",
                "ratio", "peak");
    for (const Workload& w : workloads) {
        if (only && &w - workloads.data() + 1 != only) continue;
        Result best[2] = {{1e30, 0.0}, {1e30, 0.0}};
        // Interleaved, so that a change in the machine's load touches both alike.
        for (int i = 0; i < kRounds; ++i)
            for (int p = 0; p < 2; ++p) {
                const Result r = run(*modules[p], w);
                if (r.seconds < best[p].seconds) best[p] = r;
            }
        const double voiceSamples = static_cast<double>(kFrames) * static_cast<double>(w.notes.size());
        char perVoice[2][32] = {"-", "-"};
        for (int p = 0; p < 2; ++p)
            if (!w.notes.empty())
                std::snprintf(perVoice[p], sizeof perVoice[p], "%.2f", best[p].seconds * 1e9 / voiceSamples);
        std::printf("%-36s | %9.1f %9s | %9.1f %9s | %5.2fx %8.3f%s\n", w.name, kSeconds / best[0].seconds, perVoice[0],
                    kSeconds / best[1].seconds, perVoice[1], best[0].seconds / best[1].seconds, best[1].peak,
                    best[0].peak != best[1].peak ? "  (peaks differ!)" : "");
    }
    for (auto& m : modules) m.reset();
    return 0;
}
