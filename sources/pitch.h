#pragma once

// Pitch units: 1/128 semitone, 0 = MIDI note 0, 17280 = MIDI note 135 (the highest pitch).
constexpr int kPitchUnitsPerSemitone = 128;
constexpr int kHighestPitch = 17280;
constexpr int kPitchTableSize = kHighestPitch + 1;

extern const double MIDI2Hz[136];
extern const double AntiMIDI2Hz[136];

// Pitch units to Hz: 12-tone equal temperament per semitone, linear in Hz within one.
double convert2Hz(int pitchIndex);

// The pitch index whose frequency is closest to `hz` as found by halving steps from
// MIDI note 67.5; lies in 4..17276, and is 8640 for a frequency that is not a number.
int pitchOfFrequency(double hz);
