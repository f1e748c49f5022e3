// libFuzzer target: the readers of the state chunk, the program file, the bank file and
// the SysEx bank file, fed the same bytes in every role they can play.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "IPlugConfig.h"
#include "IPlugFxFormat.h"
#include "statechunk.h"
#include "sysexbank.h"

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

// A SysEx file read as a bank and as a sequence: what is accepted decodes within its bounds
// and encodes back to the same fields.
void readSysEx(const uint8_t* data, size_t size)
{
    if (const auto bank = sysexbank::readBank(data, size)) {
        if (!sysexbank::readHeader(data, size) || size < sysexbank::bankFileMinimum(bank->layout)) __builtin_trap();
        for (const hwprogram::Record& record : bank->records) {
            const hwprogram::Fields fields = hwprogram::decodeRecord(record, bank->layout);
            std::array<double, Param::Count> values{};
            for (const auto& f : fields) values[static_cast<size_t>(f.param)] = f.value;
            const hwprogram::Fields again =
                hwprogram::decodeRecord(hwprogram::encodeRecord(values, bank->layout), bank->layout);
            for (size_t i = 0; i < fields.size(); ++i)
                if (again[i].param != fields[i].param || again[i].value != fields[i].value) __builtin_trap();
        }
    }
    if (const auto sequence = sysexbank::readSequence(data, size)) {
        const int limit = hwprogram::sequenceArea(sequence->layout);
        if (static_cast<int>(sequence->steps.size()) > limit) __builtin_trap();
        for (const SeqStep& step : sequence->steps)
            for (const SeqNote& note : step.notes)
                if (note.note < 24 || note.note > 127 || note.velocity != hwprogram::kImportVelocity) __builtin_trap();
        const std::vector<uint8_t> area = hwprogram::encodeSequence(sequence->steps, limit);
        if (static_cast<int>(area.size()) != limit) __builtin_trap();
    }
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

    // As a SysEx file, and as the data bytes of one with a valid header (device type from the
    // first byte).
    readSysEx(data, size);
    std::vector<uint8_t> sysex{0xF0, 0x42, 0x21,
                               static_cast<uint8_t>(size ? data[0] % 3 == 0   ? 1
                                                           : data[0] % 3 == 1 ? 6
                                                                              : 12
                                                         : 1)};
    for (size_t i = 1; i < size; ++i)
        sysex.insert(sysex.end(), {static_cast<uint8_t>(data[i] & 0x0F), static_cast<uint8_t>(data[i] >> 4)});
    readSysEx(sysex.data(), sysex.size());
    return 0;
}
