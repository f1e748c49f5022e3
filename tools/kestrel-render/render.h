#pragma once
// Playing MIDI through a hosted instrument: Standard MIDI File reading, block rendering with
// sample-accurate event offsets, program selection from a bank file, float WAV writing.
// Shared by kestrel-render, its tests and the plug-in benchmark.

#include <csignal>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Vst3Host.h"
#include "inputfile.h"
#include "midifile.h"

namespace kestrelrender {
struct Stereo {
    std::vector<float> left;
    std::vector<float> right;
};

struct RenderSettings {
    double rate = 48000.0;
    int32_t block = 256;
    int64_t frames = 0;
    // Process context (tempo, position, transport playing) with every call; tempo from here.
    std::vector<TempoPoint> tempo;
    // When given, rendering ends before the next block once this holds a value other than 0
    // (a signal handler's flag).
    const volatile std::sig_atomic_t* stop = nullptr;
};

// Sets up, activates and starts processing on a freshly created plug-in.
bool startProcessing(vst3host::Plugin& plugin, double rate, int32_t maxBlock, std::string* error = nullptr);

// Every visible parameter's default, as parameter changes for a first process call.
std::vector<vst3host::ParamPoint> defaultParameters(const vst3host::Plugin& plugin);

// Feeds the events in blocks of settings.block and collects settings.frames of output.
// Notes become note events, controllers, channel pressure and pitch bend become changes of the
// parameters the plug-in maps them to; events before frame 0 play at 0. extraFirst is added to
// the parameter changes of the first block (at offset 0).
Stereo render(vst3host::Plugin& plugin, const std::vector<MidiEvent>& events, const RenderSettings& settings,
              const std::vector<vst3host::ParamPoint>& extraFirst = {});

// The same, handing each block's output to sink as it comes (memory bounded by one block).
using BlockSink = std::function<void(const float* left, const float* right, size_t frames)>;
void renderBlocks(vst3host::Plugin& plugin, const std::vector<MidiEvent>& events, const RenderSettings& settings,
                  const BlockSink& sink, const std::vector<vst3host::ParamPoint>& extraFirst = {});

// Writes 32-bit float WAV, two channels, under a temporary name renamed into place.
bool writeWav(const std::string& path, const Stereo& audio, double rate, std::string* error = nullptr);

// Reads a WAV (any sample format libsndfile knows) as float; a mono file fills both channels.
std::optional<Stereo> readWav(const std::string& path, double* rate = nullptr, std::string* error = nullptr);

// Program selection: "13" (index 0..63) or "2-6" (bank 1..8, number 1..8, as the panel shows).
std::optional<int> parseProgram(const std::string& text);

// Bank file of the instrument (.fxb, opaque-chunk form): the host state (state chunk and bypass)
// that makes program `program` of the bank current, named as in the bank.
std::optional<std::vector<uint8_t>> programStateFromBank(const std::vector<uint8_t>& bank, int program,
                                                         std::string* name = nullptr, std::string* error = nullptr);

// Length of the state chunk starting at pos, or nothing when it does not fit in bytes.
std::optional<size_t> stateChunkLength(const std::vector<uint8_t>& bytes, size_t pos);

// The file of a bank option: "poly800" and "init" name the factory banks in the bundle's
// Resources; anything else is a path.
std::string bankPath(const std::string& option, const std::string& bundle);
}  // namespace kestrelrender
