// Writes the demo phrase shipped with the instrument: four bars of chords under a melody and a
// closing chord, 120 bpm, about eight seconds. make-demo-mid out.mid

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "AtomicFile.h"

namespace {
constexpr int kTicksPerQuarter = 480;
// Note lengths in ticks: quarter 480, half 960, whole (one 4/4 bar) 1920, eighth 240. A start such
// as 3 * W + H + Q is 5760 + 960 + 480 = 7200.
constexpr int Q = kTicksPerQuarter, H = 2 * Q, W = 4 * Q, E = Q / 2;

struct Note {
    int start, length, pitch, velocity;
};

// Am, F, C, G-E, Am: chords an octave below a melody that answers itself.
const Note kPhrase[] = {
    // chords
    {0 * W, W, 57, 70},
    {0 * W, W, 60, 66},
    {0 * W, W, 64, 66},
    {1 * W, W, 53, 70},
    {1 * W, W, 57, 66},
    {1 * W, W, 60, 66},
    {2 * W, W, 48, 70},
    {2 * W, W, 55, 66},
    {2 * W, W, 64, 66},
    {3 * W, H, 55, 70},
    {3 * W, H, 59, 66},
    {3 * W, H, 62, 66},
    {3 * W + H, H, 52, 70},
    {3 * W + H, H, 56, 66},
    {3 * W + H, H, 59, 66},
    {4 * W, H + Q, 45, 76},
    {4 * W, H + Q, 57, 70},
    {4 * W, H + Q, 60, 70},
    {4 * W, H + Q, 64, 70},
    // melody
    {0 * W, Q, 76, 100},
    {0 * W + Q, E, 74, 90},
    {0 * W + Q + E, E, 72, 90},
    {0 * W + H, Q, 71, 96},
    {0 * W + H + Q, Q, 72, 96},
    {1 * W, H, 69, 104},
    {1 * W + H, Q, 72, 92},
    {1 * W + H + Q, Q, 77, 100},
    {2 * W, Q + E, 76, 104},
    {2 * W + Q + E, E, 74, 88},
    {2 * W + H, Q, 72, 96},
    {2 * W + H + Q, Q, 67, 92},
    {3 * W, Q, 71, 100},
    {3 * W + Q, Q, 74, 96},
    {3 * W + H, Q, 71, 100},
    {3 * W + H + Q, Q, 68, 96},
    {4 * W, H + Q, 69, 108},
};

// Both kinds of message used here have three bytes, so the track writer copies the array whole.
struct Event {
    int tick;
    int order;  // note-offs before note-ons on the same tick
    uint8_t bytes[3];
};

// Most significant byte first, as chunk lengths are stored in a MIDI file.
void put32(std::vector<uint8_t>& b, uint32_t v)
{
    for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<uint8_t>(v >> s));
}

// Writes seven bits per byte, with the top bit set on all but the last. The groups come out lowest
// first and are written in reverse: 480 gives 0x60 and 0x03, stored as 0x83 0x60. The do loop
// makes a zero still take one byte, and five bytes are enough for 32 bits.
void putVarLen(std::vector<uint8_t>& b, uint32_t v)
{
    uint8_t tmp[5];
    int n = 0;
    do {
        tmp[n++] = static_cast<uint8_t>(v & 0x7F);
        v >>= 7;
    } while (v);
    while (n--) b.push_back(static_cast<uint8_t>(tmp[n] | (n ? 0x80 : 0)));
}
}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make-demo-mid out.mid\n");
        return 2;
    }
    std::vector<Event> events;
    for (const Note& n : kPhrase) {
        events.push_back({n.start, 1, {0x90, static_cast<uint8_t>(n.pitch), static_cast<uint8_t>(n.velocity)}});
        events.push_back({n.start + n.length, 0, {0x80, static_cast<uint8_t>(n.pitch), 64}});
    }
    // Pitch 60 ends at tick 1920 and starts again there. With the note-on first, the old note's
    // off would cut the new note. The stable sort keeps the phrase's order for the remaining ties.
    std::stable_sort(events.begin(), events.end(), [](const Event& a, const Event& b) {
        return a.tick != b.tick ? a.tick < b.tick : a.order < b.order;
    });

    std::vector<uint8_t> track;
    const uint8_t tempo[] = {0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20};        // 500000 us per quarter
    const uint8_t meter[] = {0x00, 0xFF, 0x58, 0x04, 0x04, 0x02, 0x18, 0x08};  // 4/4
    track.insert(track.end(), std::begin(tempo), std::end(tempo));
    track.insert(track.end(), std::begin(meter), std::end(meter));
    int last = 0;
    for (const Event& e : events) {
        // Times are stored as the distance from the previous event, which the sort keeps from
        // being negative; notes of a chord after the first get 0.
        putVarLen(track, static_cast<uint32_t>(e.tick - last));
        last = e.tick;
        track.insert(track.end(), e.bytes, e.bytes + 3);
    }
    const uint8_t end[] = {0x00, 0xFF, 0x2F, 0x00};
    track.insert(track.end(), std::begin(end), std::end(end));

    // The header holds a length of 6, format 0, one track and the ticks per quarter, high byte
    // first: 480 is 0x01 0xE0.
    std::vector<uint8_t> file = {
        'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, kTicksPerQuarter >> 8, kTicksPerQuarter & 0xFF};
    file.insert(file.end(), {'M', 'T', 'r', 'k'});
    // The length can be written only now that the track is complete, its end marker included.
    put32(file, static_cast<uint32_t>(track.size()));
    file.insert(file.end(), track.begin(), track.end());

    return WriteFileAtomically(argv[1], file.data(), file.size()) ? 0 : 1;
}
