#pragma once
// Layout of the probe plug-in's state, shared by the probe and the host tests.
// The probe echoes every incoming MIDI message to its MIDI output, renders left = +Gain,
// right = -Gain, and on controller 20 sets "Learned" from the audio thread the way a
// MIDI-learned controller does. Its state chunk carries its parameters and what it saw.

#include <cstdint>

namespace probe {
enum Param {
    kGain,     // double 0..1, step 0.01, default 0.5
    kSteps,    // int 0..10, default 3
    kMode,     // enum "Low", "Mid", "High", default 1
    kSwitch,   // bool, default off
    kLearned,  // double 0..1, step 0.001, default 0; set by controller 20
    kNumParams
};

constexpr int kLearnController = 20;
constexpr uint32_t kMagic = 0x50524231;  // "PRB1"

// After the magic and the kNumParams plain values (float64), these int32/float64 fields.
struct Report {
    int32_t resets;
    int32_t activations;
    int32_t deactivations;
    int32_t blocks;
    int32_t frames;
    int32_t lastBlockFrames;
    int32_t paramChanges[kNumParams];
    int32_t midiIn;
    int32_t constructionOverlaps;
    int32_t blockSize;
    double sampleRate;
    double tempo;
    double samplePos;
    double ppqPos;
    int32_t playing;
    // Last value each parameter had when OnParamChange ran for it.
    double lastDispatched[kNumParams];
};
}  // namespace probe
