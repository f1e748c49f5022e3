// libFuzzer target: the readers of the state chunk, the program file and the bank file,
// fed the same bytes in every role they can play.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "IPlugConfig.h"
#include "IPlugFxFormat.h"
#include "statechunk.h"

namespace {

constexpr int32_t kPluginId = MakeFourCC('k', 's', 't', 'l');
constexpr int kSlots = 64;

int stateEnd(const IByteChunk& chunk, int pos, void*)
{
    return readStateChunk(chunk, pos, false).end;
}

void readState(const IByteChunk& chunk, int pos)
{
    for (const bool skipSound : {false, true}) {
        const StateRead read = readStateChunk(chunk, pos, skipSound);
        if (read.end >= 0 && (read.end > chunk.Size() || read.end < pos)) __builtin_trap();
        if (read.valuesRead > kStateValueCount) __builtin_trap();
        (void)stateFillsInput(read, chunk);
    }
}

void readBank(const IByteChunk& file)
{
    std::vector<fxfile::BankRecord> records;
    const int end = fxfile::ReadBankRecords(file, fxfile::BankChunkStart(file), kSlots, stateEnd, nullptr, records);
    if (end >= 0 && (records.size() != kSlots || end > file.Size())) __builtin_trap();
    std::vector<fxfile::ListProgram> programs;
    if (fxfile::ReadListBank(file, kPluginId, kSlots, programs))
        for (const auto& p : programs)
            for (int k = 0; k < p.nValues; ++k) (void)fxfile::ListValue(file, p, k);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20)) return 0;
    IByteChunk input;
    if (size) input.PutBytes(data, static_cast<int>(size));

    // As a state chunk on its own, and from a position inside it.
    readState(input, 0);
    if (size > 4) readState(input, static_cast<int>(data[0] % size));

    // As a program file, and as the state inside a valid program header.
    std::string name;
    int statePos = -1;
    if (fxfile::ParseProgramHeader(input, kPluginId, name, statePos) && statePos >= 0) readState(input, statePos);
    IByteChunk program;
    fxfile::MakeProgramFile(program, kPluginId, 20403, 80, "fuzz", input);
    if (!fxfile::ParseProgramHeader(program, kPluginId, name, statePos) || statePos != 68) __builtin_trap();
    readState(program, statePos);

    // As a bank file, and as the records inside a valid bank header.
    readBank(input);
    IByteChunk bank;
    fxfile::MakeBankFile(bank, kPluginId, 20403, kSlots, 0, input);
    readBank(bank);
    return 0;
}
