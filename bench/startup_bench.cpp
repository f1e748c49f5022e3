// Prints the time an instance takes to start with a large configuration file (1 MiB and
// 16 MiB of comments and foreign sections around the instrument's keys): read for the first
// time, unchanged since the last start, and written just before (within the file system's
// clock resolution, when every key reads the file again to compare it).
// startup_bench

#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "kestrel.h"
#include "scratchhome.h"

namespace {
namespace fs = std::filesystem;

void writeIni(const fs::path& path, size_t bytes, int threshold = 70)
{
    std::string text = "[MIDI Global]\nMIDI Thru=true\n[Tape Read]\nThreshold=" + std::to_string(threshold) +
                       "\n[MIDI Control]\nCC7=12\n";
    for (int n = 0; text.size() < bytes; ++n) {
        text += "[Foreign Section " + std::to_string(n) + "]\n";
        for (int k = 0; k < 20; ++k) text += "key" + std::to_string(k) + "=some value of a foreign tool\n";
        text += "; a comment line that no key reads\n";
    }
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

double startSeconds()
{
    const auto start = std::chrono::steady_clock::now();
    {
        Kestrel instance{InstanceInfo{}};
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}
}  // namespace

int main()
{
    const kestreltools::ScratchHome home("kestrel-startup");
    if (!home.ok()) return 1;
    const fs::path root = home.root();
    fs::create_directories(root / "music" / "QuillfernMusic");
    const fs::path ini = root / "music" / "QuillfernMusic" / "kestrel.ini";

    writeIni(ini, 0);
    startSeconds();  // tables built once per process
    std::printf("%-40s %10s\n", "start-up", "seconds");
    std::printf("%-40s %10.4f\n", "small file", startSeconds());
    for (const size_t mib : {1u, 16u}) {
        const std::string size = std::to_string(mib) + " MiB file, ";
        writeIni(ini, mib * 1024 * 1024 - 4096);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        std::printf("%-40s %10.4f\n", (size + "first read").c_str(), startSeconds());
        std::printf("%-40s %10.4f\n", (size + "unchanged since").c_str(), startSeconds());
        writeIni(ini, mib * 1024 * 1024 - 4096, 71);
        std::printf("%-40s %10.4f\n", (size + "written just before").c_str(), startSeconds());
    }
    return 0;
}
