#include "kestrel.h"
#include "statechunk.h"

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
    {
        EngineLock lock(*this);
        content.chord = chordMemory;
        content.sequence = sequence;
    }
    return writeStateChunk(chunk, content);
}

int Kestrel::UnserializeState(const IByteChunk& chunk, int startPos)
{
    // Program recall, bank load and host restore: a chunk that does not read whole changes
    // nothing at all, on purpose, rather than applying what could be read before the damage:
    // half a program applied would leave a sound that is neither the old one nor the new.
    const StateRead read = readStateChunk(chunk, startPos, false);
    if (read.end < 0) return -1;
    applyState(read, false, false);
    return read.end;
}

int Kestrel::ValidateState(const IByteChunk& chunk, int startPos) const
{
    return readStateChunk(chunk, startPos, false).end;
}

int Kestrel::unserializeState(const IByteChunk& chunk, int startPos, bool skipSound, bool skipSequence)
{
    const StateRead read = readStateChunk(chunk, startPos, skipSound);
    applyState(read, skipSound, skipSequence);
    return read.end;
}

void Kestrel::setParamFromState(int index, double value, bool dispatch)
{
    GetParam(index)->Set(value);
    if (dispatch) OnParamChange(index);
}

void Kestrel::applyState(const StateRead& read, bool skipSound, bool skipSequence)
{
    EngineLock lock(*this);
    const bool hostRestore = IsHostRestoring();
    const int program = read.hasMagic && read.programRead ? read.program : GetCurrentPresetIdx();
    const bool programIsSlot = read.hasMagic && program >= 0 && program < NPresets();
    if (hostRestore && programIsSlot) {
        const std::string name = read.nameRead ? read.name.substr(0, kStateNameLength) : std::string();
        SetPresetName(program, name.c_str());
    }

    if (!skipSound) {
        // A value that did not read is set as for 0, and the values after it stay.
        for (int i = 0; i < read.valuesRead; ++i) setParamFromState(i, read.values[i], false);
        if (read.valuesRead < Param::Count) setParamFromState(read.valuesRead, 0, false);
        OnParamReset(kPresetRecall);
        chordMemory = read.chord;
    }
    if (!skipSequence) {
        sequence = read.sequence;
        // Recording goes on into reserved room.
        if (seqRecordEnabled) reserveRecordingRoom();
    }
    transposeAmount = 0;

    using Trailer = StateRead::Trailer;
    switch (read.trailer) {
    case Trailer::Complete:
    case Trailer::FlagMissing:
        if (read.version <= kSharedTrailerByteVersion) setParamFromState(Param::Brightness, read.flag ? 1 : 0, true);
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

    // A host restore of another program's state makes that program current.
    if (hostRestore && programIsSlot && program != GetCurrentPresetIdx()) {
        IPreset* slot = GetPreset(program);
        slot->mChunk.Clear();
        SetCurrentPresetIdx(program);
        SerializeState(slot->mChunk);
    }
}
