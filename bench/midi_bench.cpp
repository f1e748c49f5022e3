// Prints the time kestrel-render's reader takes for Standard MIDI Files of 10^5 and 10^6 notes
// (a note on and its note off a tick later, 8 bytes a note, one track, 480 ticks per quarter).
// midi_bench

#include <chrono>
#include <cstdio>
#include <vector>

#include "midifile.h"

namespace {
std::vector<uint8_t> notesFile(int notes)
{
    std::vector<uint8_t> events;
    for (int i = 0; i < notes; ++i) {
        const auto note = static_cast<uint8_t>(36 + i % 48);
        events.insert(events.end(), {0x00, 0x90, note, 100, 0x01, 0x80, note, 64});
    }
    events.insert(events.end(), {0x00, 0xFF, 0x2F, 0x00});
    std::vector<uint8_t> file = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0x01, 0xE0, 'M', 'T', 'r', 'k'};
    const auto size = static_cast<uint32_t>(events.size());
    for (int shift : {24, 16, 8, 0}) file.push_back(static_cast<uint8_t>(size >> shift));
    file.insert(file.end(), events.begin(), events.end());
    return file;
}
}  // namespace

int main()
{
    std::printf("%-30s %10s %10s %10s\n", "MIDI file", "bytes", "events", "seconds");
    for (const int notes : {100000, 1000000}) {
        const auto bytes = notesFile(notes);
        const auto start = std::chrono::steady_clock::now();
        std::string error;
        const auto file = kestrelrender::parseMidiFile(bytes.data(), bytes.size(), 48000, &error);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!file) {
            std::fprintf(stderr, "midi_bench: %s\n", error.c_str());
            return 1;
        }
        std::printf("%-30s %10zu %10zu %10.4f\n", (std::to_string(notes) + " notes").c_str(), bytes.size(),
                    file->events.size(), seconds);
    }
    return 0;
}
