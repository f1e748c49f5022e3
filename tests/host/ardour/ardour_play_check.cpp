// The pieces of the Ardour play test that are not Ardour's:
//   ardour_play_check mid OUT.mid               the phrase: one A4, held one second
//   ardour_play_check lua IN.mid RATE OUT.lua   a DSP script that replays IN.mid's events
//   ardour_play_check check IN.mid OUT.wav      onset, pitch and release of the export
// Exit status 0 when all is well; the reasons on stderr.

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "audible.h"
#include "render.h"
#include "tone_analysis.h"

namespace {
using tone::centsBetween;
using tone::lowestPartial;
using tone::magnitude;
using tone::refinePeak;

constexpr int kNote = 69;  // A4
constexpr int64_t kTickSamplesAt48k = 48;
using kestreltest::kAudible;

int fail(const std::string& text)
{
    std::fprintf(stderr, "FAIL: %s\n", text.c_str());
    return 1;
}

// The second between the note off and the end of the file gives the export room for the release;
// check insists on at least half a second there.
int writeMid(const char* path)
{
    // 120 bpm, 480 ticks per quarter: note on at 0.5 s, off at 1.5 s, the file ends at 2.5 s.
    const std::vector<uint8_t> smf = {'M',  'T',  'h',  'd',  0,     0,    0,    6,    0,    0,    0,
                                      1,    0x01, 0xE0, 'M',  'T',   'r',  'k',  0,    0,    0,    22,
                                      0x00, 0xFF, 0x51, 0x03, 0x07,  0xA1, 0x20, 0x83, 0x60, 0x90, kNote,
                                      100,  0x87, 0x40, 0x80, kNote, 0,    0x87, 0x40, 0xFF, 0x2F, 0x00};
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(smf.data()), static_cast<std::streamsize>(smf.size()));
    return out.good() ? 0 : fail(std::string("cannot write ") + path);
}

// The rate turns the file's times into sample positions, which the script compares with the
// transport position, so it has to be the session's own rate.
int writeLua(const char* midPath, double rate, const char* luaPath)
{
    std::string error;
    const auto midi = kestrelrender::readMidiFile(midPath, rate, &error);
    if (!midi) return fail(error);
    std::ofstream out(luaPath, std::ios::trunc);
    out << "ardour { [\"type\"] = \"dsp\", name = \"Kestrel Replay\", category = \"Utility\", license = \"MIT\",\n"
           "  author = \"Kestrel tests\", description = \"Replays a fixed list of MIDI events at their samples\" }\n"
           "function dsp_ioconfig () return { { midi_in = 1, midi_out = 1, audio_in = 0, audio_out = 0 } } end\n"
           "local events = {\n";
    // The casts make the stream print numbers; byte-sized values would come out as characters.
    for (const auto& e : midi->events)
        out << "  { " << e.frame << ", " << int(e.status) << ", " << int(e.data1) << ", " << int(e.data2) << " },\n";
    // nextEvent outlives each call and only grows, so an event is sent once and rewinding does not
    // repeat it. An event already behind the position goes out at the start of the cycle. Offsets
    // count from 1: with the position at 23552 and a cycle of 1024 samples, an event at 24000 has
    // t = 448 and is sent with time = 449.
    out << "}\n"
           "local nextEvent = 1\n"
           "-- Events due in this cycle, at their offsets from the transport position; nothing while stopped.\n"
           "function dsp_run (ins, outs, n_samples)\n"
           "  if not Session:transport_rolling() then return end\n"
           "  local pos = Session:transport_sample()\n"
           "  local i = 1\n"
           "  while nextEvent <= #events and events[nextEvent][1] < pos + n_samples do\n"
           "    local e = events[nextEvent]\n"
           "    local t = e[1] - pos\n"
           "    if t < 0 then t = 0 end\n"
           "    midiout[i] = { time = t + 1, data = { e[2], e[3], e[4] } }\n"
           "    i = i + 1\n"
           "    nextEvent = nextEvent + 1\n"
           "  end\n"
           "end\n";
    return out.good() ? 0 : fail(std::string("cannot write ") + luaPath);
}

int check(const char* midPath, const char* wavPath)
{
    std::string error;
    double rate = 0.0;
    const auto audio = kestrelrender::readWav(wavPath, &rate, &error);
    if (!audio) return fail(error);
    const auto midi = kestrelrender::readMidiFile(midPath, rate, &error);
    if (!midi) return fail(error);
    int64_t on = -1, off = -1;
    for (const auto& e : midi->events) {
        if ((e.status & 0xF0) == 0x90 && e.data2 > 0 && on < 0) on = e.frame;
        if (((e.status & 0xF0) == 0x80 || ((e.status & 0xF0) == 0x90 && e.data2 == 0)) && off < 0) off = e.frame;
    }
    const auto frames = static_cast<int64_t>(audio->left.size());
    std::printf("export: %lld frames at %g Hz; note on at %lld, off at %lld\n", static_cast<long long>(frames), rate,
                static_cast<long long>(on), static_cast<long long>(off));
    if (on < 0 || off <= on) return fail("the phrase has no note");
    if (frames < off + static_cast<int64_t>(0.5 * rate)) return fail("the export is too short");
    int failures = 0;

    // Onset: the first sample at the note's own level. The host's cycles are whole control ticks
    // here, so the note starts on its sample, a tick boundary; its voice is fresh, and a fresh
    // voice's oscillators take the pitch at the next tick and start at phase 0, where the wave
    // is 0.
    int64_t onset = -1;
    for (int64_t i = 0; i < frames && onset < 0; ++i)
        if (std::fabs(audio->left[static_cast<size_t>(i)]) > kAudible ||
            std::fabs(audio->right[static_cast<size_t>(i)]) > kAudible)
            onset = i;
    const int64_t expectedOnset = on + kTickSamplesAt48k + 1;
    std::printf("onset at %lld (%+lld samples)\n", static_cast<long long>(onset), static_cast<long long>(onset - on));
    if (onset != expectedOnset) {
        std::fprintf(stderr, "FAIL: onset %lld, expected %lld (a control tick is %lld samples at 48 kHz)\n",
                     static_cast<long long>(onset), static_cast<long long>(expectedOnset),
                     static_cast<long long>(kTickSamplesAt48k));
        ++failures;
    }

    // Pitch of the held note, away from its attack and release.
    std::vector<double> held;
    for (int64_t i = on + static_cast<int64_t>(0.2 * rate); i < off - static_cast<int64_t>(0.05 * rate); ++i)
        held.push_back(audio->left[static_cast<size_t>(i)]);
    double rms = 0.0;
    for (double v : held) rms += v * v;
    rms = std::sqrt(rms / static_cast<double>(held.size()));
    // The key's pitch is the 8' footage; at the default DCO Octave (2) the 16' footage, the
    // oscillator's fundamental, sounds an octave below it.
    const double expected = 440.0 * std::pow(2.0, (kNote - 69) / 12.0);
    double top = 0.0;
    const double f16 = lowestPartial(held, rate, &top);
    const double f8 = refinePeak(held, expected, 3.0, rate);
    const double level8 = magnitude(held, f8, rate) / top;
    std::printf("held note: rms %.4f; 8' partial %.3f Hz (%+.2f cents from %.1f Hz, %.2f of the strongest); "
                "fundamental %.3f Hz (%+.2f cents from %.1f Hz)\n",
                rms, f8, centsBetween(f8, expected), expected, level8, f16, centsBetween(f16, expected / 2),
                expected / 2);
    if (rms < 0.01) {
        std::fprintf(stderr, "FAIL: the held note is too quiet\n");
        ++failures;
    }
    if (std::fabs(centsBetween(f8, expected)) > 1.0 || level8 < 0.2) {
        std::fprintf(stderr, "FAIL: no partial at the key's pitch %.1f Hz\n", expected);
        ++failures;
    }
    if (std::fabs(centsBetween(f16, expected / 2)) > 1.0) {
        std::fprintf(stderr, "FAIL: the fundamental %.3f Hz is not an octave below the key's pitch\n", f16);
        ++failures;
    }

    // After the release: silence.
    const int64_t quietFrom = off + static_cast<int64_t>(0.25 * rate);
    double tail = 0.0;
    for (int64_t i = quietFrom; i < frames; ++i)
        tail = std::max(tail, static_cast<double>(std::max(std::fabs(audio->left[static_cast<size_t>(i)]),
                                                           std::fabs(audio->right[static_cast<size_t>(i)]))));
    std::printf("after the release: peak %.3g from %lld on\n", tail, static_cast<long long>(quietFrom));
    if (tail > 1e-5) {
        std::fprintf(stderr, "FAIL: still sounding 0.25 s after the note off\n");
        ++failures;
    }
    return failures == 0 ? 0 : 1;
}
}  // namespace

// Wrong usage ends with 2, which keeps it apart from the 1 of a failed check.
int main(int argc, char** argv)
{
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "mid" && argc == 3) return writeMid(argv[2]);
    if (mode == "lua" && argc == 5) return writeLua(argv[2], std::atof(argv[3]), argv[4]);
    if (mode == "check" && argc == 4) return check(argv[2], argv[3]);
    std::fprintf(stderr, "usage: ardour_play_check mid OUT.mid | lua IN.mid RATE OUT.lua | check IN.mid OUT.wav\n");
    return 2;
}
