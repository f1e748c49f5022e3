#pragma once

#include <cstdint>
#include <cstdio>

// Reader of RIFF/WAVE files: integer PCM at 8, 16 and 24 bits and IEEE floating point at 32
// and 64 bits, converted to doubles with one buffer per channel.
class WaveReader {
public:
    WaveReader() = default;
    ~WaveReader();
    WaveReader(const WaveReader&) = delete;
    WaveReader& operator=(const WaveReader&) = delete;

    // Walks the chunks to the first "data" chunk that follows a usable "fmt " chunk and
    // leaves the file open at its first sample byte; false (and no file open) otherwise.
    bool Open(const char* path);

    // Back to the first sample byte of an open file, for another pass over the samples.
    bool Rewind();

    // Converts up to `frames` frames from the current file position into
    // buffers[c][offset + i]; `channels` is the number of output buffers (0 or less: as many
    // as the file has). Output channels beyond the file's repeat its channels in turn.
    // Returns the number of frames converted.
    unsigned ReadDoublesNI(double** buffers, unsigned offset, unsigned frames, int channels);

    // Whole frames are read at a time into a buffer that holds at least one frame of this many
    // channels of 8 bytes.
    static constexpr int kMaxChannels = 64;

    FILE* file = nullptr;
    uint32_t frameCount = 0;
    int32_t bitsPerSample = 0;
    int32_t channelCount = 0;
    int32_t sampleRate = 0;
    // Where the sample data begins in the file.
    int64_t dataStart = 0;

private:
    void close();
};
