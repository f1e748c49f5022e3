// The tape decoder step by step: half-waves from the samples, the settings it uses, and
// the frame rules of leader, data and trailer on hand-made half-wave lists.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "scratch.h"
#include "tapereader.h"
#include "tapesignal.h"

namespace {

using Bits = std::vector<uint8_t>;

// ---- Frames -----------------------------------------------------------------------------

Bits frames(std::initializer_list<uint8_t> bytes)
{
    // Each appendFrame call adds 11 items: a start bit 0, eight data bits, then two stop bits 1.
    Bits bits;
    for (const uint8_t b : bytes) tapesignal::appendFrame(bits, b);
    return bits;
}

// A 0xFF frame has a single 0, its start bit, followed by ten 1s. Leader and trailer are both runs
// of this frame, so just their length and place tell them apart.
Bits fill(int count)
{
    Bits bits;
    for (int i = 0; i < count; ++i) tapesignal::appendFrame(bits, 0xFF);
    return bits;
}

// Parts are put end to end with no padding, so a part whose length is no multiple of 11 shifts
// everything after it off the frame grid. The junk case relies on that with its 7 loose items.
Bits join(std::initializer_list<Bits> parts)
{
    Bits out;
    for (const Bits& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// A frame of `byte` with one item flipped: 0 the start bit, 9 and 10 the stop bits.
Bits broken(uint8_t byte, int item)
{
    // The item must be from 0 to 10, as the frame has 11 entries and the index is not checked.
    // Items 1 to 8 would change the byte itself rather than its framing.
    Bits bits = frames({byte});
    bits[static_cast<size_t>(item)] ^= 1;
    return bits;
}

struct FrameCase {
    const char* name;
    Bits bits;
    std::vector<uint8_t> stream;  // empty: readData gives 0
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of FrameCase. Without it a failing case would be printed as raw bytes instead of by its name.
void PrintTo(const FrameCase& c, std::ostream* os)
{
    *os << c.name;
}

// The cases sit on both sides of two limits: 11 fill frames open the data where 10 do not, and 21
// end it where 20 are kept as bytes. Without a full trailer the result is empty. In
// OnlyTenFillFramesBeforeTheData the closing 21 frames therefore count as a leader with nothing
// behind it. In BrokenStopBitEarlyInTheLeader the misaligned read uses up one of the 12 following
// fill frames, which leaves exactly the 11 needed. Fill bytes at the end of the data cannot be
// told from the trailer and are dropped with it.
const std::vector<FrameCase> kFrameCases = {
    {"Clean", join({fill(11), frames({0x12, 0x34}), fill(21)}), {0x12, 0x34}},
    {"JunkBeforeTheLeader",
     join({Bits{1, 0, 0, 1, 0, 1, 1}, frames({0x00, 0x42}), fill(11), frames({0x12}), fill(21)}),
     {0x12}},
    {"LongLeader", join({fill(40), frames({0x12}), fill(21)}), {0x12}},
    {"TenFillFramesAreNoLeader", join({fill(10), frames({0x55}), fill(11), frames({0x12}), fill(21)}), {0x12}},
    {"OnlyTenFillFramesBeforeTheData", join({fill(10), frames({0x12}), fill(21)}), {}},
    // A frame broken at its start is stepped over without losing the count; a valid frame of
    // another byte starts the count again (the trailer then only ends a leader). A broken
    // stop bit in a run of 0xFF frames puts the next valid frame across two frames, a byte
    // other than 0xFF, so the count starts again there too, and the grid returns after it.
    {"BrokenStartBitInTheLeader", join({fill(5), broken(0xFF, 0), fill(6), frames({0x12}), fill(21)}), {0x12}},
    {"OtherByteInTheLeader", join({fill(5), frames({0x00}), fill(6), frames({0x12}), fill(21)}), {}},
    {"BrokenStopBitInTheLeader", join({fill(5), broken(0xFF, 9), fill(6), frames({0x12}), fill(21)}), {}},
    {"BrokenStopBitEarlyInTheLeader", join({fill(5), broken(0xFF, 9), fill(12), frames({0x12}), fill(21)}), {0x12}},
    {"BrokenFrameBeforeTheFirstDataByte", join({fill(11), broken(0xFF, 10), frames({0x12}), fill(21)}), {0x12}},
    // In the data every frame counts, framing or not, on a fixed grid.
    {"BrokenFramesInTheData",
     join({fill(11), frames({0x12}), broken(0x34, 0), broken(0x56, 9), broken(0x78, 10), frames({0x9A}), fill(21)}),
     {0x12, 0x34, 0x56, 0x78, 0x9A}},
    {"TwentyFillBytesInTheData", join({fill(11), frames({0x12}), fill(20), frames({0x34}), fill(21)}),
     [] {
         // The 20 fill frames are one short of a trailer, so they come out as data: 1 + 20 + 1 =
         // 22 bytes.
         std::vector<uint8_t> s{0x12};
         s.insert(s.end(), 20, 0xFF);
         s.push_back(0x34);
         return s;
     }()},
    {"TwentyOneFillBytesEndTheData", join({fill(11), frames({0x12}), fill(21), frames({0x34}), fill(21)}), {0x12}},
    {"DataEndingInFillBytes", join({fill(11), frames({0x12, 0xFF, 0xFF}), fill(21)}), {0x12}},
    {"NoTrailer", join({fill(11), frames({0x12, 0x34}), fill(20)}), {}},
    {"TrailerCutInsideItsLastFrame",
     [] {
         Bits b = join({fill(11), frames({0x12}), fill(21)});
         // Taking off the last stop bit leaves 20 whole fill frames and ten loose items. That is
         // no trailer, so even the complete 0x12 is not delivered.
         b.pop_back();
         return b;
     }(),
     {}},
    {"NoData", join({fill(30)}), {}},
    {"Nothing", {}, {}},
};

class TapeFrames : public ::testing::TestWithParam<FrameCase> {};

// Entry i gets the sample index first + i * spacing. With first 100 and spacing 1, for example,
// the entry at index 2 carries 102, so a test can tell a list index from a sample index.
std::vector<TapeReader::HalfWave> halfWaves(const Bits& bits, uint32_t first, uint32_t spacing)
{
    std::vector<TapeReader::HalfWave> list;
    for (size_t i = 0; i < bits.size(); ++i) list.push_back({static_cast<uint32_t>(first + i * spacing), bits[i]});
    return list;
}

TEST_P(TapeFrames, Stream)
{
    const FrameCase& c = GetParam();
    // The old contents show that decode replaces the vector rather than appending to it, and that
    // it leaves it empty when no stream is found.
    std::vector<uint8_t> bytes{1, 2, 3};
    EXPECT_EQ(TapeReader::decode(halfWaves(c.bits, 0, 20), bytes), static_cast<int>(c.stream.size()));
    EXPECT_EQ(bytes, c.stream);
}

// The case names become part of the test names, so they must be unique and may hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(HalfWaves, TapeFrames, ::testing::ValuesIn(kFrameCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TapeReader, GetReadsInOrderAndStaysPastTheEnd)
{
    TapeReader reader(nullptr);
    // The bytes are put in directly, so this test covers get alone and needs no recording.
    reader.bytes = {7, 8};
    unsigned position = 0;
    EXPECT_EQ(reader.get(position), 7);
    EXPECT_EQ(reader.get(position), 8);
    EXPECT_EQ(position, 2u);
    EXPECT_EQ(reader.get(position), 0);
    // Reading past the end returns 0 and parks the position at the largest value. The next call
    // must notice that value before adding 1, as the sum would wrap to 0 and deliver the 7 again.
    EXPECT_EQ(position, std::numeric_limits<uint32_t>::max());
    EXPECT_EQ(reader.get(position), 0);
    EXPECT_EQ(position, std::numeric_limits<uint32_t>::max());
}

TEST(TapeReader, MessageAndStartBitLookUps)
{
    // The list has 2 + 11 = 13 entries: two idle 1s, the start bit at index 2, the data at 3 to 10
    // and the stop bits at 11 and 12. The last stop bit is flipped to 0.
    const auto list = halfWaves(join({Bits{1, 1}, broken(0xA5, 10)}), 100, 1);
    const auto readMessage = [&list](unsigned index, unsigned char& byte) {
        return TapeReader::readMessage(list, index, byte);
    };
    const auto findNextStartBit = [&list](unsigned index) { return TapeReader::findNextStartBit(list, index); };

    // The starting value differs from the expected one, so a look-up that left the byte untouched
    // would be noticed.
    unsigned char byte = 1;
    const TapeReader::MessageInfo info = readMessage(2, byte);
    EXPECT_EQ(byte, 0xA5);
    EXPECT_EQ(info.sampleIndex, 102u);
    EXPECT_TRUE(info.startBitOk);
    EXPECT_TRUE(info.stopBit1Ok);
    EXPECT_FALSE(info.stopBit2Ok);

    // A frame from index 3 would need entries up to 13, one more than there are. The look-up then
    // clears the byte, which still held 0xA5, and returns an empty result.
    const TapeReader::MessageInfo none = readMessage(3, byte);
    EXPECT_EQ(byte, 0);
    EXPECT_EQ(none.sampleIndex, 0u);
    EXPECT_FALSE(none.startBitOk || none.stopBit1Ok || none.stopBit2Ok);
    // With the largest index, index + 11 wraps to 10 and would pass a plain comparison with the
    // list size.
    EXPECT_EQ(readMessage(std::numeric_limits<unsigned>::max(), byte).sampleIndex, 0u);

    // The search begins after the given index, which is why asking from the start bit at 2 gives
    // 4. From 11 it finds the flipped stop bit at 12, since any 0 counts as a start bit here.
    EXPECT_EQ(findNextStartBit(0), 2u);
    EXPECT_EQ(findNextStartBit(2), 4u);  // 0xA5: bits 1, 0, ...
    EXPECT_EQ(findNextStartBit(11), 12u);
    EXPECT_EQ(findNextStartBit(12), 13u);  // none left: the count
    // Adding 1 to this index wraps to 0, and a search from there would wrongly find the start bit
    // at 2.
    EXPECT_EQ(findNextStartBit(std::numeric_limits<unsigned>::max()), 13u);
}

// ---- Samples ----------------------------------------------------------------------------

// What the detector takes from a recording, and what it finds.
std::vector<double> samplesOf(TapeReader& reader)
{
    std::vector<double> samples;
    // The blocks are joined in order, so the result can be compared between readers that use
    // different block sizes.
    reader.forEachBlock([&samples](const double* s, size_t n) { samples.insert(samples.end(), s, s + n); });
    return samples;
}

std::vector<TapeReader::HalfWave> halfWavesOf(TapeReader& reader)
{
    std::vector<TapeReader::HalfWave> list;
    reader.forEachHalfWave([&list](const TapeReader::HalfWave& h) { list.push_back(h); });
    return list;
}

class TapeSamples : public ::testing::Test {
protected:
    // The parameters are static and shared by every reader, so a test that changed them would
    // otherwise alter the tests that run after it.
    void TearDown() override { TapeReader::parameters = {}; }

    std::string write(const std::vector<std::vector<double>>& channels, uint32_t rate)
    {
        // The counter gives each call its own file, so an earlier path stays valid when a test
        // writes several recordings.
        const std::string path = dir.file("tape" + std::to_string(files++) + ".wav");
        tapesignal::writeFile(path, tapesignal::wav(channels, rate));
        return path;
    }

    // Flat steps of the given lengths, alternating from +0.5, between 5 zeros each side.
    static std::vector<double> steps(const std::vector<int>& lengths)
    {
        std::vector<double> signal(5, 0.0);
        double level = 0.5;
        for (const int n : lengths) {
            signal.insert(signal.end(), static_cast<size_t>(n), level);
            level = -level;
        }
        signal.insert(signal.end(), 5, 0.0);
        return signal;
    }

    kestreltest::ScratchDir dir{"kestrel-tape"};
    int files = 0;
};

TEST_F(TapeSamples, HalfWaveLimitIsHalfAMillisecond)
{
    struct Limit {
        uint32_t rate;
        int shortest, longest;  // the longest short half-wave and the shortest long one
    };
    // Half a millisecond is 22.05 samples at 44100, so 22 is short and 23 is long. At 48000 and
    // 96000 it is exactly 24 and 48 samples, which still count as short.
    for (const Limit l : {Limit{44100, 22, 23}, Limit{48000, 24, 25}, Limit{96000, 48, 49}}) {
        SCOPED_TRACE(l.rate);
        // The path string lives only until the end of this statement while the reader is used
        // afterwards, so TapeReader must not depend on the pointer later. The closing step of 40
        // supplies the peak that ends the fourth step's half-wave.
        TapeReader reader(write({steps({l.shortest, l.longest, l.shortest, l.longest, 40})}, l.rate).c_str());
        const auto found = halfWavesOf(reader);
        // The first half-wave runs from the start of the recording to the first peak.
        ASSERT_EQ(found.size(), 5u);
        // The first step begins at sample 5 and its peak is reported at 6. Each later end follows
        // by the length of the step before it, so at 44100 the ends are 6, 28, 51, 73 and 96.
        const std::vector<uint32_t> ends = {6, 6u + l.shortest, 6u + l.shortest + l.longest,
                                            6u + 2 * l.shortest + l.longest, 6u + 2 * l.shortest + 2 * l.longest};
        const std::vector<uint8_t> bits = {1, 1, 0, 1, 0};
        for (size_t i = 0; i < 5; ++i) {
            EXPECT_EQ(found[i].sampleIndex, ends[i]) << i;
            EXPECT_EQ(found[i].bit, bits[i]) << i;
        }
    }
}

TEST_F(TapeSamples, RecordingsWithoutHalfWaves)
{
    const std::vector<double> one{0.5};
    const std::vector<double> silence(2000, 0.25);
    // In a mono file these steps would give half-waves, so an empty result for three channels
    // comes from the channel count and not from the signal.
    const std::vector<double> signal = steps({30, 15, 30, 15, 30});
    for (const auto& [name, channels] : std::vector<std::pair<const char*, std::vector<std::vector<double>>>>{
             {"one mono frame", {one}},
             {"one stereo frame", {one, one}},
             {"three channels", {signal, signal, signal}},
             {"silence", {silence}},
         }) {
        SCOPED_TRACE(name);
        TapeReader reader(write(channels, 44100).c_str());
        EXPECT_TRUE(halfWavesOf(reader).empty());
        EXPECT_EQ(reader.readData(), 0);
    }
    TapeReader missing(dir.file("missing.wav").c_str());
    EXPECT_TRUE(halfWavesOf(missing).empty());
    EXPECT_EQ(missing.readData(), 0);
}

TEST_F(TapeSamples, KeepsChannelZeroWithoutTheLastFrameAndItsMean)
{
    // The last frame's 0.9 and the second channel's 0.5 are far from the rest, so using either
    // would visibly move the mean, which is about 0.2.
    const std::string path = write({{0.1, 0.2, 0.3, 0.9}, {0.5, 0.5, 0.5, 0.5}}, 8000);
    TapeReader reader(path.c_str());
    const std::vector<double> samples = samplesOf(reader);
    ASSERT_EQ(samples.size(), 3u);
    EXPECT_EQ(reader.usedFrames, 3u);
    // The file stores 16-bit steps, so the expected values are rounded the same way: 0.1 becomes
    // 3277 / 32768. The three stored values are 3277, 6554 and 9830, with a mean of 6553.67 steps.
    const std::vector<double> stored{std::round(0.1 * 32768) / 32768, std::round(0.2 * 32768) / 32768,
                                     std::round(0.3 * 32768) / 32768};
    const double mean = (stored[0] + stored[1] + stored[2]) / 3;
    for (size_t i = 0; i < 3; ++i) EXPECT_DOUBLE_EQ(samples[i], stored[i] - mean);
}

// Which filters run, from the samples they leave.
TEST_F(TapeSamples, FiltersAndTheirRates)
{
    const auto decode = [](const std::string& path, const TapeReader::Parameters& settings) {
        TapeReader::parameters = settings;
        TapeReader reader(path.c_str());
        return samplesOf(reader);
    };
    const auto settings = [](bool high, bool low, double lowHz = 5000) {
        TapeReader::Parameters p;
        p.highpassEnabled = high;
        p.lowpassEnabled = low;
        p.lowpassFrequency = lowHz;
        return p;
    };
    tapesignal::Tape tape;
    tape.noiseDb = -10;
    // With the corner at 5000 Hz the low-pass needs a rate of at least 10000, so one rate lies on
    // each side of that limit. The high-pass is expected to act at both.
    for (const uint32_t rate : {8000u, 44100u}) {
        tape.rate = rate;
        const std::string path = write({tapesignal::render(tapesignal::streamBits({0x12}, 2, 2), tape)}, rate);
        const auto none = decode(path, settings(false, false));
        const auto high = decode(path, settings(true, false));
        const auto low = decode(path, settings(false, true));
        const auto both = decode(path, settings(true, true));
        EXPECT_NE(high, none);
        if (rate < 10000) {
            // Below twice the low-pass corner the low-pass is left out.
            EXPECT_EQ(low, none);
            EXPECT_EQ(both, high);
        } else {
            EXPECT_NE(low, none);
            EXPECT_NE(both, high);
            // Together with the check before it, this shows that both filters run when both are
            // enabled, and that neither replaces the other.
            EXPECT_NE(both, low);
        }
    }
}

// Settings that are not finite or not above 0 are not used: the initial values stand in.
TEST_F(TapeSamples, UnusableSettingsFallBackToTheInitialValues)
{
    tapesignal::Tape tape;
    tape.noiseDb = -10;
    const std::string path = write({tapesignal::render(tapesignal::streamBits({0x12, 0x34}), tape)}, 44100);
    const auto decode = [&path](const TapeReader::Parameters& settings) {
        TapeReader::parameters = settings;
        TapeReader reader(path.c_str());
        std::vector<uint8_t> bits;
        for (const auto& h : halfWavesOf(reader)) bits.push_back(h.bit);
        // The samples are what the detector takes and the bits what it finds, so comparing both
        // covers settings that act before the detector as well as in it.
        return std::pair{samplesOf(reader), bits};
    };
    TapeReader::Parameters initial;
    // Both filters have to be on here. With a filter off, its frequency could be ignored and a bad
    // value would go unnoticed.
    initial.highpassEnabled = initial.lowpassEnabled = true;
    const auto expected = decode(initial);
    // Two empty results would compare equal, so the reference must contain half-waves for the
    // comparisons below to mean anything.
    ASSERT_FALSE(expected.second.empty());

    const double inf = std::numeric_limits<double>::infinity();
    // NaN needs its own check because every ordered comparison with it is false: a test for "not
    // above 0" written as value <= 0 would let it through.
    for (const double bad : {std::nan(""), inf, -inf, 0.0, -5.0}) {
        for (double TapeReader::Parameters::*field :
             {&TapeReader::Parameters::highpassFrequency, &TapeReader::Parameters::lowpassFrequency,
              &TapeReader::Parameters::threshold}) {
            // Starting again from the initial settings keeps exactly one field bad in each run.
            TapeReader::Parameters settings = initial;
            settings.*field = bad;
            EXPECT_EQ(decode(settings), expected) << bad;
        }
    }
    EXPECT_FALSE(TapeReader::isUsableSetting(std::nan("")));
    EXPECT_TRUE(TapeReader::isUsableSetting(0.5));
}

// The recording is read in blocks: their size changes nothing the detector takes or finds,
// nor the bytes decoded, also through both filters and from a stereo file.
TEST_F(TapeSamples, AnyBlockSizeReadsTheSame)
{
    // The 40 bytes can come back whole only if the stream neither begins nor ends with 0xFF and
    // has no run of 21 of them, as those would merge into the leader or trailer.
    const std::vector<uint8_t> stream = tapesignal::payload(40);
    tapesignal::Tape noisy;
    noisy.noiseDb = -20;
    noisy.humAmplitude = 0.2;
    const auto signal = tapesignal::render(tapesignal::streamBits(stream), noisy);
    TapeReader::Parameters both;
    both.highpassEnabled = both.lowpassEnabled = true;
    const struct {
        const char* what;
        std::string path;
        TapeReader::Parameters settings;
    } cases[] = {
        {"mono", write({signal}, 44100), {}},
        {"both filters", write({signal}, 44100), both},
        {"stereo", write({signal, std::vector<double>(signal.size(), 0.3)}, 44100), both},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TapeReader::parameters = c.settings;
        // This reader uses the default block size and serves as the reference. Its bytes are
        // checked against the stream first, so that the others are not compared with a wrong
        // result.
        TapeReader whole(c.path.c_str());
        ASSERT_EQ(whole.readData(), 40);
        ASSERT_EQ(whole.bytes, stream);
        const auto samples = samplesOf(whole);
        const auto found = halfWavesOf(whole);
        // Blocks of one frame make every filter and detector state cross a block boundary at each
        // sample, and 7 puts the boundaries at odd places in the half-waves.
        for (const unsigned blockFrames : {1u, 7u, 1000u}) {
            TapeReader reader(c.path.c_str(), blockFrames);
            // The doubles must match exactly, so the mean has to come from the whole recording and
            // the filters must not restart with a block.
            EXPECT_EQ(samplesOf(reader), samples) << blockFrames;
            const auto again = halfWavesOf(reader);
            // A difference in length stops the test here, before the loop below indexes past the
            // end of the shorter list.
            ASSERT_EQ(again.size(), found.size()) << blockFrames;
            for (size_t i = 0; i < found.size(); ++i) {
                ASSERT_EQ(again[i].sampleIndex, found[i].sampleIndex) << blockFrames << " " << i;
                ASSERT_EQ(again[i].bit, found[i].bit) << blockFrames << " " << i;
            }
            EXPECT_EQ(reader.readData(), 40) << blockFrames;
            EXPECT_EQ(reader.bytes, stream) << blockFrames;
            // Each decode reads the recording again.
            EXPECT_EQ(reader.readData(), 40) << blockFrames;
        }
    }
}

}  // namespace
