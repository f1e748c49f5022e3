// libFuzzer target: the MIDI file reader of kestrel-render, at two rates.

#include <cstddef>
#include <cstdint>

#include "midifile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    for (const double rate : {44100.0, 768000.0}) {
        std::string error;
        const auto file = kestrelrender::parseMidiFile(data, size, rate, &error);
        if (!file) {
            if (error.empty()) __builtin_trap();
            continue;
        }
        // What the renderer relies on: events in time order within the length, a tempo at 0.
        if (file->tempo.empty() || file->tempo.front().frame != 0) __builtin_trap();
        int64_t last = 0;
        for (const auto& e : file->events) {
            if (e.frame < last || e.frame > file->lengthFrames || e.status < 0x80 || e.status >= 0xF0) __builtin_trap();
            last = e.frame;
        }
        if (file->lengthFrames > static_cast<int64_t>(kestrelrender::kMaxMidiSeconds * rate) + 1) __builtin_trap();
    }
    return 0;
}
