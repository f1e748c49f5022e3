/*
 * Turns a tape recording into bytes in two stages. The constructor loads the samples, filters and
 * centres them and cuts them into half-waves, each stored as one bit; readData() then finds the
 * leader in those bits and collects the bytes up to the trailer. A recording that fails to load
 * leaves no half-waves, which readData() reports as 0. get() reads from what readData() stored, so
 * it has to come after it, whereas readMessage() and findNextStartBit() need only the half-waves.
 */
#include "tapereader.h"

#include <cmath>
#include <cstdint>
#include <new>

#include "filter.h"

TapeReader::Parameters TapeReader::parameters;

namespace {

constexpr uint8_t kFill = 0xFF;
// Consecutive 0xFF frames that make a leader, and 0xFF bytes that end the data.
constexpr int kLeaderFrames = 11;
constexpr int kTrailerBytes = 21;

double usableOr(double value, double initial)
{
    return TapeReader::isUsableSetting(value) ? value : initial;
}

}  // namespace

bool TapeReader::isUsableSetting(double value)
{
    return std::isfinite(value) && value > 0.0;
}

TapeReader::Parameters TapeReader::usableSettings(const Parameters& settings)
{
    // A default-constructed set supplies the initial values, so they are written down only in the
    // struct.
    const Parameters initial;
    Parameters usable = settings;
    usable.highpassFrequency = usableOr(settings.highpassFrequency, initial.highpassFrequency);
    usable.lowpassFrequency = usableOr(settings.lowpassFrequency, initial.lowpassFrequency);
    usable.threshold = usableOr(settings.threshold, initial.threshold);
    return usable;
}

TapeReader::TapeReader(const char* path) : settings(usableSettings(parameters))
{
    if (!Open(path) || frameCount == 0 || (channelCount != 1 && channelCount != 2)) return;
    // The last frame of a recording is never used.
    unsigned n = frameCount - 1;
    // A single frame leaves nothing once the last one is dropped.
    if (n == 0) return;

    try {
        samples.resize(n);
        if (channelCount == 2) secondChannel.resize(n);
        double* buffers[2] = {samples.data(), secondChannel.data()};
        // Fewer frames may arrive than were asked for, so both channels are cut to the count
        // returned and the averages below divide by that count.
        n = ReadDoublesNI(buffers, 0, n, channelCount);
        samples.resize(n);
        if (channelCount == 2) secondChannel.resize(n);
        if (n == 0) return;

        const double rate = sampleRate;
        HighPass highPass;
        LowPass lowPass;
        const bool high = settings.highpassEnabled;
        // A low-pass corner at or above half the rate would pass everything anyway.
        const bool low = settings.lowpassEnabled && rate >= 2.0 * settings.lowpassFrequency;
        if (high) highPass.init(rate, settings.highpassFrequency);
        if (low) lowPass.init(rate, settings.lowpassFrequency);
        if (high || low) {
            // Only channel 0 is filtered and decoded; the second channel keeps its samples as
            // read.
            for (double& s : samples) {
                if (high) s = highPass.process(s);
                if (low) s = lowPass.process(s);
            }
        }

        // Centring on zero lets one level serve for peaks of both signs. The mean absolute level
        // is taken afterwards, so a constant offset does not raise the threshold: at the initial
        // 50 per cent, a peak must exceed half of that level.
        double sum = 0.0;
        for (const double s : samples) sum += s;
        const double mean = sum / n;
        double absSum = 0.0;
        for (double& s : samples) {
            s -= mean;
            absSum += std::fabs(s);
        }
        const double meanAbs = absSum / n;
        findHalfWaves(settings.threshold * 0.01 * meanAbs);
    } catch (const std::bad_alloc&) {
        // A recording too large for memory decodes to nothing.
        samples.clear();
        secondChannel.clear();
        halfWaves.clear();
    }
}

void TapeReader::findHalfWaves(double level)
{
    // Half-waves up to 0.5 ms are short.
    const double r = sampleRate * 0.5 / 1500;
    // At 44100 Hz r is 14.7 and the limit 22.05, so peaks 22 samples apart give a 1 and peaks 23
    // apart give a 0.
    const double limit = ((r + r) + r) * 0.5;

    bool seekingMaximum = true;
    double prev = 0.0;
    int64_t lastTime = 0;
    const size_t n = samples.size();
    for (size_t i = 0; i < n; ++i) {
        const double cur = samples[i];
        // A peak is found once the signal stops rising (or falling) beyond the level; an equal
        // sample counts as a stop. Maxima and minima must alternate, so further ripples on the
        // same side add no half-wave.
        const bool found = seekingMaximum ? prev >= cur && (prev > level || cur > level)
                                          : cur >= prev && (prev < -level || cur < -level);
        if (found) {
            // The turn shows one sample late, so the peak is the sample before i. The first
            // half-wave is measured from sample 0.
            const int64_t t = static_cast<int64_t>(i) - 1;
            const double d = static_cast<double>(t - lastTime);
            halfWaves.push_back({static_cast<uint32_t>(i), static_cast<uint8_t>(d > limit ? 0 : 1)});
            lastTime = t;
            seekingMaximum = !seekingMaximum;
        }
        prev = cur;
    }
}

uint8_t TapeReader::frameByte(unsigned index) const
{
    // The eight bits follow the start bit, lowest first: 1,0,0,0,0,0,1,0 gives 0x41. The caller
    // makes sure that they exist.
    unsigned byte = 0;
    for (int k = 0; k < 8; ++k) byte |= static_cast<unsigned>(halfWaves[index + 1 + k].bit) << k;
    return static_cast<uint8_t>(byte);
}

bool TapeReader::validFrameAt(unsigned index, uint8_t& byte) const
{
    const size_t count = halfWaves.size();
    // All eleven half-waves must exist. The index is widened before the addition so that it cannot
    // wrap. On this return the byte is left as it was, but a frame with bad framing still sets it.
    if (static_cast<size_t>(index) + 10 >= count) return false;
    byte = frameByte(index);
    return halfWaves[index].bit == 0 && halfWaves[index + 9].bit == 1 && halfWaves[index + 10].bit == 1;
}

unsigned TapeReader::resynchronise(unsigned index) const
{
    const size_t count = halfWaves.size();
    // Starting one further on guarantees progress even when the broken frame itself began with a
    // 0. The next 0 is taken as a possible start bit; if there is none, the result is the count,
    // which ends the caller's loop.
    size_t a = static_cast<size_t>(index) + 1;
    while (a < count && halfWaves[a].bit == 1) ++a;
    return static_cast<unsigned>(a);
}

int TapeReader::readData()
{
    bytes.clear();
    const size_t count = halfWaves.size();
    const unsigned step = static_cast<unsigned>(frameLength);
    uint8_t byte = 0;

    // The frame alignment is still unknown, so the first 0xFF frame is sought one half-wave at a
    // time.
    unsigned a = 0;
    while (a < count && !(validFrameAt(a, byte) && byte == kFill)) ++a;

    // Leader: eleven valid 0xFF frames in a row; broken frames on the way are skipped.
    int counter = 0;
    while (a < count) {
        if (!validFrameAt(a, byte)) {
            a = resynchronise(a);
            continue;
        }
        // A valid frame moves on by all eleven half-waves. Another byte restarts the leader count,
        // but a broken frame leaves it as it is.
        a += step;
        if (byte != kFill)
            counter = 0;
        else if (counter >= kLeaderFrames - 1)
            break;
        else
            ++counter;
    }

    // The rest of the leader, up to the first other byte.
    while (a < count) {
        if (!validFrameAt(a, byte)) {
            a = resynchronise(a);
            continue;
        }
        a += step;
        if (byte == kFill) continue;
        // This byte already belongs to the data and fixes the grid for the rest.
        bytes.push_back(byte);
        break;
    }

    // Data on a fixed frame grid, up to the trailer.
    int run = 0;
    for (;;) {
        // Running out before the trailer discards everything collected. A search that found no
        // leader also ends here. Testing a against count first keeps the unsigned subtraction from
        // wrapping.
        if (a >= count || count - a < step) {
            bytes.clear();
            return 0;
        }
        // Start and stop bits are not checked from here on, so a damaged one neither shifts the
        // grid nor loses the byte.
        byte = frameByte(a);
        bytes.push_back(byte);
        a += step;
        if (byte != kFill)
            run = 0;
        else if (run >= kTrailerBytes - 1)
            break;
        else
            ++run;
    }
    // The run of 0xFF bytes that ended the data is no part of it.
    bytes.erase(bytes.end() - (run + 1), bytes.end());
    // The loop ends with run at 20, so 21 bytes were removed. Data that itself ends in 0xFF loses
    // those bytes, as they count towards the same run.
    return static_cast<int>(bytes.size());
}

uint8_t TapeReader::get(unsigned& position) const
{
    if (position < bytes.size()) return bytes[position++];
    // The largest value is never below the size, so later calls keep returning 0.
    position = UINT32_MAX;
    return 0;
}

TapeReader::MessageInfo TapeReader::readMessage(unsigned index, unsigned char& byte) const
{
    byte = 0;
    MessageInfo info;
    // Too close to the end for a full frame: the byte stays 0 and all three checks stay false.
    if (static_cast<size_t>(index) + 10 >= halfWaves.size()) return info;
    byte = frameByte(index);
    info.sampleIndex = halfWaves[index].sampleIndex;
    info.startBitOk = halfWaves[index].bit == 0;
    info.stopBit1Ok = halfWaves[index + 9].bit == 1;
    info.stopBit2Ok = halfWaves[index + 10].bit == 1;
    return info;
}

unsigned TapeReader::findNextStartBit(unsigned index) const
{
    const size_t count = halfWaves.size();
    for (size_t i = static_cast<size_t>(index) + 1; i < count; ++i)
        if (halfWaves[i].bit != 1) return static_cast<unsigned>(i);
    return static_cast<unsigned>(count);
}
