#include <algorithm>

#include "AtomicFile.h"
#include "kestrel.h"
#include "sysexbank.h"

using hwprogram::Layout;

namespace {

// Stepped and clamped by the parameter, without the dispatch: the engine takes the values
// when the importer selects a program at its end.
void setQuietly(Kestrel& k, int paramIdx, double value)
{
    if (IParam* param = k.GetParam(paramIdx)) param->Set(value);
}

}  // namespace

void Kestrel::importHardwareRecord(int slot, const hwprogram::Record& record, Layout layout)
{
    // A slot whose stored state does not read cannot be selected. It is replaced whole, so it
    // is made current without being read, rather than writing the record through another slot.
    if (!RestorePreset(slot) || GetCurrentPresetIdx() != slot) SetCurrentPresetIdx(slot);
    if (GetCurrentPresetIdx() != slot) return;
    initPreset();
    setQuietly(*this, Param::Volume, 0.5);
    setQuietly(*this, Param::GainBoost, 1);
    setQuietly(*this, Param::Brightness, 1);
    for (const hwprogram::FieldValue& field : hwprogram::decodeRecord(record, layout))
        setQuietly(*this, field.param, field.value);
    setQuietly(*this, Param::LegacyMode, 1);
    ModifyCurrentPreset(nullptr);
}

void Kestrel::importHardwareBank(const hwprogram::BankRecords& records, Layout layout)
{
    const int previous = GetCurrentPresetIdx();
    for (int p = 0; p < hwprogram::kBankPrograms; ++p) importHardwareRecord(p, records[p], layout);
    RestorePreset(previous);
    InformHostOfPresetChange();
}

void Kestrel::importHardwareSequence(std::vector<SeqStep> steps)
{
    steps.reserve(std::max(steps.size(), static_cast<size_t>(kMaxRecordedSteps)));
    {
        // Between two blocks of the audio thread, which plays this list; the old one is freed
        // after.
        const EngineLock lock(*this);
        sequence.swap(steps);
        contentChanged();
        seqStepIndex = 0;
        if (seqRecordEnabled) reserveRecordingRoom();
    }
    ModifyCurrentPreset(nullptr);
    RestorePreset(GetCurrentPresetIdx());
    InformHostOfPresetChange();
}

hwprogram::Record Kestrel::encodeCurrentProgram(Layout layout) const
{
    std::array<double, Param::Count> values{};
    for (int i = 0; i < Param::Count; ++i)
        if (const IParam* param = GetParam(i)) values[static_cast<size_t>(i)] = param->Value();
    return hwprogram::encodeRecord(values, layout);
}

DumpResult Kestrel::loadBankFromSysEx(const char* path, bool& isPoly800II, DumpChecksum checksum)
{
    isPoly800II = false;
    IByteChunk file;
    if (!ReadFileToChunk(path, file)) return DumpMessages::loadFailed();
    const auto size = static_cast<size_t>(file.Size());
    const std::optional<Layout> layout = sysexbank::readHeader(file.GetData(), size);
    if (!layout) return DumpMessages::loadFailed();
    isPoly800II = *layout == Layout::Poly800II;
    const std::optional<sysexbank::Bank> bank = sysexbank::readBank(file.GetData(), size);
    if (!bank) return DumpMessages::loadFailed();
    if (checksum == DumpChecksum::Check && !sysexbank::checksumMatches(file.GetData(), size))
        return DumpMessages::damaged();
    importHardwareBank(bank->records, bank->layout);
    using namespace DumpMessages;
    return isPoly800II ? DumpResult{true, kPoly800IIBankLoaded, kPoly800IIBankCaption}
                       : DumpResult{true, kPolyEx800BankLoaded, kPolyEx800BankCaption};
}

DumpResult Kestrel::loadSeqFromSysEx(const char* path, DumpChecksum checksum)
{
    IByteChunk file;
    if (!ReadFileToChunk(path, file)) return DumpMessages::loadFailed();
    const auto size = static_cast<size_t>(file.Size());
    std::optional<sysexbank::Sequence> read = sysexbank::readSequence(file.GetData(), size);
    if (!read) return DumpMessages::loadFailed();
    if (checksum == DumpChecksum::Check && !sysexbank::checksumMatches(file.GetData(), size))
        return DumpMessages::damaged();
    importHardwareSequence(std::move(read->steps));
    return {true, DumpMessages::kSysExSequenceLoaded, DumpMessages::kSysExSequenceCaption};
}

DumpResult Kestrel::saveBankToSysEx(const char* path, Properties::MidiDeviceID device)
{
    sysexChecksum = 0;
    const std::optional<Layout> layout = sysexbank::layoutOfDevice(device);
    if (!path || !path[0] || !layout) return DumpMessages::saveFailed();
    // Refused here, before any program is selected, when the target cannot take a new file.
    AtomicFile out;
    if (!out.Open(path)) return DumpMessages::saveFailed();

    // The current program's sequence and bend range as they are now, then every slot's record.
    std::vector<SeqStep> steps;
    copyContent(nullptr, &steps);
    const IParam* bendRange = GetParam(Param::Bend);
    const int bend = sysexbank::bendByte(bendRange ? bendRange->GetNormalized() : 0);
    const int previous = GetCurrentPresetIdx();
    hwprogram::BankRecords records{};
    bool everySlotRead = true;
    for (int p = 0; p < hwprogram::kBankPrograms; ++p) {
        // A slot that cannot be selected is not written as whichever program is current.
        if (RestorePreset(p) && GetCurrentPresetIdx() == p)
            records[p] = encodeCurrentProgram(*layout);
        else
            everySlotRead = false;
    }
    RestorePreset(previous);

    const std::vector<uint8_t> bytes = sysexbank::writeBank(device, steps, bend, records, &sysexChecksum);
    // A bank with a slot missing is not saved: the old file stays.
    if (!everySlotRead || !out.Write(bytes.data(), bytes.size()) || !out.Commit()) return DumpMessages::saveFailed();
    return {true, "", ""};
}
