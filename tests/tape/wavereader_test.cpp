// The WAV reader: which chunk lists open, what the counts become, and the conversion of
// every sample format.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "scratch.h"
#include "tapesignal.h"
#include "wavereader.h"

namespace {

using Bytes = std::vector<uint8_t>;
using tapesignal::chunk;
using tapesignal::fmtData;
using tapesignal::riff;

// Taking ints lets a list mix character literals with values such as 0xFF without a cast at each
// one; every value is reduced to its low eight bits.
Bytes bytes(std::initializer_list<int> values)
{
    Bytes out;
    for (const int v : values) out.push_back(static_cast<uint8_t>(v));
    return out;
}

Bytes concat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// These two constants stand above kOpenCases because its initializer copies them, and
// namespace-scope objects in one source file are initialized in order of definition.
const Bytes kMono16 = chunk("fmt ", fmtData(1, 1, 44100, 16));
// Eight bytes make four frames of mono 16-bit, and also four of the stereo 8-bit format that
// UnusableThenUsable ends on.
const Bytes kFourFrames = chunk("data", Bytes(8, 0));

// The expected fields are checked for refused files too. Their zero defaults suit a file that
// yields no usable format, while a refusal after a good format chunk, as in DataBeforeFormat,
// lists the values left behind.
struct OpenCase {
    const char* name;
    Bytes file;
    bool opens;
    uint32_t frames = 0;
    int bits = 0, channels = 0, rate = 0;
};

// googletest finds this by argument-dependent lookup, so it must stay in the namespace of
// OpenCase. Failures then show the case name instead of a dump of the file's bytes.
void PrintTo(const OpenCase& c, std::ostream* os)
{
    *os << c.name;
}

// The frame count is the bytes present divided by channels times bytes per sample, rounded down.
// CutShort holds 6 + 1 bytes of mono 16-bit, so 7 / 2 gives 3 although 4000 were declared;
// LessThanOneFrame has 5 bytes for a 6-byte frame, so it opens with 0. A data chunk counts only
// with a usable format before it, and an unusable format cancels an earlier good one, hence the
// zeros of UsableThenUnusable.
const std::vector<OpenCase> kOpenCases = {
    {"Mono16", riff({kMono16, kFourFrames}), true, 4, 16, 1, 44100},
    {"Empty", {}, false},
    {"HeaderOnly", Bytes{'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'A', 'V', 'E'}, false},
    {"BigEndianRifx", riff({kMono16, kFourFrames}, "WAVE", "RIFX"), false},
    {"Rf64", riff({kMono16, kFourFrames}, "WAVE", "RF64"), false},
    {"NotWave", riff({kMono16, kFourFrames}, "AVI "), false},
    // Unusable formats: their data is skipped, and only a later usable pair opens.
    {"Pcm32", riff({chunk("fmt ", fmtData(1, 1, 8000, 32)), kFourFrames}), false},
    {"Float16", riff({chunk("fmt ", fmtData(3, 1, 8000, 16)), kFourFrames}), false},
    {"Extensible", riff({chunk("fmt ", fmtData(tapesignal::kExtensible, 1, 8000, 16)), kFourFrames}), false},
    {"ZeroChannels", riff({chunk("fmt ", fmtData(1, 0, 8000, 16)), kFourFrames}), false},
    {"UnusableThenUsable",
     riff({chunk("fmt ", fmtData(1, 1, 8000, 32)), kFourFrames, chunk("fmt ", fmtData(1, 2, 22050, 8)), kFourFrames}),
     true, 4, 8, 2, 22050},
    {"UsableThenUnusable", riff({kMono16, chunk("fmt ", fmtData(1, 1, 8000, 12)), kFourFrames}), false, 0, 0, 0, 0},
    {"DataBeforeFormat", riff({kFourFrames, kMono16}), false, 0, 16, 1, 44100},
    {"DataBeforeFormatThenData", riff({kFourFrames, kMono16, chunk("data", Bytes(6, 0))}), true, 3, 16, 1, 44100},
    {"EmptyDataSkipped", riff({kMono16, chunk("data", {}), kFourFrames}), true, 4, 16, 1, 44100},
    {"ShortFormatSkipped", riff({chunk("fmt ", Bytes(14, 1)), kMono16, kFourFrames}), true, 4, 16, 1, 44100},
    {"OddChunkPadded", riff({chunk("LIST", Bytes(25, 'x')), kMono16, kFourFrames}), true, 4, 16, 1, 44100},
    {"Format18", riff({chunk("fmt ", fmtData(1, 1, 8000, 16, 2)), kFourFrames}), true, 4, 16, 1, 8000},
    {"Format40", riff({chunk("fmt ", fmtData(3, 1, 8000, 64, 24)), chunk("data", Bytes(16, 0))}), true, 2, 64, 1, 8000},
    {"TrailingBytesAreNoFrame", riff({chunk("fmt ", fmtData(1, 2, 8000, 16)), chunk("data", Bytes(10, 0))}), true, 2,
     16, 2, 8000},
    {"LessThanOneFrame", riff({chunk("fmt ", fmtData(1, 2, 8000, 24)), chunk("data", Bytes(5, 0))}), true, 0, 24, 2,
     8000},
    // Declared sizes beyond the file: the frames present, never the size's.
    {"StreamingPlaceholder", riff({kMono16, chunk("data", Bytes(20, 0), 0xFFFFFFFF)}), true, 10, 16, 1, 44100},
    {"CutShort", concat({riff({kMono16}), chunk("data", Bytes(6, 0), 4000), Bytes(1, 0)}), true, 3, 16, 1, 44100},
    {"HugeChunkBeforeData", riff({chunk("junk", Bytes(4, 0), 0xFFFFFFFF), kMono16, kFourFrames}), false},
    {"FormatChunkCutShort", concat({riff({}), bytes({'f', 'm', 't', ' ', 16, 0, 0, 0, 1, 0, 1})}), false},
};

class WaveOpen : public ::testing::TestWithParam<OpenCase> {
protected:
    kestreltest::ScratchDir dir{"kestrel-wave"};
};

TEST_P(WaveOpen, Walk)
{
    const OpenCase& c = GetParam();
    const std::string path = dir.file("in.wav");
    tapesignal::writeFile(path, c.file);
    WaveReader reader;
    EXPECT_EQ(reader.Open(path.c_str()), c.opens);
    // The handle must agree with the result: a refused file leaves none behind.
    EXPECT_EQ(reader.file != nullptr, c.opens);
    EXPECT_EQ(reader.frameCount, c.frames);
    EXPECT_EQ(reader.bitsPerSample, c.bits);
    EXPECT_EQ(reader.channelCount, c.channels);
    EXPECT_EQ(reader.sampleRate, c.rate);
}

// The case names become part of the test names, so each must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Files, WaveOpen, ::testing::ValuesIn(kOpenCases),
                         [](const auto& info) { return std::string(info.param.name); });

class WaveRead : public ::testing::Test {
protected:
    // Opens a file of one format chunk and the sample bytes.
    WaveReader& open(uint16_t tag, uint16_t channels, uint16_t bits, const Bytes& samples)
    {
        // One path serves every call, so a second open in the same test overwrites the file and
        // reopens it through the same reader.
        tapesignal::writeFile(path, riff({chunk("fmt ", fmtData(tag, channels, 8000, bits)), chunk("data", samples)}));
        // This has to be EXPECT, since the fatal ASSERT forms return void and cannot be used in a
        // function that returns a reference.
        EXPECT_TRUE(reader.Open(path.c_str()));
        return reader;
    }

    // The order of these members matters: path is initialized from dir, and the reader, declared
    // last, is destroyed before the directory object.
    kestreltest::ScratchDir dir{"kestrel-wave"};
    const std::string path = dir.file("in.wav");
    WaveReader reader;
};

TEST_F(WaveRead, ConvertsEveryFormat)
{
    struct Conversion {
        uint16_t tag, bits;
        Bytes samples;
        std::vector<double> values;
    };
    const float f = -0.25f;
    const double d = 0.1;
    Bytes floatBytes(4), doubleBytes(8);
    std::memcpy(floatBytes.data(), &f, 4);
    std::memcpy(doubleBytes.data(), &d, 8);
    // Integers are divided by half their range. 8-bit samples are unsigned around 128, so 255
    // becomes 127 / 128 = 0.9921875; 16-bit 0x7FFF becomes 32767 / 32768; 24-bit 0x000001 becomes
    // 1 / 8388608. Floating-point samples pass through unscaled, which allows exact comparison
    // even for 0.1.
    const std::vector<Conversion> conversions = {
        {1, 8, bytes({0, 128, 255}), {-1.0, 0.0, 0.9921875}},
        {1, 16, bytes({0xFF, 0x7F, 0x00, 0x80, 0xFF, 0xFF}), {0.999969482421875, -1.0, -3.0517578125e-05}},
        {1,
         24,
         bytes({0, 0, 0x80, 0xFF, 0xFF, 0x7F, 1, 0, 0}),
         {-1.0, 0.99999988079071044921875, 1.1920928955078125e-07}},
        {3, 32, floatBytes, {-0.25}},
        {3, 64, doubleBytes, {0.1}},
    };
    for (const Conversion& c : conversions) {
        SCOPED_TRACE(c.bits);
        WaveReader& r = open(c.tag, 1, c.bits, c.samples);
        // No conversion here yields 99.0, so an element the reader failed to write would show in
        // the comparison.
        std::vector<double> out(c.values.size(), 99.0);
        double* buffers[1] = {out.data()};
        // Far more frames are requested than exist, and the result is the number in the file. With
        // 0 as the last argument the one buffer of this mono file is still filled.
        EXPECT_EQ(r.ReadDoublesNI(buffers, 0, 100, 0), c.values.size());
        EXPECT_EQ(out, c.values);
    }
}

TEST_F(WaveRead, OutputChannelsRepeatOrDropTheFilesChannels)
{
    // Stereo 16-bit frames (L, R): (0x4000, 0xC000), (0x2000, 0xE000).
    const Bytes stereo = bytes({0x00, 0x40, 0x00, 0xC0, 0x00, 0x20, 0x00, 0xE0});
    {
        WaveReader& r = open(1, 2, 16, stereo);
        std::vector<double> left(3, 9.0);
        double* buffers[1] = {left.data()};
        // The second argument is the first index written in each buffer, so left[0] keeps its 9.0.
        // The samples are 0x4000 / 32768 = 0.5 and 0x2000 / 32768 = 0.25; with a single output the
        // right channel is dropped.
        EXPECT_EQ(r.ReadDoublesNI(buffers, 1, 2, 1), 2u);
        EXPECT_EQ(left, (std::vector<double>{9.0, 0.5, 0.25}));
    }
    {
        // Three outputs of a stereo file: the third repeats the first.
        WaveReader& r = open(1, 2, 16, stereo);
        std::vector<double> a(2), b(2), c(2);
        double* buffers[3] = {a.data(), b.data(), c.data()};
        EXPECT_EQ(r.ReadDoublesNI(buffers, 0, 2, 3), 2u);
        EXPECT_EQ(b, (std::vector<double>{-0.5, -0.25}));
        EXPECT_EQ(c, a);
    }
    {
        // Two outputs of a mono file, and fewer frames asked for than it holds.
        WaveReader& r = open(1, 1, 16, bytes({0x00, 0x40, 0x00, 0x20, 0x00, 0x10}));
        // The second buffer starts at 9.0 so that its equality with the first can only come from
        // the reader writing it.
        std::vector<double> a(2), b(2, 9.0);
        double* buffers[2] = {a.data(), b.data()};
        EXPECT_EQ(r.ReadDoublesNI(buffers, 0, 2, 2), 2u);
        EXPECT_EQ(a, (std::vector<double>{0.5, 0.25}));
        EXPECT_EQ(b, a);
    }
}

TEST_F(WaveRead, FileShortenedAfterOpeningGivesTheFramesLeft)
{
    // Longer than the stream's buffer, so that the cut is seen.
    Bytes samples;
    for (int i = 0; i < 8000; ++i) samples.insert(samples.end(), {0x00, 0x40});
    WaveReader& r = open(1, 1, 16, samples);
    // The cut comes after Open, when the reader has already counted 8000 frames. Removing 8000 of
    // the 16000 sample bytes leaves 4000 frames of two bytes.
    std::filesystem::resize_file(path, std::filesystem::file_size(path) - 8000);
    std::vector<double> a(8000, 9.0), b(8000, 9.0);
    double* buffers[2] = {a.data(), b.data()};
    const unsigned read = r.ReadDoublesNI(buffers, 0, 8000, 2);
    // A fatal check, because the result is used as an index below: 0 would wrap in read - 1, and
    // 8000 would lie past the end of the vectors.
    ASSERT_EQ(read, 4000u);
    EXPECT_EQ(b, a);
    EXPECT_EQ(b[read - 1], 0.5);
    // Elements beyond the frames actually read are left as they were, in the repeated channel as
    // well.
    EXPECT_EQ(b[read], 9.0);
}

TEST_F(WaveRead, OpensOnlyRegularFiles)
{
    WaveReader other;
    EXPECT_FALSE(other.Open("/nonexistent/kestrel.wav"));
    EXPECT_FALSE(other.Open(nullptr));
    // A FIFO is refused rather than waited on; a folder is no file either.
    ASSERT_EQ(mkfifo(dir.file("fifo.wav").c_str(), 0600), 0);
    // Nothing opens this FIFO for writing, so an ordinary blocking open for reading would hang the
    // test here.
    EXPECT_FALSE(other.Open(dir.file("fifo.wav").c_str()));
    EXPECT_FALSE(other.Open(dir.path().c_str()));
    EXPECT_EQ(other.file, nullptr);
}

TEST_F(WaveRead, ReadsNothingWithoutAFileOrBeyondSixtyFourChannels)
{
    std::vector<double> a(8);
    double* buffers[1] = {a.data()};
    WaveReader closed;
    EXPECT_EQ(closed.ReadDoublesNI(buffers, 0, 1, 1), 0u);

    // Two frames of 65 one-byte samples. The channel limit belongs to reading, not to opening: the
    // file opens and its frames are counted, yet a read returns 0.
    WaveReader& r = open(1, 65, 8, Bytes(65 * 2, 128));
    EXPECT_EQ(r.frameCount, 2u);
    EXPECT_EQ(r.ReadDoublesNI(buffers, 0, 1, 1), 0u);
}

}  // namespace
