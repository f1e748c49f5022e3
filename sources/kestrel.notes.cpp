/*
 * Turns key presses, releases and the sustain pedal into voice starts and stops, and stores a held
 * chord as intervals above its lowest note. setNoteOn records the key, then plays the note and, in
 * chord mode, the stored intervals too; playNote lets chooseVoice pick the slot and stamps it with
 * a rising counter that later choices compare as age. pressedKeys, hold and the shared filter
 * envelope tie a release to earlier presses. Methods that call one another take EngineLock again
 * while already holding it.
 */
#include <algorithm>

#include "kestrel.h"

namespace {

// Chord intervals come from state chunks and program files as well as from memorizeChord;
// beyond this they would be inaudible anyway, and note + interval stays far from overflow.
constexpr int kLargestInterval = 127;

int chordNote(int note, int interval)
{
    return note + std::clamp(interval, -kLargestInterval, kLargestInterval);
}

constexpr int kPlayModeChord = 1;
constexpr int kPlayModeRecord = 2;

}  // namespace

void Kestrel::setNoteOn(int note, int velocity)
{
    const EngineLock lock(*this);
    if (noteShouldBeSkipped(note)) return;
    addPressedKey(note, velocity);

    // With chordMemory {4, 7}, note 60 plays 60, 64 and 67; an empty memory plays the root alone.
    if (playMode == kPlayModeChord) {
        const int n = voicesInUse();
        for (int i = 0; i < n; ++i) voices[i].setNoteOff(true);
        playNote(note, velocity);
        for (const int interval : chordMemory) playNote(chordNote(note, interval), velocity);
    } else {
        playNote(note, velocity);
    }

    if (!godMode) {
        // At half tracking, note 60 gives -1536 in legacy mode and 0 otherwise; at full tracking
        // both give 0 there.
        if (legacyMode)
            kbdOffset = ((kbdTrack - 0.5) * 48 + note - 84) * kbdTrack * 128;
        else
            kbdOffset = kbdTrack * (note - 60) * 128;
        // The factor is 1/127: full velocity gives gain 1 at every sensitivity, and velocity 0 at
        // full sensitivity gives 0.
        velocityGain = (velocity * 0.007874015748031496 - 1) * velocitySens + 1;
        if (multiTrigger || pressedKeys.size() <= 1) filterEnvelope.start();
    }
    if (pressedKeys.size() == 1) mgDelayRamp = 0;
    if (playMode == kPlayModeRecord) seqRecordNote(note, velocity);
}

int Kestrel::chooseVoice(int note) const
{
    const int n = voicesInUse();
    if (n == 0) return 0;

    for (int i = 0; i < n; ++i)
        if (voices[i].note == note) return i;

    // A silent voice at once; else the last released voice that some later voice is
    // younger than.
    int candidate = -1;
    // With four released but still active voices of ages 5, 3, 9 and 4, voices 0 and 1 each have a
    // younger one after them, so voice 1 is taken.
    for (int i = 0; i < n; ++i) {
        const Voice& voice = voices[i];
        if (voice.gate) continue;
        if (!voice.active) return i;
        for (int j = i + 1; j < n; ++j)
            if (voices[j].age > voice.age) {
                candidate = i;
                break;
            }
    }
    if (candidate >= 0) return candidate;
    if (n < 2) return 0;

    int oldest = 0;
    for (int i = 1; i < n; ++i)
        if (voices[i].age < voices[oldest].age) oldest = i;
    return oldest;
}

void Kestrel::playNote(int note, int velocity)
{
    const EngineLock lock(*this);
    Voice& voice = voices[chooseVoice(note)];
    // Counted up before use, so a larger age means a later start.
    ++noteCounter;
    voice.setNoteOn(note, velocity, noteCounter);
}

void Kestrel::setNoteOff(int note)
{
    const EngineLock lock(*this);
    removePressedKey(note);

    const int n = voicesInUse();
    if (playMode == kPlayModeChord) {
        for (int i = 0; i < n; ++i) {
            Voice& voice = voices[i];
            if (!voice.gate) continue;
            if (pressedKeys.empty()) {
                voice.setNoteOff(false);
                continue;
            }
            // A voice of a key still held ends the examination: it and all later voices
            // belong to chords that stay.
            if (pressedKeys.contains(voice.note)) break;
            bool keep = false;
            for (const int interval : chordMemory)
                if (pressedKeys.contains(chordNote(note, interval))) {
                    keep = true;
                    break;
                }
            if (!keep) voice.setNoteOff(false);
        }
        // The one key left gets its whole chord again, at the velocity it was pressed with.
        if (pressedKeys.size() == 1) {
            const int key = pressedKeys.lowest();
            setNoteOn(key, pressedKeys.velocity(key));
        }
    } else {
        for (int i = 0; i < n; ++i) {
            Voice& voice = voices[i];
            if (voice.gate && voice.note == note) {
                voice.setNoteOff(false);
                break;
            }
        }
    }

    // With the pedal down the envelope runs on; setSustain(false) stops it later.
    if (pressedKeys.empty() && !hold) filterEnvelope.stop();
    if (playMode == kPlayModeRecord) seqRecordStep();
}

void Kestrel::setSustain(bool on)
{
    const EngineLock lock(*this);
    hold = on;
    const int n = voicesInUse();
    for (int i = 0; i < n; ++i) voices[i].setSustain(on);
    if (pressedKeys.empty() && !hold) filterEnvelope.stop();
}

void Kestrel::allNotesOff()
{
    const EngineLock lock(*this);
    clearKeyBuffer();
    noteQueue.clear();
    hold = false;
    const int n = voicesInUse();
    for (int i = 0; i < n; ++i) voices[i].setSustain(false);
    filterEnvelope.stop();
    // Covers the whole array, not just the voices in use, since setPolyphony changes the count
    // before calling here.
    for (Voice& voice : voices) voice.setNoteOff(true);
}

void Kestrel::memorizeChord()
{
    const EngineLock lock(*this);
    contentChanged();
    // Cleared before the early returns, so memorizing with no gated voice leaves an empty chord.
    chordMemory.clear();
    const int n = voicesInUse();
    if (n == 0) return;

    int notes[kMaxVoices];
    int count = 0;
    for (int i = 0; i < n; ++i)
        if (voices[i].gate) notes[count++] = voices[i].note;
    if (count == 0) return;

    // Repeats are dropped only where they follow each other in voice order.
    count = static_cast<int>(std::unique(notes, notes + count) - notes);
    // Voices 67, 60, 60, 64 become 60, 64, 67 and are stored as 4 and 7; the root itself is not
    // stored.
    std::sort(notes, notes + count);
    chordMemory.reserve(static_cast<size_t>(count - 1));
    for (int i = 1; i < count; ++i) chordMemory.push_back(notes[i] - notes[0]);
}
