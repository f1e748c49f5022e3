/*
 * Converts between bank files and records or sequence steps, treating a file as data bytes stored
 * as nibble pairs behind a four-byte header. Reading starts at readHeader, whose layout fixes the
 * offsets used after it; records are then fetched by index, while sequence and checksum pull bytes
 * in order through DataByteSource. Writing appends front to back, so the order of calls alone
 * decides where each byte lands.
 */
#include "sysexbank.h"

#include <cmath>

namespace sysexbank {

using hwprogram::Layout;

namespace {

constexpr size_t kHeaderSize = 4;

uint8_t dataByte(const uint8_t* data, size_t index)
{
    // Data byte 1, for example, occupies file bytes 6 and 7. There is no bounds check here, so
    // callers must first know that both lie inside the file.
    const size_t pos = kHeaderSize + 2 * index;
    return static_cast<uint8_t>((data[pos] & 0x0F) | ((data[pos + 1] & 0x0F) << 4));
}

class Writer {
public:
    explicit Writer(std::vector<uint8_t>& out) : out(out) {}
    void put(int value)
    {
        const auto b = static_cast<uint8_t>(value);
        out.push_back(b & 0x0F);
        out.push_back(b >> 4);
        // Adds the byte as truncated to eight bits, so the sum agrees with what a reader gets back
        // from the nibbles.
        sum += b;
    }
    void zeros(int count)
    {
        for (int i = 0; i < count; ++i) put(0);
    }
    int sum = 0;

private:
    std::vector<uint8_t>& out;
};

}  // namespace

std::optional<Layout> layoutOfDevice(int deviceType)
{
    switch (deviceType) {
    case kEX800:
    case kMidiDumpKit: return Layout::PolyEx800;
    case kPoly800II: return Layout::Poly800II;
    default: return std::nullopt;
    }
}

std::optional<Layout> readHeader(const uint8_t* data, size_t size)
{
    if (!data || size < kHeaderSize || data[0] != 0xF0 || data[1] != 0x42 || data[2] != 0x21) return std::nullopt;
    return layoutOfDevice(data[3]);
}

std::optional<Bank> readBank(const uint8_t* data, size_t size)
{
    const std::optional<Layout> layout = readHeader(data, size);
    // The minimum leaves out the checksum byte, so a file lacking only that still loads; comparing
    // the sum is left to checksumMatches.
    if (!layout || size < bankFileMinimum(*layout)) return std::nullopt;
    Bank bank{*layout, {}};
    for (int p = 0; p < hwprogram::kBankPrograms; ++p) {
        const size_t first = static_cast<size_t>(firstRecord(*layout) + p * recordStride(*layout));
        for (size_t i = 0; i < hwprogram::kRecordSize; ++i) bank.records[p][i] = dataByte(data, first + i);
    }
    return bank;
}

bool checksumMatches(const uint8_t* data, size_t size)
{
    const std::optional<Layout> layout = readHeader(data, size);
    if (!layout) return false;
    DataByteSource source(data, size, 0);
    return hwprogram::checksumMatches(source, static_cast<size_t>(dataBytes(*layout)));
}

bool DataByteSource::next(uint8_t& byte)
{
    // The size test comes first because the unsigned subtraction would wrap. Halving drops an
    // unpaired last byte, which in a full file is the closing F7.
    if (size < kHeaderSize || index >= (size - kHeaderSize) / 2) return false;
    byte = dataByte(data, index++);
    return true;
}

std::optional<Sequence> readSequence(const uint8_t* data, size_t size)
{
    const std::optional<Layout> layout = readHeader(data, size);
    if (!layout || size < kHeaderSize + 2) return std::nullopt;
    // Starts at 1 because the sequence area follows D[0].
    DataByteSource source(data, size, 1);
    return Sequence{*layout, hwprogram::decodeSequence(source, hwprogram::sequenceArea(*layout))};
}

std::vector<uint8_t> writeBank(int deviceType, const std::vector<SeqStep>& sequence, int bendByte,
                               const Records& records, int* checksum)
{
    const Layout layout = layoutOfDevice(deviceType).value_or(Layout::PolyEx800);
    std::vector<uint8_t> file{0xF0, 0x42, 0x21, static_cast<uint8_t>(deviceType)};
    file.reserve(fileSize(layout));
    Writer w(file);
    w.put(0);
    for (const uint8_t b : hwprogram::encodeSequence(sequence, hwprogram::sequenceArea(layout))) w.put(b);
    // Fills D[257..265] in the Poly/EX-800 layout, which puts the bend byte at D[266].
    w.zeros(9);
    if (layout == Layout::PolyEx800) {
        w.put(bendByte);
        w.zeros(7);
    }
    // Pads up to the first record: D[274..287] before 288, or D[1010..1023] before 1024.
    w.zeros(14);
    for (const hwprogram::Record& record : records) {
        for (const uint8_t b : record) w.put(b);
        if (layout == Layout::Poly800II) w.zeros(5);
    }
    if (layout == Layout::PolyEx800) w.put(0);
    // Must be taken before the next put, which adds the checksum byte itself to the sum.
    if (checksum) *checksum = w.sum;
    w.put(w.sum % 256);
    file.push_back(0xF7);
    return file;
}

int bendByte(double normalized)
{
    const double n = normalized < 0 ? 0 : normalized > 1 ? 1 : normalized;
    // Rounding down gives 31 for 0.5, and 63 only at the very top.
    return static_cast<int>(std::floor(63 * n));
}

}  // namespace sysexbank
