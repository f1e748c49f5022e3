// libFuzzer target: the WAV reader and the tape decoder. The bytes are tried as a whole file,
// as the samples of a file whose header fields they choose, and as a list of half-wave bits.

#include <unistd.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "tapereader.h"
#include "tapesignal.h"

namespace {

const std::string& scratchFile()
{
    static const std::string path = [] {
        const char* dir = std::getenv("TMPDIR");
        // The process id keeps fuzzers running side by side from writing to the same file. An
        // unset or empty TMPDIR falls back to /tmp.
        std::string p =
            std::string(dir && dir[0] ? dir : "/tmp") + "/kestrel-tape-fuzz-" + std::to_string(getpid()) + ".wav";
        std::atexit([] { std::remove(scratchFile().c_str()); });
        return p;
    }();
    return path;
}

bool writeScratch(const std::vector<uint8_t>& bytes)
{
    FILE* f = std::fopen(scratchFile().c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose comes first in the condition so that the file is closed even after a short write. Its
    // result counts because buffered bytes may fail to reach the disk only then.
    return std::fclose(f) == 0 && ok;
}

// Five of the eight remainders give values a dialog would hardly produce. Codes with remainder 5,
// 6 or 7 give ordinary ones, from 485 for code 5 up to 24735 for code 255.
double setting(uint8_t code)
{
    switch (code % 8) {
    case 0: return std::numeric_limits<double>::quiet_NaN();
    case 1: return std::numeric_limits<double>::infinity();
    case 2: return 0.0;
    case 3: return -code;
    case 4: return 1e12;
    default: return code * 97.0;
    }
}

// The frame decoder on a list of half-waves, and the look-ups on it.
void checkFrames(const std::vector<TapeReader::HalfWave>& halfWaves, int length, const std::vector<uint8_t>& bytes)
{
    std::vector<uint8_t> listed;
    if (TapeReader::decode(halfWaves, listed) != length || listed != bytes) __builtin_trap();
    if (length > 0 && bytes.size() * 11 > halfWaves.size()) __builtin_trap();
    const auto count = static_cast<unsigned>(halfWaves.size());
    unsigned char byte = 0;
    for (const unsigned index : {0u, count / 2, count - 1, count, std::numeric_limits<unsigned>::max()}) {
        (void)TapeReader::readMessage(halfWaves, index, byte);
        if (TapeReader::findNextStartBit(halfWaves, index) > count) __builtin_trap();
    }
}

// Everything the importers and the dialog can reach after a decode: the same bytes from the
// recording as from its half-waves listed whole.
void checkDecoder(TapeReader& reader)
{
    const int length = reader.readData();
    if (length < 0 || static_cast<size_t>(length) != reader.bytes.size()) __builtin_trap();
    unsigned position = 0;
    for (int i = 0; i < length; ++i)
        if (reader.get(position) != reader.bytes[static_cast<size_t>(i)]) __builtin_trap();
    if (reader.get(position) != 0 || position != std::numeric_limits<uint32_t>::max()) __builtin_trap();
    std::vector<TapeReader::HalfWave> halfWaves;
    reader.forEachHalfWave([&halfWaves](const TapeReader::HalfWave& h) { halfWaves.push_back(h); });
    checkFrames(halfWaves, length, reader.bytes);
}

void decodeFile(const std::vector<uint8_t>& file, uint8_t settingsCode)
{
    if (!writeScratch(file)) return;
    TapeReader::Parameters& p = TapeReader::parameters;
    // The parameters are static and outlive the reader, so they are reset before and after.
    // Otherwise one input's settings would leak into the next and a crash might not repeat.
    p = {};
    p.highpassEnabled = settingsCode & 1;
    p.lowpassEnabled = settingsCode & 2;
    // The shifts overlap, so one byte drives all the settings. 183 turns both filters on and gives
    // 45 x 97 = 4365, 22 x 97 = 2134 and a threshold of 5 x 97 = 485.
    p.highpassFrequency = setting(settingsCode >> 2);
    p.lowpassFrequency = setting(settingsCode >> 3);
    p.threshold = setting(settingsCode >> 5);
    TapeReader reader(scratchFile().c_str());
    checkDecoder(reader);
    p = {};
}

// RIFF/WAVE with one format chunk and one data chunk, header fields from the first bytes.
std::vector<uint8_t> wrap(const uint8_t* data, size_t size)
{
    static const uint16_t tags[] = {1, 3, 0xFFFE, 2};
    static const uint16_t depths[] = {8, 16, 24, 32, 64, 12, 0, 48};
    const uint16_t tag = tags[data[0] % 4];
    const uint16_t channels = data[1] % 4;
    const uint16_t bits = depths[data[2] % 8];
    const uint32_t rate = data[3] * 400u + data[4];
    const uint8_t sizeCode = data[5];
    const uint8_t* payload = data + 8;
    const size_t payloadSize = size - 8;

    std::vector<std::vector<uint8_t>> chunks;
    if (sizeCode & 0x10) chunks.push_back(tapesignal::chunk("LIST", {'a', 'b', 'c'}));  // an odd chunk first
    chunks.push_back(tapesignal::chunk("fmt ", tapesignal::fmtData(tag, channels, rate, bits)));
    const std::vector<uint8_t> samples(payload, payload + payloadSize);
    const int64_t declared[] = {static_cast<int64_t>(payloadSize), 0xFFFFFFFF,
                                static_cast<int64_t>(payloadSize) * 3 + 1, static_cast<int64_t>(payloadSize / 2)};
    chunks.push_back(tapesignal::chunk("data", samples, declared[sizeCode % 4]));
    return tapesignal::riff(chunks);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 16)) return 0;
    const std::vector<uint8_t> whole(data, data + size);
    decodeFile(whole, size ? data[size - 1] : 0);
    if (size >= 8) decodeFile(wrap(data, size), data[6]);

    // The frame decoder alone, one half-wave per bit.
    std::vector<TapeReader::HalfWave> items;
    for (size_t i = 0; i < size * 8; ++i)
        items.push_back({static_cast<uint32_t>(i), static_cast<uint8_t>((data[i / 8] >> (i % 8)) & 1)});
    std::vector<uint8_t> bytes;
    checkFrames(items, TapeReader::decode(items, bytes), bytes);
    return 0;
}
