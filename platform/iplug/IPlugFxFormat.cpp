// The byte layouts of program and bank files.

#include "IPlugFxFormat.h"

#include "AtomicFile.h"

#include <cmath>
#include <cstring>

namespace fxfile {
void PutInt32BE(IByteChunk& out, int32_t value)
{
    const uint32_t v = static_cast<uint32_t>(value);
    // The value goes through uint32_t so that negative ids and sizes shift as plain bits; 258 is
    // written as 00 00 01 02.
    const uint8_t bytes[4] = {static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16),
                              static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
    out.PutBytes(bytes, 4);
}

int32_t GetInt32BE(const IByteChunk& in, int pos)
{
    if (!IByteChunk::Fits(pos, 4, in.Size())) return 0;
    const uint8_t* b = in.GetData() + pos;
    // Each byte is widened to unsigned before the shift, since a first byte of 0x80 or more moved
    // up 24 bits would not fit a signed int.
    return static_cast<int32_t>((uint32_t{b[0]} << 24) | (uint32_t{b[1]} << 16) | (uint32_t{b[2]} << 8) | b[3]);
}

bool HasFourCC(const IByteChunk& in, int pos, const char* code)
{
    return IByteChunk::Fits(pos, 4, in.Size()) && std::memcmp(in.GetData() + pos, code, 4) == 0;
}

namespace {
void putFourCC(IByteChunk& out, const char* code)
{
    out.PutBytes(code, 4);
}

void putChunkTag(IByteChunk& out)
{
    // Writes exactly kChunkTagBytes, the amount that both file makers add to the chunk size and
    // that chunkStart skips.
    putFourCC(out, "tffp");
    const int32_t version = kChunkVersion;
    out.Put(&version);
}

// The name bytes up to the first zero byte, at most limit of them.
std::string nameAt(const IByteChunk& in, int pos, int limit)
{
    // No bounds check here: the caller must already know that limit bytes from pos lie inside the
    // chunk. A name that fills the whole field has no zero byte, so limit ends it.
    const char* p = reinterpret_cast<const char*>(in.GetData()) + pos;
    return std::string(p, strnlen(p, static_cast<size_t>(limit)));
}

// Where a chunk that may begin with the "tffp" tag starts; -1 when the file ends inside the tag.
int chunkStart(const IByteChunk& file, int offset)
{
    // An untagged chunk starts right at offset. With the tag, the version's four bytes must be
    // present too, but their value is not compared.
    if (!HasFourCC(file, offset, "tffp")) return offset;
    return IByteChunk::Fits(offset, kChunkTagBytes, file.Size()) ? offset + kChunkTagBytes : -1;
}
}  // namespace

void MakeProgramFile(IByteChunk& out, int32_t uniqueID, int32_t version, int32_t nParams, const char* name,
                     const IByteChunk& state)
{
    // The stored chunk size covers the tag as well as the state: 100 state bytes give 108 here.
    const int32_t chunkSize = kChunkTagBytes + state.Size();
    putFourCC(out, "CcnK");
    PutInt32BE(out, chunkSize + kProgramChunkOffset);
    putFourCC(out, "FPCh");
    PutInt32BE(out, 1);
    PutInt32BE(out, uniqueID);
    PutInt32BE(out, version);
    PutInt32BE(out, nParams);
    // Seven four-byte fields come before the name, so it lands at 28, ends at 56, and the chunk
    // size after it ends at 60, the offsets ParseProgramHeader reads from. Unused name bytes stay
    // zero, and a null name leaves them all zero.
    char nameBytes[kNameBytes] = {};
    if (name) std::memcpy(nameBytes, name, strnlen(name, kNameBytes));
    out.PutBytes(nameBytes, kNameBytes);
    PutInt32BE(out, chunkSize);
    putChunkTag(out);
    out.PutChunk(&state);
}

bool PutBankRecord(IByteChunk& records, const char* name, bool initialized, const IByteChunk& state)
{
    bool ok = records.PutStr(name) > 0;
    const uint8_t flag = initialized ? 1 : 0;
    // The write stands before "&& ok" so that it runs even after an earlier failure. A false
    // result does not take back bytes already appended to records.
    ok = records.Put(&flag) > 0 && ok;
    if (initialized && state.Size() > 0) ok = records.PutChunk(&state) > 0 && ok;
    return ok;
}

void MakeBankFile(IByteChunk& out, int32_t uniqueID, int32_t version, int32_t nPrograms, int32_t currentProgram,
                  const IByteChunk& records)
{
    const int32_t chunkSize = kChunkTagBytes + records.Size();
    putFourCC(out, "CcnK");
    PutInt32BE(out, chunkSize + kBankChunkOffset);
    putFourCC(out, "FBCh");
    PutInt32BE(out, 2);
    PutInt32BE(out, uniqueID);
    PutInt32BE(out, version);
    PutInt32BE(out, nPrograms);
    PutInt32BE(out, currentProgram);
    // Eight four-byte fields and these 124 bytes make 156; the chunk size then ends at
    // kBankChunkOffset, 160.
    const uint8_t reserved[124] = {};
    out.PutBytes(reserved, sizeof reserved);
    PutInt32BE(out, chunkSize);
    putChunkTag(out);
    out.PutChunk(&records);
}

bool ParseProgramHeader(const IByteChunk& file, int32_t uniqueID, std::string& name, int& statePos)
{
    // From 56 bytes on the name can be read, so a file of 56 to 59 bytes with a valid header still
    // returns true, with statePos -1. On false, name and statePos are left as they were.
    if (file.Size() < kProgramNameOffset + kNameBytes) return false;
    if (!HasFourCC(file, 0, "CcnK") || !HasFourCC(file, 8, "FPCh") || GetInt32BE(file, 12) != 1 ||
        GetInt32BE(file, 16) != uniqueID)
        return false;
    name = nameAt(file, kProgramNameOffset, kNameBytes);
    statePos = file.Size() < kProgramChunkOffset ? -1 : chunkStart(file, kProgramChunkOffset);
    return true;
}

int BankChunkStart(const IByteChunk& file)
{
    return file.Size() < kBankChunkOffset ? -1 : chunkStart(file, kBankChunkOffset);
}

int ReadBankRecords(const IByteChunk& chunk, int pos, int nRecords, StateEnd stateEnd, void* context,
                    std::vector<BankRecord>& records)
{
    constexpr int kMaxName = 255;
    records.clear();
    for (int i = 0; i < nRecords; ++i) {
        int32_t nameLength = 0;
        pos = chunk.Get(&nameLength, pos);
        if (pos < 0 || !IByteChunk::Fits(pos, nameLength, chunk.Size())) return -1;
        BankRecord record;
        record.name = nameAt(chunk, pos, nameLength < kMaxName ? nameLength : kMaxName);
        // Skips the full stored length even when the kept name was cut at 255, or the flag would
        // be read from inside the name.
        pos += nameLength;
        uint8_t flag = 0;
        pos = chunk.Get(&flag, pos);
        if (pos < 0) return -1;
        record.initialized = flag != 0;
        if (record.initialized) {
            record.statePos = pos;
            // The record stores no state length, so the callback's end position is the only way to
            // find the next record. On failure, records keeps the entries read so far.
            pos = stateEnd(chunk, pos, context);
            if (pos < 0) return -1;
        }
        records.push_back(std::move(record));
    }
    return pos;
}

float ListValue(const IByteChunk& file, const ListProgram& program, int k)
{
    // The integer's bits are copied into the float, not converted: 0x3F800000 becomes 1.0. k is
    // not checked against nValues.
    const uint32_t bits = static_cast<uint32_t>(GetInt32BE(file, program.valuesPos + 4 * k));
    float v;
    std::memcpy(&v, &bits, 4);
    return v;
}

bool ReadListBank(const IByteChunk& file, int32_t uniqueID, int nPrograms, std::vector<ListProgram>& programs)
{
    constexpr int kFirstProgram = 156;
    constexpr int kProgramHeader = 56;
    programs.clear();
    // A file too short for this field reads as 0 programs and fails for any positive nPrograms.
    // Programs beyond nPrograms are ignored.
    if (GetInt32BE(file, 24) < nPrograms) return false;
    int pos = kFirstProgram;
    for (int i = 0; i < nPrograms; ++i) {
        if (!IByteChunk::Fits(pos, kProgramHeader, file.Size())) return false;
        if (!HasFourCC(file, pos, "CcnK") || !HasFourCC(file, pos + 8, "FxCk") ||
            GetInt32BE(file, pos + 16) != uniqueID)
            return false;
        const int32_t nValues = GetInt32BE(file, pos + 24);
        // The product is taken in 64 bits because a count of 0x40000000 times 4 would wrap to 0 in
        // 32 bits and pass. Once this holds, the int arithmetic that advances pos below stays
        // within the file size.
        if (nValues < 0 || !IByteChunk::Fits(pos + kProgramHeader, int64_t{4} * nValues, file.Size())) return false;
        ListProgram program;
        program.name = nameAt(file, pos + 28, kNameBytes);
        program.valuesPos = pos + kProgramHeader;
        program.nValues = nValues;
        for (int k = 0; k < nValues; ++k)
            if (!std::isfinite(ListValue(file, program, k))) return false;
        programs.push_back(std::move(program));
        pos += kProgramHeader + 4 * nValues;
    }
    return true;
}

bool WriteFile(const char* path, const IByteChunk& data)
{
    return WriteFileAtomically(path, data.GetData(), static_cast<size_t>(data.Size()));
}
}  // namespace fxfile
