// kestrel-render's pieces: MIDI file timing, program selection from banks, the tool itself.

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "render_support.h"

using namespace rendertest;

namespace {
// HOME is read at each call, so call this from within a test, once the global environment has been
// set up.
std::string tempPath(const std::string& name)
{
    return std::string(std::getenv("HOME")) + "/" + name;
}

void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A bank that cannot be read is recorded as a failure and returned empty; callers assert on the
// contents before indexing into them.
std::vector<uint8_t> factoryBank(const char* name)
{
    const auto bytes = kestrelrender::readFile(kestrelrender::bankPath(name, KESTREL_BUNDLE), 1 << 24);
    EXPECT_TRUE(bytes) << name;
    return bytes.value_or(std::vector<uint8_t>{});
}

// The top byte is widened to unsigned before the shift, since a value of 0x80 or more shifted by
// 24 does not fit an int. The caller makes sure that four bytes are there.
int32_t le32(const std::vector<uint8_t>& b, size_t pos)
{
    return static_cast<int32_t>(b[pos] | b[pos + 1] << 8 | b[pos + 2] << 16 | static_cast<uint32_t>(b[pos + 3]) << 24);
}

// Holds the note for 0.25 s and renders another 0.25 s after it ends. No parameter changes are
// passed, so the program loaded into the instance decides the sound.
kestrelrender::Stereo renderNote(vst3host::Plugin& p)
{
    kestrelrender::RenderSettings s;
    s.rate = 48000;
    s.block = 256;
    s.frames = 24000;
    return kestrelrender::render(p, {{0, 0x90, 57, 100}, {12000, 0x80, 57, 0}}, s);
}
}  // namespace

TEST(RenderTool, MidiFileTimesFollowTheTempoMap)
{
    // 480 ticks per quarter; 120 bpm, then 240 bpm from tick 960. Running status on the notes.
    const std::vector<uint8_t> smf = {'M',  'T',  'h',  'd',  0,    0,    0,    6,    0,    0,
                                      0,    1,    0x01, 0xE0, 'M',  'T',  'r',  'k',  0,    0,
                                      0,    36,   0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20,  // tempo 500000 us
                                      0x83, 0x60, 0x90, 60,   100,                           // tick 480: note on
                                      0x83, 0x60, 0xFF, 0x51, 0x03, 0x03, 0xD0, 0x90,  // tick 960: tempo 250000 us
                                      0x83, 0x60, 0x90, 60,   0,                       // tick 1440: note on velocity 0
                                      0x00, 0xB0, 7,    99,                            // controller at the same tick
                                      0x00, 0xC0, 5,                                   // program change, not delivered
                                      0x00, 0xFF, 0x2F, 0x00};
    const std::string path = tempPath("timing.mid");
    writeBytes(path, smf);
    std::string error;
    const auto file = kestrelrender::readMidiFile(path, 48000, &error);
    ASSERT_TRUE(file) << error;
    // The program change is counted in skippedProgramChanges and not listed, which leaves two note
    // messages and the controller.
    ASSERT_EQ(file->events.size(), 3u);
    EXPECT_EQ(file->events[0].frame, 24000);
    // Tick 1440 is 960 ticks at 120 bpm (48000 frames) plus 480 at 240 bpm (12000 frames).
    EXPECT_EQ(file->events[1].frame, 60000) << "1 s at 120 bpm, then a quarter at 240 bpm";
    // A note-on with velocity 0 keeps its status byte and is not rewritten as a note-off, so code
    // that reads the events has to check the velocity too.
    EXPECT_EQ(file->events[1].status, 0x90);
    EXPECT_EQ(file->events[1].data2, 0);
    EXPECT_EQ(file->events[2].status, 0xB0);
    EXPECT_EQ(file->skippedProgramChanges, 1);
    ASSERT_EQ(file->tempo.size(), 2u);
    EXPECT_EQ(file->tempo[1].frame, 48000);
    EXPECT_DOUBLE_EQ(file->tempo[1].bpm, 240.0);
    EXPECT_DOUBLE_EQ(file->tempo[1].ppq, 2.0);
    EXPECT_EQ(file->lengthFrames, 60000);

    writeBytes(path, {'M', 'T', 'h', 'd', 0, 0});
    EXPECT_FALSE(kestrelrender::readMidiFile(path, 48000));
    EXPECT_FALSE(kestrelrender::readMidiFile(tempPath("missing.mid"), 48000));
}

TEST(RenderTool, TheDemoPhraseIsAboutEightSecondsOfChordsAndMelody)
{
    const auto file = kestrelrender::readMidiFile(KESTREL_DEMO_MID, 48000);
    ASSERT_TRUE(file);
    EXPECT_NEAR(file->lengthFrames / 48000.0, 8.0, 1.5);
    int held = 0, most = 0, ons = 0;
    for (const auto& e : file->events) {
        const bool on = (e.status & 0xF0) == 0x90 && e.data2 > 0;
        // Whatever is not a sounding note-on counts as a note end, so the sum works only while the
        // demo holds nothing but notes. A controller message would push it below zero.
        held += on ? 1 : -1;
        ons += on;
        most = std::max(most, held);
    }
    EXPECT_EQ(held, 0) << "every note ends";
    EXPECT_GE(most, 4) << "chords under a melody";
    EXPECT_GE(ons, 30);
}

TEST(RenderTool, ProgramOptionAcceptsIndexOrPanelForm)
{
    struct Case {
        const char* text;
        std::optional<int> program;
    };
    // The panel form is two digits from 1 to 8, the first counting groups of eight: 2-6 is (2 - 1)
    // * 8 + (6 - 1) = 13. Text left over after a number, as in 12a, makes it invalid.
    for (const Case& c : {Case{"0", 0}, Case{"13", 13}, Case{"63", 63}, Case{"64", {}}, Case{"1-1", 0}, Case{"2-6", 13},
                          Case{"8-8", 63}, Case{"0-1", {}}, Case{"9-1", {}}, Case{"1-9", {}}, Case{"-3", {}},
                          Case{"", {}}, Case{"x", {}}, Case{"1-", {}}, Case{"12a", {}}}) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(kestrelrender::parseProgram(c.text), c.program);
    }
}

TEST(RenderTool, ABankProgramBecomesTheCurrentProgramAndSounds)
{
    for (const char* bankName : {"poly800", "init"}) {
        SCOPED_TRACE(bankName);
        const auto bank = factoryBank(bankName);
        ASSERT_FALSE(bank.empty());
        std::vector<std::vector<float>> renders;
        // The first program, one from the middle and the last, so that an error in stepping over
        // earlier slots would show.
        for (int program : {0, 13, 63}) {
            SCOPED_TRACE(program);
            std::string name, error;
            const auto state = kestrelrender::programStateFromBank(bank, program, &name, &error);
            ASSERT_TRUE(state) << error;
            EXPECT_FALSE(name.empty());
            auto p = kestrelModule().createPlugin();
            ASSERT_TRUE(p);
            ASSERT_EQ(p->setState(*state), V3_OK);
            const auto back = p->getState();
            // The state starts with 13 bytes of signature, then the program number at 13, the
            // name's length at 17 and the name itself at 21. The size is checked first because the
            // reads below index straight into the bytes.
            ASSERT_TRUE(back && back->size() > 21 + name.size());
            EXPECT_EQ(le32(*back, 13), program) << "the program is current";
            ASSERT_EQ(le32(*back, 17), static_cast<int32_t>(name.size()));
            EXPECT_EQ(std::string(back->begin() + 21, back->begin() + 21 + static_cast<long>(name.size())), name);
            // The state is loaded before processing starts, so the note sounds with the new
            // program from its first block.
            ASSERT_TRUE(kestrelrender::startProcessing(*p, 48000, 256));
            const auto audio = renderNote(*p);
            float m = 0.0f;
            for (float v : audio.left) {
                ASSERT_TRUE(std::isfinite(v));
                m = std::max(m, std::fabs(v));
            }
            EXPECT_GT(m, 1e-3f) << name << " sounds";
            renders.push_back(audio.left);
        }
        EXPECT_NE(renders[0], renders[1]) << "programs differ";
    }
}

TEST(RenderTool, DamagedBanksAreRefused)
{
    const auto bank = factoryBank("poly800");
    ASSERT_GT(bank.size(), 1000u);
    std::string error;
    // The last program is requested because its data lies furthest into the bank; even a bank one
    // byte short must be refused.
    for (size_t cut : {size_t{0}, size_t{100}, size_t{164}, size_t{200}, bank.size() / 2, bank.size() - 1}) {
        SCOPED_TRACE(cut);
        const std::vector<uint8_t> shorter(bank.begin(), bank.begin() + static_cast<long>(cut));
        EXPECT_FALSE(kestrelrender::programStateFromBank(shorter, 63, nullptr, &error));
    }
    // Each change starts from an intact copy, so a refusal can be put down to that one change.
    auto wrong = bank;
    wrong[16] = 'x';
    EXPECT_FALSE(kestrelrender::programStateFromBank(wrong, 0));
    wrong = bank;
    // In the VST 2 bank format these four bytes name the kind of bank, and FxBk stands for plain
    // parameter lists rather than an opaque chunk.
    std::memcpy(wrong.data() + 8, "FxBk", 4);
    EXPECT_FALSE(kestrelrender::programStateFromBank(wrong, 0));
    // The bank is intact here; only the program number lies outside 0 to 63.
    EXPECT_FALSE(kestrelrender::programStateFromBank(bank, 64));
    EXPECT_FALSE(kestrelrender::programStateFromBank(bank, -1));

    // 64 slots that never held a program: nothing to select.
    std::vector<uint8_t> empty(bank.begin(), bank.begin() + 168);
    // Five zero bytes for each slot follow the 168 bytes kept from the real bank. The message must
    // say "empty", which keeps an unused slot apart from a damaged bank.
    for (int i = 0; i < 64; ++i) empty.insert(empty.end(), {0, 0, 0, 0, 0});
    EXPECT_FALSE(kestrelrender::programStateFromBank(empty, 5, nullptr, &error));
    EXPECT_NE(error.find("empty"), std::string::npos) << error;
}

TEST(RenderTool, StateChunkLengthEndsAtTheTrailer)
{
    auto p = kestrelModule().createPlugin();
    ASSERT_TRUE(p);
    auto state = p->getState();
    ASSERT_TRUE(state);
    const size_t chunk = state->size() - 4;  // the bypass value follows
    EXPECT_EQ(kestrelrender::stateChunkLength(*state, 0), std::optional<size_t>(chunk));
    // One byte less than the chunk cuts into its end, so no length may be reported.
    state->resize(chunk - 1);
    EXPECT_FALSE(kestrelrender::stateChunkLength(*state, 0));
    // A chord count far past the end is not trusted.
    std::vector<uint8_t> huge(13 + 8 + 640 + 4, 0);
    std::memcpy(huge.data(), "Kestrel_2.4.2", 13);
    // This is the high byte of the little-endian count, which becomes 0x7F000000, over two billion
    // entries in a buffer of 665 bytes. The zeros before it give an empty name, so the parser gets
    // as far as the count.
    huge[13 + 8 + 640 + 3] = 0x7F;
    EXPECT_FALSE(kestrelrender::stateChunkLength(huge, 0));
}

TEST(RenderTool, TheToolRendersTheDemoTheSameTwice)
{
    const std::string a = tempPath("a.wav"), b = tempPath("b.wav");
    const std::string cmd =
        std::string("'") + KESTREL_RENDER_TOOL + "' --block 100 --tail 0.5 '" + KESTREL_DEMO_MID + "' ";
    // The two renders run in separate processes, so equal files also show that nothing in the
    // output, header included, depends on the run or on the file's name.
    ASSERT_EQ(std::system((cmd + "'" + a + "' >/dev/null").c_str()), 0);
    ASSERT_EQ(std::system((cmd + "'" + b + "' >/dev/null").c_str()), 0);
    const auto wa = kestrelrender::readFile(a, 1 << 26), wb = kestrelrender::readFile(b, 1 << 26);
    ASSERT_TRUE(wa && wb);
    // Eight seconds of 48000 frames at 8 bytes each, two channels of 4-byte floats, come to
    // 3072000 bytes.
    EXPECT_GT(wa->size(), 8u * 48000 * 8) << "float stereo, about eight seconds";
    EXPECT_TRUE(*wa == *wb);
    const std::string badProgram = std::string("'") + KESTREL_RENDER_TOOL + "' --program 9-9 x.mid y.wav 2>/dev/null";
    EXPECT_NE(std::system(badProgram.c_str()), 0);
}
