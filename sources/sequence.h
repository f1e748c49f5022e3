#pragma once

#include <cstdint>
#include <vector>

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
