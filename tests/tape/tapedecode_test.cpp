// Whole recordings through the decoder: the encoder's signal under the conditions that a
// cassette, a sound card and a careless recording bring, in every sample format.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "scratch.h"
#include "tapereader.h"
#include "tapesignal.h"

namespace {

using tapesignal::Format;
using tapesignal::Tape;

enum class Outcome {
    Decodes,  // exactly the stream
    Wrong,    // anything but the stream
    Nothing,  // no stream at all
};

// The table below fills the fields by position, so their order matters; fields left out take the
// defaults given here.
struct Case {
    const char* name;
    Tape tape;
    Outcome outcome = Outcome::Decodes;
    TapeReader::Parameters settings = {};
    Format format = {};
    int signalChannel = -1;  // -1 mono; 0 or 1 in a stereo file whose other channel is silent
};

// GoogleTest finds this through the namespace of Case and shows the name in messages instead of
// the object's raw bytes.
void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.name;
}

template <class F>
Tape tape(F change)
{
    Tape t;
    change(t);
    return t;
}

TapeReader::Parameters highPass(double hz)
{
    TapeReader::Parameters p;
    p.highpassEnabled = true;
    p.highpassFrequency = hz;
    return p;
}

TapeReader::Parameters lowPass(double hz)
{
    TapeReader::Parameters p;
    p.lowpassEnabled = true;
    p.lowpassFrequency = hz;
    return p;
}

TapeReader::Parameters threshold(double percent)
{
    TapeReader::Parameters p;
    p.threshold = percent;
    return p;
}

const Tape kClean{};
// Twice the signal's amplitude of 0.5: peaks near 1.5 are clamped to full scale when the 16-bit
// samples are written. The signal's half-waves of 1/3000 and 1/1500 s are tones of 1500 and 750
// Hz, so a high-pass at 330 Hz lies between them and the 50 Hz hum.
const auto kHum = tape([](Tape& t) { t.humAmplitude = 1.0; });
// The band limits shape the signal only, as render() adds the noise after them. At -18 dB its RMS
// is about 0.063 for an amplitude of 0.5.
const auto kNarrowBandNoise = tape([](Tape& t) { t.bandLowHz = 1000, t.bandHighHz = 2000, t.noiseDb = -18; });
// The level falls to 30 % from 0.3 to 0.5 s, between the thresholds 50 and 20 that the two cases
// are named after. The stretch lies inside the stream: the bytes start at 0.084 s (0.02 s of lead,
// 16 leader frames of 4 ms), and 160 of them last at least 0.64 s.
const auto kDropout = tape([](Tape& t) { t.dropoutStart = 0.3, t.dropoutSeconds = 0.2, t.dropoutGain = 0.3; });

// The tapes above have to be defined before this table, which copies them during static
// initialization. A format is the tag and the bits per sample. The low-level 8-bit case leaves the
// signal only 3 steps either side of the middle, as 0.02 * 128 rounds to 3.
const std::vector<Case> kCases = {
    {"Rate22050", tape([](Tape& t) { t.rate = 22050; })},
    {"Rate44100", kClean},
    {"Rate48000", tape([](Tape& t) { t.rate = 48000; })},
    {"Rate96000", tape([](Tape& t) { t.rate = 96000; })},
    {"CassetteBand", tape([](Tape& t) { t.bandLowHz = 80, t.bandHighHz = 6000; })},
    {"CassetteBandBothFilters", tape([](Tape& t) { t.bandLowHz = 80, t.bandHighHz = 6000; }), Outcome::Decodes,
     [] {
         // Both filters at once: the high-pass keeps its default frequency.
         TapeReader::Parameters p = lowPass(5000);
         p.highpassEnabled = true;
         return p;
     }()},
    {"Noise14dB", tape([](Tape& t) { t.noiseDb = -14; })},
    {"DcOffset", tape([](Tape& t) { t.dc = 0.4, t.amplitude = 0.3; })},
    {"Gain001", tape([](Tape& t) { t.amplitude = 0.01; })},
    {"EightBitLowLevel", tape([](Tape& t) { t.amplitude = 0.02; }), Outcome::Decodes, {}, {1, 8}},
    {"Inverted", tape([](Tape& t) { t.inverted = true; })},
    {"Slower20", tape([](Tape& t) { t.speed = 0.8; })},
    {"Faster20", tape([](Tape& t) { t.speed = 1.2; })},
    {"Wow", tape([](Tape& t) { t.wowDepth = 0.08, t.wowHz = 1.5; })},
    {"LongHiss", tape([](Tape& t) { t.leadSeconds = 3, t.tailSeconds = 3, t.noiseDb = -30; })},
    {"StereoSignalInChannel0", kClean, Outcome::Decodes, {}, {}, 0},
    {"Pcm8", kClean, Outcome::Decodes, {}, {1, 8}},
    {"Pcm16", kClean, Outcome::Decodes, {}, {1, 16}},
    {"Pcm24", kClean, Outcome::Decodes, {}, {1, 24}},
    {"Float32", kClean, Outcome::Decodes, {}, {3, 32}},
    {"Float64", kClean, Outcome::Decodes, {}, {3, 64}},
    // Recordings the decoder cannot use: only channel 0 is read, and the extensible
    // format is not one it knows.
    {"StereoSignalInChannel1", kClean, Outcome::Nothing, {}, {}, 1},
    {"ExtensibleFormat", kClean, Outcome::Nothing, {}, {tapesignal::kExtensible, 16}},
    // Where the filters and the threshold make the difference.
    {"HumWithoutHighPass", kHum, Outcome::Wrong},
    {"HumWithHighPass", kHum, Outcome::Decodes, highPass(330)},
    {"NarrowBandNoiseWithoutLowPass", kNarrowBandNoise, Outcome::Wrong},
    {"NarrowBandNoiseWithLowPass", kNarrowBandNoise, Outcome::Decodes, lowPass(3000)},
    {"DropoutAtThreshold50", kDropout, Outcome::Wrong},
    {"DropoutAtThreshold20", kDropout, Outcome::Decodes, threshold(20)},
};

class TapeDecode : public ::testing::TestWithParam<Case> {
protected:
    // The parameters are shared by all readers, so one case's settings would reach the next test.
    // This runs after a failed ASSERT too.
    void TearDown() override { TapeReader::parameters = {}; }
    kestreltest::ScratchDir dir{"kestrel-tape"};
};

TEST_P(TapeDecode, Recording)
{
    const Case& c = GetParam();
    const std::string path = dir.file("tape.wav");
    const std::vector<uint8_t> stream = tapesignal::payload(160);
    std::vector<std::vector<double>> channels{tapesignal::render(tapesignal::streamBits(stream), c.tape)};
    // The silent channel has to be as long as the signal, because the sample writer takes the
    // frame count from channel 0 and indexes every channel with it.
    if (c.signalChannel >= 0) {
        channels.emplace_back(channels[0].size(), 0.0);
        if (c.signalChannel == 1) std::swap(channels[0], channels[1]);
    }
    tapesignal::writeFile(path, tapesignal::wav(channels, static_cast<uint32_t>(c.tape.rate), c.format));

    // Set before the reader is made, so that they hold for its construction as well as for the
    // decoding.
    TapeReader::parameters = c.settings;
    TapeReader reader(path.c_str());
    const int length = reader.readData();
    // A negative length would become a huge size_t and fail here too.
    ASSERT_EQ(static_cast<size_t>(length), reader.bytes.size());
    switch (c.outcome) {
    case Outcome::Decodes: EXPECT_EQ(reader.bytes, stream); break;
    // An empty result passes as well, since it differs from the stream.
    case Outcome::Wrong: EXPECT_NE(reader.bytes, stream); break;
    case Outcome::Nothing:
        EXPECT_EQ(length, 0);
        // Stricter than an empty result: not even a half-wave may be reported. This variable needs
        // the last case to stay last, or a later label would jump over its initialization.
        size_t halfWaves = 0;
        reader.forEachHalfWave([&halfWaves](const TapeReader::HalfWave&) { ++halfWaves; });
        EXPECT_EQ(halfWaves, 0u);
        break;
    }
}

// The case names become part of the test names, so they have to be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Tapes, TapeDecode, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Half an hour of recording (a sparse file of silence where the file system makes one) with a
// whole Poly/EX-800 stream at its end: decoded block by block, the stream comes out whole.
// The decoder's peak memory for long recordings is tape_bench's to measure.
TEST(TapeLongRecording, DecodesTheStreamAtItsEnd)
{
    kestreltest::ScratchDir dir{"kestrel-tape-long"};
    const std::string path = dir.file("long.wav");
    constexpr uint32_t kRate = 22050;
    // 39,690,000 frames, which are 79,380,000 bytes at two bytes each.
    constexpr uint32_t kFrames = 30 * 60 * kRate;
    const std::vector<uint8_t> stream = tapesignal::payload(1636);
    Tape t;
    t.rate = kRate;
    const std::vector<uint8_t> signal =
        tapesignal::sampleData({tapesignal::render(tapesignal::streamBits(stream), t)}, {});
    // The data chunk declares the full length but carries no samples here; they are put into the
    // file below. The header comes to 44 bytes.
    const std::vector<uint8_t> header =
        tapesignal::riff({tapesignal::chunk("fmt ", tapesignal::fmtData(1, 1, kRate, 16)),
                          tapesignal::chunk("data", {}, int64_t{kFrames} * 2)});
    const off_t dataEnd = static_cast<off_t>(header.size()) + off_t{kFrames} * 2;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, header.data(), header.size(), 0), static_cast<ssize_t>(header.size()));
    // Extending the file fills it with zeros, which are silence in 16-bit PCM, without writing
    // them.
    ASSERT_EQ(::ftruncate(fd, dataEnd), 0);
    // The signal ends exactly where the data chunk does. The header and the signal both have an
    // even size, so it also starts on a sample boundary.
    const off_t signalStart = dataEnd - static_cast<off_t>(signal.size());
    ASSERT_EQ(::pwrite(fd, signal.data(), signal.size(), signalStart), static_cast<ssize_t>(signal.size()));
    ASSERT_EQ(::close(fd), 0);

    // This test has no fixture to reset the shared parameters, so it sets the defaults itself.
    TapeReader::parameters = {};
    TapeReader reader(path.c_str());
    // Checked before readData(), so the count has to be there once the reader is constructed:
    // 39,689,999, one below the frames declared.
    EXPECT_EQ(reader.usedFrames, kFrames - 1);
    EXPECT_EQ(reader.readData(), 1636);
    EXPECT_EQ(reader.bytes, stream);
}

}  // namespace
