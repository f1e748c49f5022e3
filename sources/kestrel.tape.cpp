// Bank and sequence import from cassette-tape recordings: the decoded byte stream carries the
// same records and sequence events as a SysEx bank, at offsets of its own.
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "file.h"
#include "kestrel.h"
#include "tapereader.h"

using hwprogram::Layout;

namespace {

constexpr int kPolyEx800Stream = 1636;
constexpr int kPoly800IIStream = 2691;

constexpr unsigned kHeaderBytes = 3;
// Header, sequence area and the bytes after it.
constexpr unsigned kPolyEx800FirstRecord = 290;
constexpr unsigned kPoly800IIFirstRecord = 1026;
// The Poly-800 II follows each record with five bytes of its own.
constexpr unsigned kPoly800IIFurtherBytes = 5;

// The closing run of 0xFF bytes swallows the 0xFF bytes that end the data (a checksum of
// 0xFF, one dump in 256). A stream that falls short of a layout's length by no more than a
// closing run is given them back; its checksum then tells whether that was right.
constexpr size_t kClosingRun = 21;

// The stream's length tells its layout.
std::optional<Layout> layoutOfStream(std::vector<uint8_t>& stream)
{
    for (const auto& [length, layout] : {std::pair{size_t{kPolyEx800Stream}, Layout::PolyEx800},
                                         std::pair{size_t{kPoly800IIStream}, Layout::Poly800II}}) {
        if (stream.size() < length && length - stream.size() <= kClosingRun) stream.resize(length, 0xFF);
        if (stream.size() == length) return layout;
    }
    return std::nullopt;
}

// From its third byte on the stream holds the data bytes of a SysEx bank of the same layout
// (stream byte 2 + i is data byte i), so it ends in their checksum.
constexpr size_t kFirstDataByte = 2;

bool checksumMatches(const std::vector<uint8_t>& stream)
{
    if (stream.size() < kFirstDataByte) return false;
    hwprogram::MemoryByteSource data(stream.data() + kFirstDataByte, stream.size() - kFirstDataByte);
    return hwprogram::checksumMatches(data, stream.size() - kFirstDataByte);
}

// The decoded stream from a position on; it ends with the stream.
class TapeByteSource : public hwprogram::ByteSource {
public:
    TapeByteSource(const TapeReader& reader, unsigned& position) : reader(reader), position(position) {}
    bool next(uint8_t& byte) override
    {
        if (position >= reader.bytes.size()) return false;
        byte = reader.get(position);
        return true;
    }

private:
    const TapeReader& reader;
    unsigned& position;
};

void skip(const TapeReader& reader, unsigned& position, unsigned count)
{
    for (unsigned i = 0; i < count; ++i) reader.get(position);
}

// The settings of a decode that succeeded are kept, as the decoder used them.
void rememberSettings(Kestrel& kestrel, const TapeReader& reader, File::Command command)
{
    TapeReader::parameters = reader.settings;
    kestrel.saveConfig(command);
}

}  // namespace

DumpResult Kestrel::loadBankFromTape(const char* path, bool& isPoly800II, DumpChecksum checksum)
{
    if (!path || !path[0]) return DumpMessages::loadFailed();
    TapeReader reader(path);
    const std::optional<Layout> layout = reader.readData() > 0 ? layoutOfStream(reader.bytes) : std::nullopt;
    if (!layout) return DumpMessages::loadFailed();
    if (checksum == DumpChecksum::Check && !checksumMatches(reader.bytes)) return DumpMessages::damaged();

    const bool second = *layout == Layout::Poly800II;
    unsigned position = 0;
    skip(reader, position, second ? kPoly800IIFirstRecord : kPolyEx800FirstRecord);
    hwprogram::BankRecords records{};
    for (hwprogram::Record& record : records) {
        for (uint8_t& byte : record) byte = reader.get(position);
        if (second) skip(reader, position, kPoly800IIFurtherBytes);
    }
    importHardwareBank(records, *layout);
    rememberSettings(*this, reader, File::LoadTapeBank);

    isPoly800II = second;
    using namespace DumpMessages;
    return second ? DumpResult{true, kPoly800IITapeLoaded, kPoly800IITapeCaption}
                  : DumpResult{true, kPolyEx800TapeLoaded, kPolyEx800TapeCaption};
}

DumpResult Kestrel::loadSeqFromTape(const char* path, DumpChecksum checksum)
{
    if (!path || !path[0]) return DumpMessages::loadFailed();
    TapeReader reader(path);
    const std::optional<Layout> layout = reader.readData() > 0 ? layoutOfStream(reader.bytes) : std::nullopt;
    if (!layout) return DumpMessages::loadFailed();
    if (checksum == DumpChecksum::Check && !checksumMatches(reader.bytes)) return DumpMessages::damaged();

    // The area is read on past its end until an end code, the step limit or the stream's end.
    unsigned position = 0;
    skip(reader, position, kHeaderBytes);
    TapeByteSource source(reader, position);
    std::vector<SeqStep> steps = hwprogram::decodeSequence(source, hwprogram::sequenceArea(*layout));
    importHardwareSequence(std::move(steps));
    rememberSettings(*this, reader, File::LoadTapeSequence);
    return {true, DumpMessages::kTapeSequenceLoaded, DumpMessages::kTapeSequenceCaption};
}
