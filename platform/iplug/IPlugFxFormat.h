#pragma once
// The VST 2 style program (.fxp) and bank (.fxb) files in their opaque-chunk form. Header
// integers are big-endian, four-character codes in reading order; the chunk version after
// the "tffp" tag is little-endian, like everything inside the chunk.
//
// Program file: "CcnK", length, "FPCh", 1, plug-in id, version, parameter count, name[28],
//   chunk size, "tffp", 65536, state.
// Bank file:    "CcnK", length, "FBCh", 2, plug-in id, version, program count, current
//   program, 124 reserved bytes, chunk size, "tffp", 65536, then per slot: int32 name
//   length, the name, one initialised byte and, when set, the slot's state.

#include <cstdint>
#include <string>
#include <vector>

#include "IPlugStructs.h"

namespace fxfile {
constexpr int kNameBytes = 28;
constexpr int kProgramNameOffset = 28;
constexpr int kProgramChunkOffset = 60;
constexpr int kBankChunkOffset = 160;
constexpr int kChunkTagBytes = 8;  // "tffp" and the chunk version
constexpr int32_t kChunkVersion = 65536;

void PutInt32BE(IByteChunk& out, int32_t value);
// The four bytes at pos as a big-endian integer; 0 when they do not fit.
int32_t GetInt32BE(const IByteChunk& in, int pos);
bool HasFourCC(const IByteChunk& in, int pos, const char* code);

// A whole program file around one state chunk.
void MakeProgramFile(IByteChunk& out, int32_t uniqueID, int32_t version, int32_t nParams, const char* name,
                     const IByteChunk& state);
// One slot's record for a bank's chunk; state is read only when initialized.
bool PutBankRecord(IByteChunk& records, const char* name, bool initialized, const IByteChunk& state);
// A whole bank file around the slots' records.
void MakeBankFile(IByteChunk& out, int32_t uniqueID, int32_t version, int32_t nPrograms, int32_t currentProgram,
                  const IByteChunk& records);

// Checks a program file's header (magic, "FPCh", format version 1, plug-in id; at least
// up to the end of the name). name: the stored name up to its first zero byte. statePos:
// where the state starts (after the "tffp" tag when there is one), -1 when the file ends
// before it.
bool ParseProgramHeader(const IByteChunk& file, int32_t uniqueID, std::string& name, int& statePos);

// Where the chunk of a bank (offset kBankChunkOffset, after its "tffp" tag when there is
// one) starts; -1 when the file ends before it.
int BankChunkStart(const IByteChunk& file);

// One slot's record as a bank holds it.
struct BankRecord {
    std::string name;  // up to the first zero byte, at most 255 characters
    bool initialized = false;
    int statePos = -1;  // where the slot's state starts, when initialized
};

// Where a state chunk from pos ends (-1 when it does not read whole); nothing gives a
// record's state length but the state reader itself.
using StateEnd = int (*)(const IByteChunk& chunk, int pos, void* context);

// Reads nRecords records from pos: every one must read whole, names within the chunk and
// of non-negative length. The position after the last record, or -1.
int ReadBankRecords(const IByteChunk& chunk, int pos, int nRecords, StateEnd stateEnd, void* context,
                    std::vector<BankRecord>& records);

// The parameter-list bank ("FxBk" of "FxCk" programs, normalised big-endian floats): at
// least nPrograms programs, each whole and with finite values. Values stay in the file.
struct ListProgram {
    std::string name;
    int valuesPos = 0;
    int nValues = 0;
};
bool ReadListBank(const IByteChunk& file, int32_t uniqueID, int nPrograms, std::vector<ListProgram>& programs);
float ListValue(const IByteChunk& file, const ListProgram& program, int k);

// Writes data as the file at path through AtomicFile: the old file stays whole when the save
// fails, and anything but a regular file (or a new one) is refused.
bool WriteFile(const char* path, const IByteChunk& data);
}  // namespace fxfile
