#pragma once

// The pressed-key map: note -> velocity, kept in a fixed table so that a key going down on the
// audio thread never allocates. Iteration runs in note order. Notes reach it from the data byte
// of a queued message, 0 to 255: a sequencer step transposed beyond 127 holds its key like any
// other (only the MIDI output is kept to 0..127).
class KeyMap {
public:
    static constexpr int kNotes = 256;

    // A velocity above 0 holds the note (or replaces its velocity); 0 or less lets it go.
    // No note outside 0..255 can arrive; one that does is ignored.
    void set(int note, int velocity)
    {
        if (!valid(note)) return;
        if (velocity <= 0) {
            erase(note);
            return;
        }
        if (table[note] == 0) ++count;
        table[note] = velocity;
    }
    void erase(int note)
    {
        if (!valid(note) || table[note] == 0) return;
        table[note] = 0;
        --count;
    }
    void clear()
    {
        for (int& v : table) v = 0;
        count = 0;
    }

    int size() const { return count; }
    bool empty() const { return count == 0; }
    bool contains(int note) const { return valid(note) && table[note] != 0; }
    // 0 when the note is not held.
    int velocity(int note) const { return valid(note) ? table[note] : 0; }
    // The lowest held note, -1 when none is held.
    int lowest() const
    {
        if (count == 0) return -1;
        for (int n = 0; n < kNotes; ++n)
            if (table[n] != 0) return n;
        return -1;
    }
    // f(note, velocity) for every held note, lowest first.
    template <class F>
    void forEach(F&& f) const
    {
        for (int n = 0, left = count; n < kNotes && left > 0; ++n)
            if (table[n] != 0) {
                f(n, table[n]);
                --left;
            }
    }

private:
    static bool valid(int note) { return note >= 0 && note < kNotes; }

    int table[kNotes] = {};
    int count = 0;
};
