#include <algorithm>
#include <utility>

#include "kestrel.h"
#include "statechunk.h"

namespace {

// What one hold of the engine mutex copies, in chord entries, notes or steps.
constexpr size_t kCopyPiece = 8192;
// Copies begun again after a change between two holds; then the lists are taken in one hold.
constexpr int kCopyAttempts = 3;

}  // namespace

bool Kestrel::SerializeState(IByteChunk& chunk) const
{
    StateContent content;
    content.program = GetCurrentPresetIdx();
    content.name = GetPresetName(content.program);
    // The reserved parameters always travel as 0, and so read back as 0. Their live values are
    // deliberately left as they are: saving changes nothing of the instance, and a host may
    // save from any thread while it automates them.
    for (int i = 0; i < Param::Reserved; ++i)
        if (const IParam* param = GetParam(i)) content.values[i] = param->Value();
    content.legacy = GetParam(Param::LegacyMode)->Value() >= 0.5;
    copyContent(&content.chord, &content.sequence);
    return writeStateChunk(chunk, content);
}

void Kestrel::copyContent(std::vector<int>* chord, std::vector<SeqStep>* steps) const
{
    if (holdsEngineLock()) {
        if (chord) *chord = chordMemory;
        if (steps) *steps = sequence;
        return;
    }
    for (int attempt = 0;; ++attempt) {
        uint64_t version = 0;
        size_t chordSize = 0, stepCount = 0;
        {
            const EngineLock lock(*this);
            if (attempt == kCopyAttempts) {
                if (chord) *chord = chordMemory;
                if (steps) *steps = sequence;
                return;
            }
            version = contentVersion;
            chordSize = chordMemory.size();
            stepCount = sequence.size();
        }
        if (copyContentInPieces(chord, steps, version, chordSize, stepCount)) return;
    }
}

bool Kestrel::copyContentInPieces(std::vector<int>* chord, std::vector<SeqStep>* steps, uint64_t version,
                                  size_t chordSize, size_t stepCount) const
{
    // Every allocation happens between the holds, which only copy into room made before:
    // the chord; the steps' ties and note counts; the notes, once each step has its room.
    std::vector<size_t> noteCounts(steps ? stepCount : 0);
    if (chord) {
        chord->clear();
        chord->reserve(chordSize);
    }
    if (steps) {
        steps->clear();
        steps->resize(stepCount);
    }
    size_t entry = chord ? 0 : chordSize, step = 0;
    while (entry < chordSize || step < noteCounts.size()) {
        const EngineLock lock(*this);
        if (contentVersion != version) return false;
        if (chord) {
            const size_t entryEnd = std::min(chordSize, entry + kCopyPiece);
            chord->insert(chord->end(), chordMemory.begin() + static_cast<std::ptrdiff_t>(entry),
                          chordMemory.begin() + static_cast<std::ptrdiff_t>(entryEnd));
            entry = entryEnd;
        }
        for (const size_t stepEnd = std::min(noteCounts.size(), step + kCopyPiece); step < stepEnd; ++step) {
            (*steps)[step].tie = sequence[step].tie;
            noteCounts[step] = sequence[step].notes.size();
        }
    }
    if (!steps) return true;
    for (size_t s = 0; s < stepCount; ++s) (*steps)[s].notes.reserve(noteCounts[s]);
    size_t note = 0;
    step = 0;
    while (step < stepCount) {
        const EngineLock lock(*this);
        if (contentVersion != version) return false;
        for (size_t budget = kCopyPiece; budget > 0 && step < stepCount;) {
            const std::vector<SeqNote>& from = sequence[step].notes;
            const size_t end = std::min(from.size(), note + budget);
            std::vector<SeqNote>& to = (*steps)[step].notes;
            to.insert(to.end(), from.begin() + static_cast<std::ptrdiff_t>(note),
                      from.begin() + static_cast<std::ptrdiff_t>(end));
            // A step costs as much as a note, so that empty ones end a hold too.
            budget -= std::min(budget, end - note + 1);
            note = end;
            if (note == from.size()) {
                ++step;
                note = 0;
            }
        }
    }
    return true;
}

int Kestrel::UnserializeState(const IByteChunk& chunk, int startPos)
{
    // Program recall, bank load and host restore: a chunk that does not read whole changes
    // nothing at all, on purpose, rather than applying what could be read before the damage:
    // half a program applied would leave a sound that is neither the old one nor the new.
    StateRead read = readStateChunk(chunk, startPos, false);
    const int end = read.end;
    if (end < 0) return -1;
    applyState(std::move(read), false, false);
    return end;
}

int Kestrel::ValidateState(const IByteChunk& chunk, int startPos) const
{
    return readStateChunk(chunk, startPos, false).end;
}

int Kestrel::unserializeState(const IByteChunk& chunk, int startPos, bool skipSound, bool skipSequence)
{
    StateRead read = readStateChunk(chunk, startPos, skipSound);
    const int end = read.end;
    applyState(std::move(read), skipSound, skipSequence);
    return end;
}

void Kestrel::setParamFromState(int index, double value, bool dispatch)
{
    GetParam(index)->Set(value);
    if (dispatch) OnParamChange(index);
}

void Kestrel::applyState(StateRead&& read, bool skipSound, bool skipSequence)
{
    const bool hostRestore = IsHostRestoring();
    const int program = read.hasMagic && read.programRead ? read.program : GetCurrentPresetIdx();
    const bool programIsSlot = read.hasMagic && program >= 0 && program < NPresets();
    if (hostRestore && programIsSlot) {
        const std::string name = read.nameRead ? read.name.substr(0, kStateNameLength) : std::string();
        SetPresetName(program, name.c_str());
    }

    // The lists as the engine takes them, prepared outside the engine mutex (the sequence with
    // room for recording); the ones they replace are freed after it.
    std::vector<int> chord = std::move(read.chord);
    std::vector<SeqStep> steps = std::move(read.sequence);
    if (!skipSequence) steps.reserve(std::max(steps.size(), static_cast<size_t>(kMaxRecordedSteps)));
    {
        const EngineLock lock(*this);
        if (!skipSound) {
            // A value that did not read is set as for 0, and the values after it stay.
            for (int i = 0; i < read.valuesRead; ++i) setParamFromState(i, read.values[i], false);
            if (read.valuesRead < Param::Count) setParamFromState(read.valuesRead, 0, false);
            OnParamReset(kPresetRecall);
            chordMemory.swap(chord);
        }
        if (!skipSequence) {
            sequence.swap(steps);
            // Recording goes on into reserved room.
            if (seqRecordEnabled) reserveRecordingRoom();
        }
        if (!skipSound || !skipSequence) contentChanged();
        transposeAmount = 0;

        using Trailer = StateRead::Trailer;
        switch (read.trailer) {
        case Trailer::Complete:
        case Trailer::FlagMissing:
            if (read.version <= kSharedTrailerByteVersion)
                setParamFromState(Param::Brightness, read.flag ? 1 : 0, true);
            setParamFromState(Param::LegacyMode, read.flag ? 1 : 0, true);
            break;
        case Trailer::VersionMissing:
            setParamFromState(Param::Brightness, 0, true);
            setParamFromState(Param::LegacyMode, 0, true);
            break;
        case Trailer::NonPositive:
        case Trailer::NotRead:
            setParamFromState(Param::GainBoost, 0, true);
            setParamFromState(Param::Brightness, 0, true);
            setParamFromState(Param::LegacyMode, 0, true);
            break;
        }
    }

    // A host restore of another program's state makes that program current.
    if (hostRestore && programIsSlot && program != GetCurrentPresetIdx()) {
        IPreset* slot = GetPreset(program);
        slot->mChunk.Clear();
        SetCurrentPresetIdx(program);
        SerializeState(slot->mChunk);
    }
}
