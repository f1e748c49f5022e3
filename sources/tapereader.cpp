#include "tapereader.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "filter.h"

TapeReader::Parameters TapeReader::parameters;

namespace {

constexpr uint8_t kFill = 0xFF;
// Consecutive 0xFF frames that make a leader, and 0xFF bytes that end the data.
constexpr int kLeaderFrames = 11;
constexpr int kTrailerBytes = 21;
constexpr size_t kFrameItems = 11;

double usableOr(double value, double initial)
{
    return TapeReader::isUsableSetting(value) ? value : initial;
}

// Alternating maxima and minima beyond the level, each closing one half-wave, measured from
// the peak before it (the first from the start of the recording).
class PeakDetector {
public:
    PeakDetector(double level, int32_t sampleRate) : level(level)
    {
        // Half-waves up to 0.5 ms are short.
        const double r = sampleRate * 0.5 / 1500;
        limit = ((r + r) + r) * 0.5;
    }

    template <class Found>
    void push(double cur, Found&& found)
    {
        const bool peak = seekingMaximum ? prev >= cur && (prev > level || cur > level)
                                         : cur >= prev && (prev < -level || cur < -level);
        if (peak) {
            const int64_t t = static_cast<int64_t>(index) - 1;
            const double d = static_cast<double>(t - lastTime);
            found(TapeReader::HalfWave{static_cast<uint32_t>(index), static_cast<uint8_t>(d > limit ? 0 : 1)});
            lastTime = t;
            seekingMaximum = !seekingMaximum;
        }
        prev = cur;
        ++index;
    }

private:
    double level;
    double limit;
    bool seekingMaximum = true;
    double prev = 0.0;
    int64_t lastTime = 0;
    uint64_t index = 0;
};

// The frame rules over any list of half-waves. has(i) tells whether item i exists, bit(i)
// reads one that does. Items are asked for in rising order, and none is read again that lies
// more than a frame's length behind the highest asked for.
template <class Items>
int decodeFrames(Items& items, std::vector<uint8_t>& bytes)
{
    bytes.clear();
    const auto frameByte = [&items](size_t a) {
        unsigned byte = 0;
        for (size_t k = 0; k < 8; ++k) byte |= static_cast<unsigned>(items.bit(a + 1 + k)) << k;
        return static_cast<uint8_t>(byte);
    };
    const auto validFrameAt = [&](size_t a, uint8_t& byte) {
        if (!items.has(a + kFrameItems - 1)) return false;
        byte = frameByte(a);
        return items.bit(a) == 0 && items.bit(a + 9) == 1 && items.bit(a + 10) == 1;
    };
    const auto resynchronise = [&items](size_t a) {
        ++a;
        while (items.has(a) && items.bit(a) == 1) ++a;
        return a;
    };
    uint8_t byte = 0;

    size_t a = 0;
    while (items.has(a) && !(validFrameAt(a, byte) && byte == kFill)) ++a;

    // Leader: eleven valid 0xFF frames in a row; broken frames on the way are skipped.
    int counter = 0;
    while (items.has(a)) {
        if (!validFrameAt(a, byte)) {
            a = resynchronise(a);
            continue;
        }
        a += kFrameItems;
        if (byte != kFill)
            counter = 0;
        else if (counter >= kLeaderFrames - 1)
            break;
        else
            ++counter;
    }

    // The rest of the leader, up to the first other byte.
    while (items.has(a)) {
        if (!validFrameAt(a, byte)) {
            a = resynchronise(a);
            continue;
        }
        a += kFrameItems;
        if (byte == kFill) continue;
        bytes.push_back(byte);
        break;
    }

    // Data on a fixed frame grid, up to the trailer.
    int run = 0;
    for (;;) {
        if (!items.has(a + kFrameItems - 1)) {
            bytes.clear();
            return 0;
        }
        byte = frameByte(a);
        bytes.push_back(byte);
        a += kFrameItems;
        if (byte != kFill)
            run = 0;
        else if (run >= kTrailerBytes - 1)
            break;
        else
            ++run;
        if (bytes.size() >= TapeReader::kLongestStream + kTrailerBytes) {
            bytes.clear();
            return 0;
        }
    }
    // The run of 0xFF bytes that ended the data is no part of it.
    bytes.erase(bytes.end() - (run + 1), bytes.end());
    return static_cast<int>(bytes.size());
}

struct ListedHalfWaves {
    const std::vector<TapeReader::HalfWave>& list;
    bool has(size_t index) const { return index < list.size(); }
    uint8_t bit(size_t index) const { return list[index].bit; }
};

}  // namespace

class TapeReader::Pass {
public:
    explicit Pass(TapeReader& reader)
        : reader(reader)
        , going(reader.usedFrames > 0 && reader.Rewind())
        , high(reader.settings.highpassEnabled)
        // A low-pass corner at or above half the rate would pass everything anyway.
        , low(reader.settings.lowpassEnabled && reader.sampleRate >= 2.0 * reader.settings.lowpassFrequency)
    {
        if (high) highPass.init(reader.sampleRate, reader.settings.highpassFrequency);
        if (low) lowPass.init(reader.sampleRate, reader.settings.lowpassFrequency);
    }

    // The next block of filtered samples in reader.block: their count, 0 at the end.
    size_t next()
    {
        if (!going || done >= reader.usedFrames) return 0;
        const auto wanted = static_cast<unsigned>(std::min<uint64_t>(reader.block.size(), reader.usedFrames - done));
        double* buffers[1] = {reader.block.data()};
        const unsigned got = reader.ReadDoublesNI(buffers, 0, wanted, 1);
        going = got == wanted;
        done += got;
        if (high || low) {
            for (unsigned i = 0; i < got; ++i) {
                double& s = reader.block[i];
                if (high) s = highPass.process(s);
                if (low) s = lowPass.process(s);
            }
        }
        return got;
    }
    uint64_t framesRead() const { return done; }

private:
    TapeReader& reader;
    bool going;
    const bool high;
    const bool low;
    HighPass highPass;
    LowPass lowPass;
    uint64_t done = 0;
};

class TapeReader::RecordingHalfWaves {
public:
    explicit RecordingHalfWaves(TapeReader& reader)
        : reader(reader)
        , pass(reader)
        , detector(reader.level, reader.sampleRate)
    {
    }

    bool has(size_t index)
    {
        highest = std::max(highest, index);
        while (index >= first + items.size())
            if (!findMore()) return false;
        return true;
    }
    uint8_t bit(size_t index) const { return items[index - first].bit; }

private:
    bool findMore()
    {
        // What lies more than a frame's length behind the highest item asked for is never
        // read again.
        const size_t keepFrom = highest >= kFrameItems ? highest - (kFrameItems - 1) : 0;
        if (keepFrom > first) {
            const size_t drop = std::min(keepFrom - first, items.size());
            items.erase(items.begin(), items.begin() + static_cast<std::ptrdiff_t>(drop));
            first += drop;
        }
        const size_t count = pass.next();
        const double mean = reader.mean;
        for (size_t i = 0; i < count; ++i)
            detector.push(reader.block[i] - mean, [this](const HalfWave& h) { items.push_back(h); });
        return count > 0;
    }

    TapeReader& reader;
    Pass pass;
    PeakDetector detector;
    std::vector<HalfWave> items;
    size_t first = 0;  // the index of items[0]
    size_t highest = 0;
};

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

TapeReader::TapeReader(const char* path, unsigned blockFrames)
    : settings(usableSettings(parameters))
    , block(std::max(blockFrames, 1u))
{
    if (!Open(path) || frameCount == 0 || (channelCount != 1 && channelCount != 2)) return;
    // The last frame of a recording is never used; a file cut short gives what it holds.
    usedFrames = frameCount - 1;

    double sum = 0.0;
    Pass sums(*this);
    while (const size_t count = sums.next())
        for (size_t i = 0; i < count; ++i) sum += block[i];
    const auto n = static_cast<uint32_t>(sums.framesRead());
    usedFrames = n;
    if (n == 0) return;
    mean = sum / n;

    double absSum = 0.0;
    Pass levels(*this);
    while (const size_t count = levels.next())
        for (size_t i = 0; i < count; ++i) absSum += std::fabs(block[i] - mean);
    if (levels.framesRead() != n) {
        usedFrames = 0;  // the file changed under the reader
        return;
    }
    const double meanAbs = absSum / n;
    level = settings.threshold * 0.01 * meanAbs;
}

int TapeReader::readData()
{
    RecordingHalfWaves items(*this);
    return decodeFrames(items, bytes);
}

bool TapeReader::forEachBlock(const std::function<void(const double* samples, size_t count)>& f)
{
    if (usedFrames == 0) return false;
    Pass pass(*this);
    while (const size_t count = pass.next()) {
        for (size_t i = 0; i < count; ++i) block[i] -= mean;
        f(block.data(), count);
    }
    return true;
}

bool TapeReader::forEachHalfWave(const std::function<void(const HalfWave&)>& f)
{
    PeakDetector detector(level, sampleRate);
    return forEachBlock([&](const double* samples, size_t count) {
        for (size_t i = 0; i < count; ++i) detector.push(samples[i], f);
    });
}

int TapeReader::decode(const std::vector<HalfWave>& halfWaves, std::vector<uint8_t>& bytes)
{
    ListedHalfWaves items{halfWaves};
    return decodeFrames(items, bytes);
}

uint8_t TapeReader::get(unsigned& position) const
{
    if (position < bytes.size()) return bytes[position++];
    // The largest value is never below the size, so later calls keep returning 0.
    position = UINT32_MAX;
    return 0;
}

TapeReader::MessageInfo TapeReader::readMessage(const std::vector<HalfWave>& halfWaves, unsigned index,
                                                unsigned char& byte)
{
    byte = 0;
    MessageInfo info;
    if (static_cast<size_t>(index) + 10 >= halfWaves.size()) return info;
    unsigned bits = 0;
    for (size_t k = 0; k < 8; ++k) bits |= static_cast<unsigned>(halfWaves[index + 1 + k].bit) << k;
    byte = static_cast<unsigned char>(bits);
    info.sampleIndex = halfWaves[index].sampleIndex;
    info.startBitOk = halfWaves[index].bit == 0;
    info.stopBit1Ok = halfWaves[index + 9].bit == 1;
    info.stopBit2Ok = halfWaves[index + 10].bit == 1;
    return info;
}

unsigned TapeReader::findNextStartBit(const std::vector<HalfWave>& halfWaves, unsigned index)
{
    const size_t count = halfWaves.size();
    for (size_t i = static_cast<size_t>(index) + 1; i < count; ++i)
        if (halfWaves[i].bit != 1) return static_cast<unsigned>(i);
    return static_cast<unsigned>(count);
}
