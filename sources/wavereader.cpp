/*
 * Parses a RIFF/WAVE file chunk by chunk and turns its raw sample bytes into doubles, one output
 * buffer per channel. Open() fills the format fields, the frame count and the start of the data;
 * ReadDoublesNI() then reads on from wherever the file position stands, and Rewind() puts it back
 * to the first sample. All three share the one FILE handle, which close() releases when a parse
 * fails, when another file is opened and on destruction.
 */
#include "wavereader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace {

constexpr uint16_t kIntegerPcm = 1;
constexpr uint16_t kFloatingPoint = 3;
constexpr size_t kReadBufferBytes = 16384;
// Guarantees at least one frame per read: 64 channels of 8 bytes take 512 of the 16384 bytes. Were
// a frame larger than the buffer, the read loop would ask for 0 frames and never advance.
static_assert(kReadBufferBytes >= WaveReader::kMaxChannels * 8);

uint16_t le16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

uint32_t le32(const uint8_t* p)
{
    // Each byte is widened before its shift, since a top byte of 0x80 or more shifted by 24 would
    // overflow a signed int.
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

bool usableFormat(uint16_t tag, uint16_t channels, uint16_t bits)
{
    if (channels == 0) return false;
    if (tag == kIntegerPcm) return bits == 8 || bits == 16 || bits == 24;
    if (tag == kFloatingPoint) return bits == 32 || bits == 64;
    return false;
}

bool knownDepth(int bits)
{
    // Anything outside this list would fall into the default case of sampleValue() and be read as
    // 8 bytes.
    return bits == 8 || bits == 16 || bits == 24 || bits == 32 || bits == 64;
}

// Regular files only: a FIFO would block the caller until someone writes to it.
FILE* openRegularFile(const char* path)
{
    // O_NONBLOCK lets the open of a FIFO return at once, so that the type check below can turn it
    // away.
    const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat info;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return nullptr;
    }
    FILE* file = fdopen(fd, "rb");
    // Once fdopen() succeeds the stream owns the descriptor and fclose() closes both; only on
    // failure is it still ours to close.
    if (!file) ::close(fd);
    return file;
}

// Bytes from the current position to the end of the file, the position left unchanged.
bool bytesLeft(FILE* file, uint64_t& left)
{
    const off_t here = ftello(file);
    if (here < 0 || fseeko(file, 0, SEEK_END) != 0) return false;
    const off_t end = ftello(file);
    if (end < 0 || fseeko(file, here, SEEK_SET) != 0) return false;
    left = end > here ? static_cast<uint64_t>(end - here) : 0;
    return true;
}

double sampleValue(const uint8_t* p, int bits)
{
    switch (bits) {
    // 8-bit samples are unsigned around 128: 0 gives -1.0, 128 gives 0.0 and 255 gives 0.9921875.
    case 8: return p[0] * 0.0078125 - 1.0;
    case 16: return static_cast<int16_t>(le16(p)) * 3.0517578125e-05;
    case 24: {
        int32_t s = p[0] | p[1] << 8 | p[2] << 16;
        // Extends the sign from bit 23: the bytes FF FF FF make 16777215, less 16777216 is -1.
        if (p[2] & 0x80) s -= 1 << 24;
        return s * 1.1920928955078125e-07;
    }
    case 32: {
        float f;
        std::memcpy(&f, p, sizeof f);
        return f;
    }
    default: {
        double d;
        std::memcpy(&d, p, sizeof d);
        return d;
    }
    }
}

}  // namespace

WaveReader::~WaveReader()
{
    close();
}

void WaveReader::close()
{
    if (file) fclose(file);
    file = nullptr;
}

bool WaveReader::Open(const char* path)
{
    close();
    frameCount = 0;
    bitsPerSample = channelCount = sampleRate = 0;
    dataStart = 0;
    if (!path || !(file = openRegularFile(path))) return false;

    uint8_t header[12];
    if (fread(header, 1, sizeof header, file) != sizeof header || std::memcmp(header, "RIFF", 4) != 0 ||
        std::memcmp(header + 8, "WAVE", 4) != 0) {
        close();
        return false;
    }

    for (;;) {
        uint8_t chunk[8];
        if (fread(chunk, 1, sizeof chunk, file) != sizeof chunk) break;
        const uint32_t size = le32(chunk + 4);
        // 64 bits: a size near 4 GiB plus its pad byte must not wrap.
        uint64_t rest = size;

        if (std::memcmp(chunk, "fmt ", 4) == 0 && size >= 16) {
            uint8_t format[16];
            if (fread(format, 1, sizeof format, file) == sizeof format) {
                const uint16_t tag = le16(format);
                const uint16_t channels = le16(format + 2);
                const uint16_t bits = le16(format + 14);
                channelCount = channels;
                sampleRate = static_cast<int32_t>(le32(format + 4));
                bitsPerSample = bits;
                // A zero depth makes the walk pass over data chunks until a later usable format
                // sets it again.
                if (!usableFormat(tag, channels, bits)) bitsPerSample = channelCount = sampleRate = 0;
            }
            // Only the first 16 bytes were consumed; a 40-byte format chunk leaves 24 to skip.
            rest = size - 16;
        } else if (std::memcmp(chunk, "data", 4) == 0 && size > 0 && bitsPerSample != 0) {
            // A declared size beyond the end of the file (a recorder's placeholder, a cut
            // file) counts only the bytes present.
            uint64_t present = 0;
            if (!bytesLeft(file, present)) break;
            const uint64_t frameBytes = static_cast<uint64_t>(bitsPerSample / 8) * channelCount;
            // A trailing partial frame is dropped: 1002 bytes of 16-bit stereo, 4 bytes a frame,
            // give 250 frames. The divisor is never 0, as only usable formats get here.
            frameCount = static_cast<uint32_t>(std::min<uint64_t>(size, present) / frameBytes);
            dataStart = ftello(file);
            return true;
        }

        // Chunks are padded to an even length that the size leaves out, so a 5-byte chunk is
        // skipped as 6.
        if (fseeko(file, static_cast<off_t>(rest + (size & 1u)), SEEK_CUR) != 0) break;
    }
    close();
    return false;
}

bool WaveReader::Rewind()
{
    return file && fseeko(file, static_cast<off_t>(dataStart), SEEK_SET) == 0;
}

unsigned WaveReader::ReadDoublesNI(double** buffers, unsigned offset, unsigned frames, int channels)
{
    // Open() accepts any channel count above 0, so the limit that the buffer size relies on is
    // enforced here.
    if (!file || channelCount <= 0 || channelCount > kMaxChannels) return 0;
    if (!knownDepth(bitsPerSample)) return 0;

    const int outputChannels = channels > 0 ? channels : channelCount;
    // A stereo file read into one buffer keeps its first channel only; read into four, buffers 2
    // and 3 become copies of 0 and 1.
    const int converted = std::min(outputChannels, channelCount);
    const unsigned count = std::min(frames, frameCount);
    if (count == 0) return 0;

    const size_t sampleBytes = static_cast<size_t>(bitsPerSample / 8);
    const size_t frameBytes = sampleBytes * static_cast<size_t>(channelCount);
    // As many whole frames at a time as the buffer holds; a frame that the end of the file
    // cuts is not converted.
    uint8_t raw[kReadBufferBytes];
    const unsigned framesPerRead = static_cast<unsigned>(sizeof raw / frameBytes);
    unsigned done = 0;
    while (done < count) {
        const unsigned wanted = std::min(framesPerRead, count - done);
        // Reading in single bytes gives a byte count, and the division discards a frame that was
        // cut short.
        const auto whole = static_cast<unsigned>(fread(raw, 1, wanted * frameBytes, file) / frameBytes);
        for (unsigned f = 0; f < whole; ++f, ++done) {
            const uint8_t* frame = raw + f * frameBytes;
            for (int c = 0; c < converted; ++c)
                buffers[c][offset + done] = sampleValue(frame + static_cast<size_t>(c) * sampleBytes, bitsPerSample);
        }
        if (whole < wanted) break;
    }
    // Also after a short read: the frames that did arrive reach every output buffer.
    for (int k = converted; k < outputChannels; ++k)
        std::copy(buffers[k % converted] + offset, buffers[k % converted] + offset + done, buffers[k] + offset);
    return done;
}
