#pragma once

#include <cstdint>
#include <vector>

#include "wavereader.h"

// Decoder of cassette-tape recordings of the hardware: each half-wave of the signal is one
// bit (short 1, long 0), eleven of them one byte frame (a start 0, eight data bits from the
// least significant, two stop 1s). A leader of 0xFF frames precedes the data and a run of
// 0xFF bytes follows it. Its settings are shared by every instance in the process.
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

    // Reads the recording (channel 0; mono or stereo) and finds its half-waves; a recording
    // that cannot be used leaves none. Takes `parameters` as they are now.
    explicit TapeReader(const char* path);
    ~TapeReader() = default;

    // Decodes the half-waves into `bytes`: the count of bytes between the leader and the
    // closing run of 21 0xFF bytes, or 0 when no complete stream was found.
    int readData();

    // The byte at position, which advances; past the end 0, and position stays past it.
    uint8_t get(unsigned& position) const;

    // The frame that begins at half-wave `index`, with its framing checks.
    MessageInfo readMessage(unsigned index, unsigned char& byte) const;

    // The first half-wave after `index` that is not a 1, or the count when there is none.
    unsigned findNextStartBit(unsigned index) const;

    // What this decode used: `parameters` at construction, unusable values replaced.
    const Parameters settings;
    const int32_t frameLength = 11;
    std::vector<double> samples;
    std::vector<double> secondChannel;
    std::vector<HalfWave> halfWaves;
    std::vector<uint8_t> bytes;

private:
    void findHalfWaves(double threshold);
    bool validFrameAt(unsigned index, uint8_t& byte) const;
    uint8_t frameByte(unsigned index) const;
    unsigned resynchronise(unsigned index) const;
};
