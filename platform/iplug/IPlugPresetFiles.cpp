// Program (.fxp) and bank (.fxb) files of the preset list, and the bank chunk of its slots.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "IPlugFxFormat.h"
#include "IPlugPluginBase.h"

using namespace fxfile;

// Sizes the chunk from fstat, then reads until it is full or the file ends. A file that shrinks
// meanwhile gives a shorter chunk and still counts as success; an empty file gives an empty chunk
// and true.
bool IPluginBase::ReadFileToChunk(const char* path, IByteChunk& chunk)
{
    chunk.Clear();
    if (!path || !path[0]) return false;
    // Non-blocking, so that opening a FIFO returns at once; fstat then refuses it.
    const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat info;
    // The upper bound also makes the cast of st_size to int below lossless.
    bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size >= 0 && info.st_size <= kMaxFileBytes;
    if (ok) {
        const int size = static_cast<int>(info.st_size);
        ok = chunk.Resize(size) == size;
        int got = 0;
        while (ok && got < size) {
            // read may deliver less than asked for, so each call continues at the bytes already
            // there.
            const ssize_t n = ::read(fd, chunk.GetData() + got, static_cast<size_t>(size - got));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;  // the file shrank: keep what is there
            got += static_cast<int>(n);
        }
        if (ok) chunk.Resize(got);
    }
    ::close(fd);
    if (!ok) chunk.Clear();
    return ok;
}

// Saves the live parameters under the current slot's name, not the chunk stored in that slot.
bool IPluginBase::SavePresetAsFXP(const char* path) const
{
    if (!path || !path[0]) return false;
    IByteChunk state;
    if (!SerializeState(state)) return false;
    IByteChunk file;
    MakeProgramFile(file, GetUniqueID(), GetPluginVersion(true), NParams(), GetPresetName(GetCurrentPresetIdx()),
                    state);
    return WriteFile(path, file);
}

// Saves the stored chunks of the slots, unlike SavePresetAsFXP: edits to the live parameters are
// included only once ModifyCurrentPreset has stored them.
bool IPluginBase::SaveBankAsFXB(const char* path) const
{
    if (!path || !path[0]) return false;
    IByteChunk records;
    if (!SerializePresets(records)) return false;
    IByteChunk file;
    MakeBankFile(file, GetUniqueID(), GetPluginVersion(true), NPresets(), GetCurrentPresetIdx(), records);
    return WriteFile(path, file);
}

bool IPluginBase::LoadPresetFromFXP(const char* path)
{
    IByteChunk file;
    if (!ReadFileToChunk(path, file)) return false;
    std::string name;
    int statePos = -1;
    if (!ParseProgramHeader(file, GetUniqueID(), name, statePos)) return false;
    // ValidateState only measures, so a state that is cut short is refused before a parameter
    // changes.
    if (ValidateState(file, statePos) < 0) return false;
    if (UnserializeState(file, statePos) < 0) return false;
    ModifyCurrentPreset(name.c_str());
    // The state is already live; going through RestorePreset is what calls OnPresetsModified and
    // OnRestoreState.
    RestorePreset(GetCurrentPresetIdx());
    InformHostOfPresetChange();
    return true;
}

bool IPluginBase::LoadBankFromFXB(const char* path)
{
    IByteChunk file;
    if (!ReadFileToChunk(path, file)) return false;
    if (!HasFourCC(file, 0, "CcnK") || GetInt32BE(file, 16) != GetUniqueID() || !IByteChunk::Fits(0, 20, file.Size()))
        return false;

    // Two bank layouts are accepted: here one chunk with the records of all slots, further down a
    // list of separate programs with normalised values.
    if (HasFourCC(file, 8, "FBCh")) {
        if (UnserializePresets(file, BankChunkStart(file)) < 0) return false;
        InformHostOfPresetChange();
        return true;
    }

    if (HasFourCC(file, 8, "FxBk")) {
        std::vector<ListProgram> programs;
        // The whole list is read before the first parameter is set, so a bad file leaves
        // everything as it was.
        if (!ReadListBank(file, GetUniqueID(), NPresets(), programs)) return false;
        const int current = GetCurrentPresetIdx();
        for (int i = 0; i < NPresets(); ++i) {
            const ListProgram& program = programs[static_cast<size_t>(i)];
            // Bounded by both counts, since a program may hold more or fewer values than there are
            // parameters.
            for (int k = 0; k < program.nValues && k < NParams(); ++k)
                GetParam(k)->SetNormalized(ListValue(file, program, k));
            OnParamReset(kPresetRecall);
            IPreset* slot = GetPreset(i);
            slot->mInitialized = true;
            SetPresetName(i, program.name.c_str());
            // The index moves before SerializeState so that an override that stores index or name
            // sees this slot's own.
            SetCurrentPresetIdx(i);
            slot->mChunk.Clear();
            SerializeState(slot->mChunk);
        }
        SetCurrentPresetIdx(current);
        // The loop leaves the last program's values in the parameters, so the slot that was
        // current has to be loaded again.
        RestorePreset(current);
        InformHostOfPresetChange();
        return true;
    }
    return false;
}

bool IPluginBase::SerializePresets(IByteChunk& chunk) const
{
    bool ok = true;
    for (int i = 0; i < NPresets(); ++i) {
        const IPreset* slot = GetPreset(i);
        // PutBankRecord stands before ok, so every slot is still written after one has failed.
        ok = PutBankRecord(chunk, slot->mName, slot->mInitialized, slot->mChunk) && ok;
    }
    return ok;
}

int IPluginBase::UnserializePresets(const IByteChunk& chunk, int startPos)
{
    // Every record must read whole before any slot changes.
    std::vector<BankRecord> records;
    // The lambda captures nothing, so the object comes in through self. ValidateState tells where
    // each state ends, and with that where the next record starts.
    const StateEnd stateEnd = [](const IByteChunk& c, int pos, void* self) {
        return static_cast<const IPluginBase*>(self)->ValidateState(c, pos);
    };
    const int end = ReadBankRecords(chunk, startPos, NPresets(), stateEnd, this, records);
    if (end < 0) return -1;

    const int current = GetCurrentPresetIdx();
    for (int i = 0; i < NPresets(); ++i) {
        const BankRecord& record = records[static_cast<size_t>(i)];
        IPreset* slot = GetPreset(i);
        SetPresetName(i, record.name.c_str());
        slot->mInitialized = record.initialized;
        slot->mChunk.Clear();
        // A slot that never held a program keeps its name and an empty chunk.
        if (!record.initialized) continue;
        // Each state passes through the live parameters, which is why the current slot is restored
        // after the loop.
        if (UnserializeState(chunk, record.statePos) > 0) {
            // Stored in the current layout, carrying its own index and name.
            SetCurrentPresetIdx(i);
            SerializeState(slot->mChunk);
        }
    }
    SetCurrentPresetIdx(current);
    RestorePreset(current);
    return end;
}
