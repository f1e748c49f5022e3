#pragma once
// Test fixtures for the tape decoder: an encoder that draws the hardware's cassette signal
// for a byte stream (with the faults of a real tape on request) and a writer of WAV files
// in every sample format and of hand-made RIFF chunk lists.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace tapesignal {

// ---- Bits -------------------------------------------------------------------------------

// One frame: a start 0, the eight data bits from the least significant, two stop 1s.
inline void appendFrame(std::vector<uint8_t>& bits, uint8_t byte)
{
    bits.push_back(0);
    for (int k = 0; k < 8; ++k) bits.push_back((byte >> k) & 1);
    bits.push_back(1);
    bits.push_back(1);
}

// The half-wave bits of a whole recording: leader, stream, trailer.
inline std::vector<uint8_t> streamBits(const std::vector<uint8_t>& stream, int leaderFrames = 16,
                                       int trailerFrames = 24)
{
    std::vector<uint8_t> bits;
    for (int i = 0; i < leaderFrames; ++i) appendFrame(bits, 0xFF);
    for (const uint8_t b : stream) appendFrame(bits, b);
    for (int i = 0; i < trailerFrames; ++i) appendFrame(bits, 0xFF);
    return bits;
}

// Bytes of every value, in a shuffled order, never 0xFF at either end (the leader and the
// trailer would take it).
inline std::vector<uint8_t> payload(size_t size, uint32_t seed = 7)
{
    std::mt19937 random(seed);
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(random());
    if (!bytes.empty()) {
        if (bytes.front() == 0xFF) bytes.front() = 0x5A;
        if (bytes.back() == 0xFF) bytes.back() = 0xA5;
    }
    return bytes;
}

// ---- Signal -----------------------------------------------------------------------------

struct Tape {
    double rate = 44100;
    double shortSeconds = 1.0 / 3000;
    double longSeconds = 1.0 / 1500;
    double amplitude = 0.5;
    double speed = 1.0;     // above 1 plays faster
    double wowDepth = 0.0;  // relative change of speed
    double wowHz = 0.0;
    double leadSeconds = 0.02;  // before the first and after the last half-wave
    double tailSeconds = 0.02;
    double dc = 0.0;
    bool inverted = false;
    double noiseDb = -200;      // RMS relative to the signal's amplitude, over the whole recording
    double humAmplitude = 0.0;  // of a 50 Hz sine
    double bandLowHz = 0.0;     // lowest frequency of the tape path, 0 for no limit
    double bandHighHz = 0.0;    // highest frequency of the tape path, 0 for no limit
    // A stretch of the signal at a fraction of its level (noise and hum keep theirs).
    double dropoutStart = 0.0, dropoutSeconds = 0.0, dropoutGain = 1.0;
    uint32_t seed = 1;
};

// Each half-wave is a flat step with its extreme at its start: the decoder measures from
// peak to peak. One closing half-wave after the last bit lets the last bit be measured.
inline std::vector<double> render(const std::vector<uint8_t>& bits, const Tape& tape)
{
    std::vector<double> edges;  // seconds
    double t = tape.leadSeconds;
    constexpr double pi = 3.141592653589793;
    for (const uint8_t bit : bits) {
        edges.push_back(t);
        const double speed = tape.speed * (1.0 + tape.wowDepth * std::sin(2 * pi * tape.wowHz * t));
        t += (bit ? tape.shortSeconds : tape.longSeconds) / speed;
    }
    edges.push_back(t);
    t += tape.longSeconds / tape.speed;
    edges.push_back(t);  // end of the closing half-wave
    const double total = t + tape.tailSeconds;

    const size_t n = static_cast<size_t>(std::ceil(total * tape.rate));
    std::vector<double> signal(n, 0.0);
    double level = tape.inverted ? -tape.amplitude : tape.amplitude;
    for (size_t k = 0; k + 1 < edges.size(); ++k) {
        const size_t from = static_cast<size_t>(std::llround(edges[k] * tape.rate));
        const size_t to = std::min(n, static_cast<size_t>(std::llround(edges[k + 1] * tape.rate)));
        for (size_t i = from; i < to; ++i) signal[i] = level;
        level = -level;
    }

    if (tape.dropoutSeconds > 0) {
        const size_t from = static_cast<size_t>(tape.dropoutStart * tape.rate);
        const size_t to = std::min(n, from + static_cast<size_t>(tape.dropoutSeconds * tape.rate));
        for (size_t i = from; i < to; ++i) signal[i] *= tape.dropoutGain;
    }

    // The tape path rolls off gently: one pole at each end of the band.
    const auto pole = [&tape, pi](double hz) { return hz > 0 ? 1.0 - std::exp(-2 * pi * hz / tape.rate) : 0.0; };
    const double lowPole = pole(tape.bandLowHz), highPole = pole(tape.bandHighHz);
    double below = 0.0, smooth = 0.0;
    std::mt19937 random(tape.seed);
    std::normal_distribution<double> gauss(0.0, tape.amplitude * std::pow(10.0, tape.noiseDb / 20.0));
    for (size_t i = 0; i < n; ++i) {
        double x = signal[i];
        if (lowPole > 0) {
            below += lowPole * (x - below);
            x -= below;
        }
        if (highPole > 0) x = smooth += highPole * (x - smooth);
        x += gauss(random);
        x += tape.humAmplitude * std::sin(2 * pi * 50.0 * static_cast<double>(i) / tape.rate);
        signal[i] = x + tape.dc;
    }
    return signal;
}

// ---- WAV files --------------------------------------------------------------------------

constexpr uint16_t kExtensible = 0xFFFE;

struct Format {
    uint16_t tag = 1;  // 1 integer PCM, 3 floating point, kExtensible with a PCM sub-format
    uint16_t bits = 16;
};

inline void put16(std::vector<uint8_t>& out, uint32_t v)
{
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

inline void put32(std::vector<uint8_t>& out, uint32_t v)
{
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

// A chunk with its pad byte; `declared` replaces the size field when not negative.
inline std::vector<uint8_t> chunk(const char* id, const std::vector<uint8_t>& data, int64_t declared = -1)
{
    std::vector<uint8_t> out(id, id + 4);
    put32(out, declared >= 0 ? static_cast<uint32_t>(declared) : static_cast<uint32_t>(data.size()));
    out.insert(out.end(), data.begin(), data.end());
    if (data.size() & 1) out.push_back(0);
    return out;
}

inline std::vector<uint8_t> fmtData(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits, size_t extra = 0)
{
    std::vector<uint8_t> out;
    put16(out, tag);
    put16(out, channels);
    put32(out, rate);
    put32(out, rate * channels * bits / 8);
    put16(out, static_cast<uint32_t>(channels * bits / 8));
    put16(out, bits);
    if (tag == kExtensible) {
        // Extension: its size, valid bits, channel mask and the integer PCM sub-format.
        put16(out, 22);
        put16(out, bits);
        put32(out, channels == 1 ? 0x4 : 0x3);
        const uint8_t pcmGuid[16] = {1, 0, 0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71};
        out.insert(out.end(), pcmGuid, pcmGuid + 16);
    }
    out.resize(out.size() + extra, 0);
    return out;
}

inline std::vector<uint8_t> riff(const std::vector<std::vector<uint8_t>>& chunks, const char* form = "WAVE",
                                 const char* magic = "RIFF")
{
    std::vector<uint8_t> body(form, form + 4);
    for (const auto& c : chunks) body.insert(body.end(), c.begin(), c.end());
    std::vector<uint8_t> out(magic, magic + 4);
    put32(out, static_cast<uint32_t>(body.size()));
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

inline void putSample(std::vector<uint8_t>& out, double x, Format format)
{
    const auto integer = [x](double scale, double low, double high) {
        return static_cast<int32_t>(std::clamp(std::round(x * scale), low, high));
    };
    if (format.tag == 3 && format.bits == 32) {
        const float f = static_cast<float>(x);
        uint32_t v;
        std::memcpy(&v, &f, 4);
        put32(out, v);
    } else if (format.tag == 3) {
        uint64_t v;
        std::memcpy(&v, &x, 8);
        put32(out, static_cast<uint32_t>(v));
        put32(out, static_cast<uint32_t>(v >> 32));
    } else if (format.bits == 8) {
        out.push_back(static_cast<uint8_t>(integer(128, -128, 127) + 128));
    } else if (format.bits == 16) {
        put16(out, static_cast<uint32_t>(integer(32768, -32768, 32767)));
    } else {
        const uint32_t v = static_cast<uint32_t>(integer(8388608, -8388608, 8388607));
        out.push_back(static_cast<uint8_t>(v));
        out.push_back(static_cast<uint8_t>(v >> 8));
        out.push_back(static_cast<uint8_t>(v >> 16));
    }
}

// Interleaved sample data of equally long channels.
inline std::vector<uint8_t> sampleData(const std::vector<std::vector<double>>& channels, Format format)
{
    std::vector<uint8_t> out;
    const size_t frames = channels.empty() ? 0 : channels[0].size();
    out.reserve(frames * channels.size() * format.bits / 8);
    for (size_t i = 0; i < frames; ++i)
        for (const auto& c : channels) putSample(out, c[i], format);
    return out;
}

inline std::vector<uint8_t> wav(const std::vector<std::vector<double>>& channels, uint32_t rate, Format format = {})
{
    const auto channelCount = static_cast<uint16_t>(channels.size());
    return riff({chunk("fmt ", fmtData(format.tag, channelCount, rate, format.bits)),
                 chunk("data", sampleData(channels, format))});
}

inline void writeFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A mono recording of the stream at the tape's rate.
inline void writeTape(const std::string& path, const std::vector<uint8_t>& stream, const Tape& tape = {},
                      Format format = {})
{
    writeFile(path, wav({render(streamBits(stream), tape)}, static_cast<uint32_t>(tape.rate), format));
}

}  // namespace tapesignal
