#include <algorithm>
#include <cmath>
#include <cstdint>

#include "kestrel.h"

namespace {

constexpr int kPlayModeRecord = 2;
constexpr uint8_t kNoteOffStatus = 0x80;  // channel 1
constexpr uint8_t kNoteOnStatus = 0x90;
constexpr double kFarBeforeAnyPosition = -1000000;

// The first point after `clock` of the grid `due` + k x `period`. Computed directly: a jump
// far ahead must not cost one addition per period passed.
double nextGridPoint(double due, double clock, double period)
{
    double next = due + period;
    if (next > clock) return next;
    next = due + (std::floor((clock - due) / period) + 1) * period;
    if (next - period > clock) next -= period;
    if (!(next > clock)) next = clock + period;  // beyond the resolution of a double
    return next;
}

// The first multiple of `period` at or after `position`.
double gridPointAtOrAfter(double position, double period)
{
    const double n = std::round(position / period);
    double due = n * period;
    if (position > due) {
        due = (n + 1) * period;
        if (position > due) due = position;
    }
    return due;
}

}  // namespace

const double Kestrel::ppqScaler[kSyncDivisions] = {
    16,   12,        8,   6,     4,         3,    2,      1.5,       4.0 / 3.0, 1,
    0.75, 2.0 / 3.0, 0.5, 0.375, 1.0 / 3.0, 0.25, 0.1875, 1.0 / 6.0, 0.125,     0.0625,
};

const char* const Kestrel::syncDivisionLabels[kSyncDivisions] = {
    "4/1",  "2/1.", "2/1", "1/1.",  "1/1",  "1/2.", "1/2",   "1/4.",  "1/2T", "1/4",
    "1/8.", "1/4T", "1/8", "1/16.", "1/8T", "1/16", "1/32.", "1/16T", "1/32", "1/64",
};

double roundTempo(double tempo)
{
    return std::round(tempo * 1000) * 0.001;
}

void Kestrel::setSeqClockPeriod()
{
    const double rate = GetSampleRate();
    if (!hostSync) {
        seqPeriod = 15 / seqFrequency * rate;
        seqNextStepTime = seqPeriod;
        return;
    }
    if (hostTempo <= 0) hostTempo = 120;
    const int division = std::clamp(syncDivision, 0, kSyncDivisions - 1);
    seqPeriod = 60 / hostTempo * rate * ppqScaler[division];
}

void Kestrel::alignClock(bool align)
{
    const double position = GetTimeInfo().mSamplePos;
    // The counter stands where the next control tick begins: a tick that started in the
    // previous block has counted its samples in this one already. Without a position (or
    // in a pre-roll) the counter stays negative and the sequencer still.
    seqClock = position >= 0 ? position + samplesToTick : position;
    if (align) seqNextStepTime = gridPointAtOrAfter(position, seqPeriod);
}

void Kestrel::setupClockFromHost()
{
    const EngineLock lock(*this);
    const ITimeInfo& time = GetTimeInfo();
    const double tempo = roundTempo(time.mTempo);
    bool changed = false;
    if (!(tempo == hostTempo)) {
        hostTempo = tempo;
        setSeqClockPeriod();
        changed = true;
    }

    if (time.mTransportIsRunning && !hostPlaying) {
        hostPlaying = true;
        lastPPQ = kFarBeforeAnyPosition;
        seqWaiting = true;
        changed = true;
        if (!playOnNote) {
            if (playMode == kPlayModeRecord) {
                allNotesOff();
                seqRunning = false;
            } else {
                seqStepIndex = 0;
                allNotesOff();
                seqRunning = !sequence.empty();
            }
        }
    } else if (!time.mTransportIsRunning && hostPlaying) {
        hostPlaying = false;
        seqWaiting = true;
        if (!playOnNote) {
            allNotesOff();
            seqRunning = false;
        }
    }

    const double ppq = time.mPPQPos;
    if (hostPlaying && !(ppq == lastPPQ)) {
        setSeqClockPeriod();
        if (ppq < lastPPQ) {
            // A jump back (a loop): the sequence restarts on the grid.
            seqStepIndex = 0;
            alignClock(true);
        } else {
            alignClock(changed);
        }
    }
    lastPPQ = ppq;
}

void Kestrel::seqUpdate(int samples)
{
    const EngineLock lock(*this);
    if (samples <= 0) return;
    if (!(seqClock >= 0) || !(seqNextStepTime >= 0)) return;
    // A period below one sample (an absurd tempo) or not a number keeps the clock still.
    if (!(seqPeriod >= 1) || !std::isfinite(seqPeriod)) return;
    for (int i = 0; i < samples; ++i) {
        seqClock += 1;
        if (seqClock >= seqNextStepTime) {
            if (hostSync) {
                seqNextStepTime = nextGridPoint(seqNextStepTime, seqClock, seqPeriod);
            } else {
                seqClock = 0;
                seqNextStepTime = seqPeriod;
            }
            seqNextStep(i);
        }
    }
}

void Kestrel::sendSeqMessage(uint8_t status, int64_t note, int velocity, int offset)
{
    const IMidiMsg msg(offset, status, static_cast<uint8_t>(note & 0xFF), static_cast<uint8_t>(velocity & 0xFF));
    if (midiThru && note >= 0 && note <= 127) {
        // The output counts offsets from the start of the render call, not of the tick; a
        // tick that runs past the call's end leaves its late messages for the next call.
        IMidiMsg out = msg;
        out.mData2 = static_cast<uint8_t>(std::clamp(velocity, 0, 127));
        const int position = tickBlockPosition + offset;
        if (position < blockFrames) {
            out.mOffset = position;
            SendMidiMsg(out);
        } else {
            out.mOffset = position - blockFrames;
            seqMidiOutPending.push_back(out);
        }
    }
    queueMidiMsg(msg);
}

void Kestrel::flushSeqMidiOut()
{
    for (int n = seqMidiOutPending.size(); n > 0; --n) {
        IMidiMsg msg = seqMidiOutPending.front();
        seqMidiOutPending.pop_front();
        if (msg.mOffset < blockFrames) {
            SendMidiMsg(msg);
        } else {
            msg.mOffset -= blockFrames;
            seqMidiOutPending.push_back(msg);
        }
    }
}

void Kestrel::seqNextStep(int offset)
{
    const EngineLock lock(*this);
    seqRunning = seqRunning && !sequence.empty();
    if (!seqRunning) return;
    const int count = static_cast<int>(std::min<size_t>(sequence.size(), INT32_MAX));
    int c = seqStepIndex;
    if (c < 0 || c >= count) {
        c = 0;
        seqStepIndex = 0;
    }

    const SeqStep& step = sequence[static_cast<size_t>(c)];
    if (!step.tie) {
        if (seqTransposeOn) {
            allNotesOff();
        } else {
            // The last step that sounded: backwards from here, over the ties.
            int k = c;
            do {
                k = k == 0 ? count - 1 : k - 1;
            } while (k != c && sequence[static_cast<size_t>(k)].tie);
            for (const SeqNote& note : sequence[static_cast<size_t>(k)].notes)
                sendSeqMessage(kNoteOffStatus, note.note, 0, offset);
        }
        const int64_t shift = seqTransposeOn ? transposeAmount : 0;
        for (const SeqNote& note : step.notes)
            sendSeqMessage(kNoteOnStatus, int64_t{note.note} + shift, note.velocity, offset);
    }
    seqStepIndex = c + 1 < count ? c + 1 : 0;
}

void Kestrel::seqRun(bool run)
{
    const EngineLock lock(*this);
    if (run && playMode != kPlayModeRecord) {
        seqStepIndex = 0;
        if (!hostSync) {
            seqClock = 0;
            seqNextStepTime = 0;
        }
        allNotesOff();
        seqRunning = !sequence.empty();
    } else {
        allNotesOff();
        seqRunning = false;
    }
}

const char* Kestrel::getSeqState() const
{
    if (playMode == kPlayModeRecord) return "RECORDING";
    if (seqRunning) return "RUNNING";
    if (seqWaiting && playOnNote) return "WAITING FOR NOTE...";
    return "";
}

void Kestrel::reserveRecordingRoom()
{
    // Main thread: the audio thread records into this room and never allocates for it.
    sequence.reserve(kMaxRecordedSteps);
    seqStepPool.reserve(kMaxRecordedSteps);
    for (SeqStep& step : seqStepPool) step.notes.reserve(kRecordedNoteRoom);
    while (seqStepPool.size() < static_cast<size_t>(kMaxRecordedSteps)) {
        SeqStep step;
        step.notes.reserve(kRecordedNoteRoom);
        seqStepPool.push_back(std::move(step));
    }
}

void Kestrel::recycleStep(SeqStep&& step)
{
    step.notes.clear();
    step.tie = false;
    if (seqStepPool.size() < seqStepPool.capacity()) seqStepPool.push_back(std::move(step));
}

void Kestrel::enableSeqRec(bool on)
{
    const EngineLock lock(*this);
    seqRecordEnabled = on;
    if (on) {
        sequencePresent = !sequence.empty();
        seqRunning = false;
        if (!onAudioThread()) reserveRecordingRoom();
        return;
    }
    sequencePresent = false;
    if (playMode == kPlayModeRecord) {
        allNotesOff();
        seqRecordTrim();
    }
    playMode = savedPlayMode;
}

void Kestrel::seqRecordBegin()
{
    std::vector<SeqStep> replaced;
    seqRecordBegin(replaced);
}

void Kestrel::seqRecordBegin(std::vector<SeqStep>& replaced)
{
    const EngineLock lock(*this);
    allNotesOff();
    if (onAudioThread()) {
        for (SeqStep& step : sequence) recycleStep(std::move(step));
        sequence.clear();
    } else {
        // The old list, however long, leaves in one swap; the caller frees it after the mutex.
        replaced.swap(sequence);
        sequence.clear();
        reserveRecordingRoom();
    }
    contentChanged();
    seqStepIndex = 0;
    seqRecordAddStep();
}

void Kestrel::seqRecordAddStep()
{
    const EngineLock lock(*this);
    contentChanged();
    if (seqStepIndex >= kMaxRecordedSteps) {
        seqStepIndex = 0;
        enableSeqRec(false);
        return;
    }
    // From the reserved room; only a sequence replaced during recording (a program loaded
    // meanwhile) can leave the pool or the list without room, and then this allocates.
    if (seqStepPool.empty()) {
        sequence.emplace_back();
        return;
    }
    sequence.push_back(std::move(seqStepPool.back()));
    seqStepPool.pop_back();
}

void Kestrel::seqRecordNote(int note, int velocity)
{
    const EngineLock lock(*this);
    contentChanged();
    if (seqStepIndex < 0 || static_cast<size_t>(seqStepIndex) >= sequence.size()) return;
    std::vector<SeqNote>& notes = sequence[static_cast<size_t>(seqStepIndex)].notes;
    // A key struck again and again while another is held adds a note each time, up to the
    // bound every step keeps. Beyond kRecordedNoteRoom notes the list grows, which allocates.
    if (notes.size() < static_cast<size_t>(kMostNotes)) notes.push_back(SeqNote{note, velocity});
}

void Kestrel::seqRecordStep()
{
    const EngineLock lock(*this);
    if (!pressedKeys.empty()) return;
    ++seqStepIndex;
    seqRecordAddStep();
}

void Kestrel::seqRecordTieOrRest()
{
    const EngineLock lock(*this);
    contentChanged();
    const bool inSequence = seqStepIndex >= 0 && static_cast<size_t>(seqStepIndex) < sequence.size();
    const bool tie = !pressedKeys.empty() && inSequence && !sequence[static_cast<size_t>(seqStepIndex)].notes.empty();
    ++seqStepIndex;
    const size_t before = sequence.size();
    seqRecordAddStep();
    if (sequence.size() > before) sequence.back().tie = tie;
}

void Kestrel::seqRecordEraseStep()
{
    const EngineLock lock(*this);
    contentChanged();
    if (sequence.size() >= 2) {
        recycleStep(std::move(sequence.back()));
        sequence.pop_back();
        seqStepIndex = static_cast<int>(sequence.size()) - 1;
        sequence.back().notes.clear();
    } else if (sequence.size() == 1) {
        sequence.front().notes.clear();
    }
}

void Kestrel::seqRecordTrim()
{
    const EngineLock lock(*this);
    contentChanged();
    if (sequence.empty() || !sequence.back().notes.empty()) return;
    recycleStep(std::move(sequence.back()));
    sequence.pop_back();
}
