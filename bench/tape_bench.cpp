// Prints the peak memory and the time of decoding a tape recording of 1 and 8 minutes
// (faint hiss, then a Poly/EX-800 bank dump at its end, 16-bit mono at 44100 Hz), each decoded in a
// process of its own, whose peak resident size (VmHWM) no other case shares.
// tape_bench [--decode FILE LABEL]

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "scratchhome.h"
#include "tapereader.h"
#include "tapesignal.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr uint32_t kRate = 44100;
constexpr double kShortSeconds = 1.0 / 3000;  // a 1
constexpr double kLongSeconds = 1.0 / 1500;   // a 0

long peakKiB()
{
    FILE* status = std::fopen("/proc/self/status", "r");
    if (!status) return -1;
    char line[256];
    long kib = -1;
    while (std::fgets(line, sizeof line, status))
        if (std::strncmp(line, "VmHWM:", 6) == 0) kib = std::strtol(line + 6, nullptr, 10);
    std::fclose(status);
    return kib;
}

// A Poly/EX-800 tape stream: two header bytes, then data bytes ending in their checksum.
std::vector<uint8_t> dumpStream()
{
    std::mt19937 random(5);
    std::vector<uint8_t> stream{0x5A, 0x5A};
    unsigned sum = 0;
    for (int i = 0; i < 1633; ++i) {
        const auto b = static_cast<uint8_t>(i == 0 ? 0 : random() % 255);
        stream.push_back(b);
        sum += b;
    }
    if (sum % 256 == 0xFF) {  // the trailer would take it
        ++stream.back();
        ++sum;
    }
    stream.push_back(static_cast<uint8_t>(sum));
    return stream;
}

// Writes 16-bit mono samples at kRate in blocks, so that no recording is ever held whole.
class WavWriter {
public:
    WavWriter(const fs::path& path, uint32_t frames) : file(std::fopen(path.c_str(), "wb"))
    {
        using namespace tapesignal;
        const uint32_t bytes = frames * 2;
        const std::vector<uint8_t> format = chunk("fmt ", fmtData(1, 1, kRate, 16));
        block = {'R', 'I', 'F', 'F'};
        put32(block, static_cast<uint32_t>(4 + format.size() + 8 + bytes));
        block.insert(block.end(), {'W', 'A', 'V', 'E'});
        block.insert(block.end(), format.begin(), format.end());
        block.insert(block.end(), {'d', 'a', 't', 'a'});
        put32(block, bytes);
    }
    ~WavWriter()
    {
        flush();
        if (file) std::fclose(file);
    }
    void put(double x)
    {
        tapesignal::putSample(block, x, {});
        if (block.size() >= 65536) flush();
    }

private:
    void flush()
    {
        if (file) std::fwrite(block.data(), 1, block.size(), file);
        block.clear();
    }
    FILE* file;
    std::vector<uint8_t> block;
};

// Hiss for the whole recording, the dump's half-waves over its last seconds.
void writeRecording(const fs::path& path, double seconds)
{
    const std::vector<uint8_t> bits = tapesignal::streamBits(dumpStream());
    double dumpSeconds = kLongSeconds + 0.02;
    for (const uint8_t bit : bits) dumpSeconds += bit ? kShortSeconds : kLongSeconds;

    const auto frames = static_cast<uint32_t>(seconds * kRate);
    const auto dumpStart = static_cast<uint32_t>((seconds - dumpSeconds) * kRate);
    WavWriter out(path, frames);
    std::mt19937 random(1);
    std::normal_distribution<double> hiss(0.0, 0.5 * std::pow(10.0, -60 / 20.0));
    // Segment k lasts bit k's half-wave; one closing half-wave lets the last bit be measured.
    const auto segments = static_cast<long>(bits.size()) + 1;
    const auto length = [&bits](long k) {
        return (k < static_cast<long>(bits.size()) && bits[static_cast<size_t>(k)] ? kShortSeconds : kLongSeconds) *
               kRate;
    };
    long segment = -1;
    double level = 0.5;
    double next = dumpStart;  // the next edge, in samples
    for (uint32_t i = 0; i < frames; ++i) {
        double x = 0;
        if (i >= dumpStart) {
            while (segment < segments && i >= std::llround(next)) {
                if (++segment < segments) next += length(segment);
                level = -level;
            }
            if (segment < segments) x = level;
        }
        out.put(x + hiss(random));
    }
}

int decode(const char* path, const char* label)
{
    const auto start = std::chrono::steady_clock::now();
    TapeReader reader(path);
    const int length = reader.readData();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::error_code none;
    const auto size = fs::file_size(path, none);
    std::printf("%-26s %10.1f %12d %14.1f %10.2f\n", label, none ? 0.0 : static_cast<double>(size) / (1 << 20), length,
                peakKiB() / 1024.0, seconds);
    return length > 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && std::strcmp(argv[1], "--decode") == 0) return decode(argv[2], argv[3]);
    if (argc != 1) {
        std::fprintf(stderr, "usage: tape_bench [--decode FILE LABEL]\n");
        return 2;
    }

    const kestreltools::ScratchHome home("kestrel-tape-bench");
    if (!home.ok()) return 1;
    std::printf("%-26s %10s %12s %14s %10s\n", "tape decode", "file MiB", "stream bytes", "peak MiB", "seconds");
    std::fflush(stdout);
    // The first row is the decoder's process with no recording: what every row starts from.
    for (const int minutes : {0, 1, 8}) {
        const fs::path path = home.root() / ("tape" + std::to_string(minutes) + ".wav");
        if (minutes > 0) writeRecording(path, minutes * 60.0);
        const std::string label = minutes == 0   ? std::string("no recording")
                                  : minutes == 1 ? std::string("1 minute of recording")
                                                 : std::to_string(minutes) + " minutes of recording";
        char* child[] = {argv[0], const_cast<char*>("--decode"), const_cast<char*>(path.c_str()),
                         const_cast<char*>(label.c_str()), nullptr};
        pid_t pid = 0;
        if (posix_spawn(&pid, "/proc/self/exe", nullptr, nullptr, child, environ) != 0) return 1;
        int status = 0;
        waitpid(pid, &status, 0);
        std::error_code ignored;
        fs::remove(path, ignored);
        if (minutes > 0 && (!WIFEXITED(status) || WEXITSTATUS(status) != 0))
            std::printf("%-26s decode failed\n", label.c_str());
    }
    return 0;
}
