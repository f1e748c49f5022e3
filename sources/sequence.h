#pragma once

#include <cstdint>
#include <vector>

// No step holds more notes, and no chord memory more intervals, than there are keys. Files
// and states may claim any number, but every one of them would cost the audio thread each
// time the step or the chord plays.
constexpr int kMostNotes = 128;

struct SeqNote {
    int32_t note;
    int32_t velocity;
};

// A chord step (notes, no tie), a rest (no notes, no tie) or a tie step (tie; its notes are
// never played, so the last sounding step goes on).
struct SeqStep {
    std::vector<SeqNote> notes;
    bool tie = false;
};
