// Frames and CPU of the instrument's editor in the test host, under an X server of its own
// (Xvfb, Mesa's software renderer): at rest, while the host's window is hidden (unmapped),
// and while a lever is dragged, at the editor scales 0.5 and 1.0. Frames are the graphics
// layer's own count (its frame log); the CPU share is the host process's, all its threads
// (the renderer's among them) per wall-clock second, 100 % being one core.
// editor_bench [SECONDS per case, default 3]

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "Vst3Editor.h"
#include "Vst3Host.h"
#include "kestrel.layout.h"
#include "param.h"
#include "scratchhome.h"
#include "xvfb.h"

namespace {
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double cpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + 1e-6 * double(u.ru_utime.tv_usec + u.ru_stime.tv_usec);
}

// Lines in the frame log: one per frame.
long framesIn(const fs::path& log)
{
    std::ifstream in(log);
    long lines = 0;
    for (std::string line; std::getline(in, line);) ++lines;
    return lines;
}

struct Figures {
    double framesPerSecond;
    double cpuPercent;
};

class Bench {
public:
    Bench(vst3host::EditorHost& host, fs::path log) : mHost(host), mLog(std::move(log)) {}

    Figures measure(double seconds)
    {
        const long frames = framesIn(mLog);
        const double cpu = cpuSeconds();
        const Clock::time_point start = Clock::now();
        mHost.runFor(seconds);
        const double wall = std::chrono::duration<double>(Clock::now() - start).count();
        return {double(framesIn(mLog) - frames) / wall, 100.0 * (cpuSeconds() - cpu) / wall};
    }

private:
    vst3host::EditorHost& mHost;
    fs::path mLog;
};

void print(float scale, const char* name, const Figures& f)
{
    std::printf("%-6.2f %-14s %10.1f %12.1f\n", scale, name, f.framesPerSecond, f.cpuPercent);
    std::fflush(stdout);
}

// A press on the lever, up and down its track every few hundred milliseconds at 100 moves a
// second for about `seconds`, and the release.
std::vector<std::string> leverDrag(const Layout::Rect& lever, float scale, double seconds)
{
    const int x = int((lever.left + lever.right) / 2 * scale);
    const int top = int((lever.top + 30) * scale), bottom = int((lever.bottom - 30) * scale);
    std::vector<std::string> args = {"mousemove", std::to_string(x), std::to_string(bottom), "mousedown", "1"};
    const int moves = int(seconds * 100);
    for (int i = 0; i < moves; ++i) {
        const int phase = i % 40,
                  y = phase < 20 ? bottom - (bottom - top) * phase / 20 : top + (bottom - top) * (phase - 20) / 20;
        args.insert(args.end(), {"mousemove", std::to_string(x), std::to_string(y), "sleep", "0.01"});
    }
    args.insert(args.end(), {"mouseup", "1"});
    return args;
}

Layout::Rect cutoffLever()
{
    for (const Layout::Lever& l : Layout::kLevers)
        if (l.param == Param::VCFCutoff) return l.bounds();
    std::abort();
}

bool runScale(const vst3host::Module& module, const fs::path& root, float scale, double seconds)
{
    const fs::path ini = root / "music" / "QuillfernMusic" / "kestrel.ini";
    fs::create_directories(ini.parent_path());
    std::ofstream(ini, std::ios::trunc) << "[Editor]\nScale=" << scale << "\n";
    const fs::path log = root / ("frames-" + std::to_string(scale) + ".log");
    setenv("KESTREL_FRAME_LOG", log.c_str(), 1);

    std::string error;
    std::unique_ptr<vst3host::Plugin> plugin = module.createPlugin({}, &error);
    if (!plugin) {
        std::fprintf(stderr, "editor_bench: %s\n", error.c_str());
        return false;
    }
    std::unique_ptr<vst3host::EditorHost> host = vst3host::EditorHost::open(*plugin, 100, 100, &error);
    if (!host || !host->attach(&error)) {
        std::fprintf(stderr, "editor_bench: %s\n", error.c_str());
        return false;
    }
    if (!host->runUntil([&] { return host->viewable(host->childWindow()); }, 10.0)) {
        std::fprintf(stderr, "editor_bench: the editor's window was not shown\n");
        return false;
    }
    Bench bench(*host, log);
    // The opening settles (first frames, the idle timer's first rounds).
    host->runFor(1.0);
    print(scale, "at rest", bench.measure(seconds));

    host->hideParent();
    host->runFor(0.3);
    print(scale, "hidden", bench.measure(seconds));
    host->showParent();
    host->runFor(1.0);

    {
        plugin->clearHandlerEdits();
        kestreltools::AsyncXdotool drag(leverDrag(cutoffLever(), scale, seconds + 1.0));
        if (!drag.started()) {
            std::fprintf(stderr, "editor_bench: xdotool did not start\n");
            return false;
        }
        host->runFor(0.5);
        print(scale, "lever drag", bench.measure(seconds));
        host->runFor(1.0);
    }
    if (plugin->handlerEdits().empty()) std::fprintf(stderr, "editor_bench: the drag moved no lever\n");
    host->remove();
    unsetenv("KESTREL_FRAME_LOG");
    return true;
}
}  // namespace

int main(int argc, char** argv)
{
    double seconds = 3.0;
    if (argc > 1) {
        char* end = nullptr;
        seconds = std::strtod(argv[1], &end);
        // A number of seconds and nothing after it, refused before anything starts.
        if (argc > 2 || end == argv[1] || *end || !(seconds > 0.0 && seconds <= 600.0)) {
            std::fprintf(stderr, "editor_bench: no duration '%s'\nusage: editor_bench [SECONDS per case]\n",
                         argv[argc > 2 ? 2 : 1]);
            return 2;
        }
    }
    const kestreltools::ScratchHome home("kestrel-editor-bench");
    if (!home.ok()) return 1;
    // Room for the editor at scale 1.0 (2108 x 1200).
    const kestreltools::Xvfb x("2560x1600x24");
    if (!x.ok()) {
        std::fprintf(stderr, "editor_bench: Xvfb did not start\n");
        return 1;
    }
    setenv("DISPLAY", x.display().c_str(), 1);
    std::string error;
    const auto module = vst3host::Module::load(KESTREL_BUNDLE, &error);
    if (!module) {
        std::fprintf(stderr, "editor_bench: cannot load %s: %s\n", KESTREL_BUNDLE, error.c_str());
        return 1;
    }
    std::printf("editor in the test host under Xvfb, %.1f s per case\n", seconds);
    std::printf("%-6s %-14s %10s %12s\n", "scale", "case", "frames/s", "host CPU %");
    for (const float scale : {0.5f, 1.0f})
        if (!runScale(*module, home.root(), scale, seconds)) return 1;
    return 0;
}
