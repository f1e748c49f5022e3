#pragma once
// SysEx bank files of the Poly-800 family: one System Exclusive message holding a whole bank,
// every data byte split into two file bytes, low nibble first. Pure data work on bytes; the
// plug-in's importers and exporter (kestrel.sysex) put the slots around it.
//
// File: F0 42 21, device type (1 EX-800, 6 MIDI Dump Kit: Poly/EX-800 layout; 12 Poly-800 II),
// the data bytes D[0..N-1] as nibble pairs, F7.
// Poly/EX-800 (N = 1634): D[1..256] sequence area, D[266] pitch-bend range, D[288 + 21p]
// records, D[1633] checksum. Poly-800 II (N = 2689): D[1..1000] sequence area, D[1024 + 26p]
// records each followed by five bytes, D[2688] checksum. The checksum is the sum of the data
// bytes before it, mod 256.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "hwprogram.h"

namespace sysexbank {

using Records = hwprogram::BankRecords;

// The device types of the header.
constexpr int kEX800 = 1;
constexpr int kMidiDumpKit = 6;
constexpr int kPoly800II = 12;

// The layout of a device type, or none for a type that no bank file carries.
std::optional<hwprogram::Layout> layoutOfDevice(int deviceType);

// Data bytes of a whole bank, and where its records start and how far apart they lie.
constexpr int dataBytes(hwprogram::Layout layout)
{
    return layout == hwprogram::Layout::Poly800II ? 2689 : 1634;
}
constexpr int firstRecord(hwprogram::Layout layout)
{
    return layout == hwprogram::Layout::Poly800II ? 1024 : 288;
}
constexpr int recordStride(hwprogram::Layout layout)
{
    return layout == hwprogram::Layout::Poly800II ? 26 : 21;
}
// The shortest file the bank import accepts: every data byte up to the checksum.
constexpr size_t bankFileMinimum(hwprogram::Layout layout)
{
    return 4 + 2 * static_cast<size_t>(dataBytes(layout) - 1);
}
constexpr size_t fileSize(hwprogram::Layout layout)
{
    return 5 + 2 * static_cast<size_t>(dataBytes(layout));
}
constexpr int kBendByte = 266;  // Poly/EX-800 layout only

// The layout of a file whose header is F0 42 21 and a known device type; none otherwise.
std::optional<hwprogram::Layout> readHeader(const uint8_t* data, size_t size);

// The 64 records of a bank file, or none when the header is wrong or the file too short.
struct Bank {
    hwprogram::Layout layout;
    Records records;
};
std::optional<Bank> readBank(const uint8_t* data, size_t size);

// Whether the file holds every data byte of its layout and the last of them is the sum of
// the others, mod 256. A file cut short has no checksum to match.
bool checksumMatches(const uint8_t* data, size_t size);

// The data bytes of a file from D[index] on; a data byte whose two file bytes do not both lie
// inside the file is the end of the source.
class DataByteSource : public hwprogram::ByteSource {
public:
    DataByteSource(const uint8_t* data, size_t size, size_t index) : data(data), size(size), index(index) {}
    bool next(uint8_t& byte) override;

private:
    const uint8_t* data;
    size_t size;
    size_t index;
};

// The steps of a file's sequence area, or none when the header is wrong or the file ends
// before D[0].
struct Sequence {
    hwprogram::Layout layout;
    std::vector<SeqStep> steps;
};
std::optional<Sequence> readSequence(const uint8_t* data, size_t size);

// A whole bank file for a device type of layoutOfDevice; bendByte is written only in the
// Poly/EX-800 layout. `checksum` (when given) receives the sum of the data bytes before the
// checksum byte, unreduced.
std::vector<uint8_t> writeBank(int deviceType, const std::vector<SeqStep>& sequence, int bendByte,
                               const Records& records, int* checksum = nullptr);

// The pitch-bend byte of a bend range whose normalised value is `normalized`.
int bendByte(double normalized);

}  // namespace sysexbank
