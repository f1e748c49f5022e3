#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "wavereader.h"

// Decoder of cassette-tape recordings of the hardware: each half-wave of the signal is one
// bit (short 1, long 0), eleven of them one byte frame (a start 0, eight data bits from the
// least significant, two stop 1s). A leader of 0xFF frames precedes the data and a run of
// 0xFF bytes follows it. Its settings are shared by every instance in the process.
//
// The recording is read in blocks of frames, in three passes through fresh filters: the mean
// of channel 0, then its mean absolute level (of which the peak level is a share), then the
// half-waves, which go straight into the frame decoder and stop with the stream. So memory
// stays the same whatever the recording's length.
class TapeReader : public WaveReader {
public:
    struct Parameters {
        bool highpassEnabled = false;
        bool lowpassEnabled = false;
        double highpassFrequency = 330;
        double lowpassFrequency = 5000;
        // Peak level in per cent of the recording's mean absolute level.
        double threshold = 50;
    };
    static Parameters parameters;

    // Whether a frequency or threshold can be used: finite and above 0. The decoder puts
    // the initial value in place of any other.
    static bool isUsableSetting(double value);
    static Parameters usableSettings(const Parameters& settings);

    struct HalfWave {
        // One past the sample of the peak that ends this half-wave.
        uint32_t sampleIndex;
        uint8_t bit;  // 1 short, 0 long
    };

    struct MessageInfo {
        uint32_t sampleIndex = 0;
        bool startBitOk = false;
        bool stopBit1Ok = false;
        bool stopBit2Ok = false;
    };

    // Frames read from the recording at a time.
    static constexpr unsigned kBlockFrames = 4096;
    // The longest stream decoded, far beyond any dump (1636 or 2691 bytes): a recording that
    // runs on longer without its trailer holds no stream.
    static constexpr size_t kLongestStream = 65536;

    // Opens the recording (channel 0; mono or stereo) and measures its level; a recording
    // that cannot be used has no half-waves. Takes `parameters` as they are now.
    explicit TapeReader(const char* path, unsigned blockFrames = kBlockFrames);

    // Decodes the recording's half-waves into `bytes`: the count of bytes between the leader
    // and the closing run of 21 0xFF bytes, or 0 when no complete stream was found. Reads the
    // recording again at each call.
    int readData();

    // The byte at position, which advances; past the end 0, and position stays past it.
    uint8_t get(unsigned& position) const;

    // Channel 0 as the peak detector takes it (filtered, its mean removed), block by block;
    // false when the recording has no samples to decode.
    bool forEachBlock(const std::function<void(const double* samples, size_t count)>& f);
    // Every half-wave of the recording, in time order; false as above.
    bool forEachHalfWave(const std::function<void(const HalfWave&)>& f);

    // The frame decoder of readData on a list of half-waves.
    static int decode(const std::vector<HalfWave>& halfWaves, std::vector<uint8_t>& bytes);
    // The frame that begins at half-wave `index` of a list, with its framing checks.
    static MessageInfo readMessage(const std::vector<HalfWave>& halfWaves, unsigned index, unsigned char& byte);
    // The first half-wave after `index` that is not a 1, or the count when there is none.
    static unsigned findNextStartBit(const std::vector<HalfWave>& halfWaves, unsigned index);

    // What this decode used: `parameters` at construction, unusable values replaced.
    const Parameters settings;
    // Frames of channel 0 that are decoded: all but the last of the recording.
    uint32_t usedFrames = 0;
    // The recording's mean, and the level a peak must pass.
    double mean = 0;
    double level = 0;
    std::vector<uint8_t> bytes;

private:
    // One pass over the used frames through fresh filters, into `block`.
    class Pass;
    // The half-waves of the pass that decodes, found a block at a time as the frame decoder
    // asks for them.
    class RecordingHalfWaves;

    std::vector<double> block;
};
