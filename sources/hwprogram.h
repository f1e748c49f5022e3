#pragma once
// The hardware's program record and sequence events, as every dump of the Poly-800 family
// carries them (SysEx banks, tape recordings). Pure functions on bytes and values: no
// instance, no platform, so importers, tools and fuzz targets link them as they are.
//
// How to use:
// - Import a program: decodeRecord(record, layout) gives the 47 field values in the order
//   in which an importer sets them (the value as the record gives it; the parameter's own
//   clamp brings it into range). The slot work around it is Kestrel's: importHardwareRecord
//   (one slot), importHardwareBank (all 64, then the previous program again) and
//   importHardwareSequence (a decoded sequence into the current program).
// - Export a program: encodeRecord(values, layout), values indexed by Param; every value is
//   rounded down first.
// - Import a sequence: wrap the area's bytes in a ByteSource that returns false once no
//   byte is left (MemoryByteSource for a plain buffer), then decodeSequence(source, limit)
//   with limit = sequenceArea(layout).
// - Export a sequence: encodeSequence(steps, sequenceArea(layout)) gives exactly that many
//   bytes.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "param.h"
#include "sequence.h"

namespace hwprogram {

constexpr int kRecordSize = 21;
using Record = std::array<uint8_t, kRecordSize>;

// A bank dump carries one record for each of the 64 program slots.
constexpr int kBankPrograms = 64;
using BankRecords = std::array<Record, kBankPrograms>;

// Poly/EX-800: Poly-800, EX-800 and MIDI Dump Kit. Poly-800 II: its record has no chorus bit
// and each record is followed by five bytes nothing here interprets.
enum class Layout { PolyEx800, Poly800II };

// The size of a sequence area, which is also the step limit of its decoder.
constexpr int sequenceArea(Layout layout)
{
    return layout == Layout::Poly800II ? 1000 : 256;
}

struct FieldValue {
    int param;
    int value;
};
constexpr int kFieldCount = 47;
using Fields = std::array<FieldValue, kFieldCount>;

// Every field of the record, in import order: oscillators, chorus, DCO mode, interval, noise,
// filter envelope, levels, cutoff, trigger, modulation, the eighteen envelope fields, resonance,
// keyboard tracking. Reserved bits are ignored; the Poly-800 II layout always gives Chorus 0.
Fields decodeRecord(const Record& record, Layout layout);

// The record of a program whose parameter values are `values` (indexed by Param). Reserved
// bits are 0; the Poly-800 II layout never sets the chorus bit.
Record encodeRecord(std::span<const double, Param::Count> values, Layout layout);

// Bytes in order; next() returns false once there are none left.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    virtual bool next(uint8_t& byte) = 0;
};

class MemoryByteSource : public ByteSource {
public:
    MemoryByteSource(const uint8_t* data, size_t size) : data(data), size(size) {}
    bool next(uint8_t& byte) override
    {
        if (pos >= size) return false;
        byte = data[pos++];
        return true;
    }

private:
    const uint8_t* data;
    size_t size;
    size_t pos = 0;
};

// Whether the next `count` bytes of the source are a dump's data bytes ending in its checksum:
// the sum of the bytes before it, mod 256. A source that ends sooner has no checksum to match.
bool checksumMatches(ByteSource& source, size_t count);

// Every decoded note has this velocity.
constexpr int kImportVelocity = 100;

// Decodes events until the end code, the step limit or the end of the source. The end of the
// source reads as the end code; a chord that the source cuts off is dropped. Note codes that
// stand for notes above 127 lose that note, not the step, and so do those after a chord's
// first kMostNotes (the bytes behind an area can be a whole file's). The tied copies of a
// chord stop at the limit too, so bytes behind an area cannot grow the sequence past it.
std::vector<SeqStep> decodeSequence(ByteSource& source, int stepLimit);

// Exactly `budget` bytes: the steps in order while they fit, then end codes. A chord that
// does not fit whole is left out with every step after it, so the area never ends inside
// a chord.
std::vector<uint8_t> encodeSequence(const std::vector<SeqStep>& steps, int budget);

}  // namespace hwprogram
