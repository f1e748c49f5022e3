// kestrel-render against damaged and unusual input: MIDI files cut or malformed anywhere,
// paths that are not regular files, and destinations that cannot or must not be written.

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "render_support.h"
#include "scratch.h"

namespace {
using Bytes = std::vector<uint8_t>;

// Writes the low n bytes of v, most significant first, as MIDI files store numbers: be(6, 4) gives
// 00 00 00 06 and be(0xE728, 2) gives E7 28.
Bytes be(uint32_t v, int n)
{
    Bytes out;
    for (int i = n - 1; i >= 0; --i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    return out;
}

Bytes operator+(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The header takes 14 bytes, so a single track's chunk starts at byte 14 and its events at byte
// 22. The offsets in the expected error messages count from there.
Bytes header(uint16_t format, uint16_t tracks, uint16_t division)
{
    return Bytes{'M', 'T', 'h', 'd'} + be(6, 4) + be(format, 2) + be(tracks, 2) + be(division, 2);
}

// The length comes from the events, so it agrees with them; a case that needs a wrong length
// spells out its chunk by hand.
Bytes track(const Bytes& events)
{
    return Bytes{'M', 'T', 'r', 'k'} + be(static_cast<uint32_t>(events.size()), 4) + events;
}

const Bytes kEnd = {0x00, 0xFF, 0x2F, 0x00};
const Bytes kNote = {0x00, 0x90, 60, 100, 0x60, 0x80, 60, 64};  // a quarter at 96 ppqn

Bytes file(const Bytes& events, uint16_t division = 96)
{
    return header(0, 1, division) + track(events);
}

// Event times come back in frames at 48 kHz: with no tempo event a quarter lasts 0.5 s, or 24000
// frames.
std::optional<kestrelrender::MidiFile> parse(const Bytes& bytes, std::string* error = nullptr)
{
    return kestrelrender::parseMidiFile(bytes.data(), bytes.size(), 48000, error);
}

void writeBytes(const std::string& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// An exit code of -1 means that the tool could not be started or did not exit normally, which
// keeps a crash apart from an orderly refusal with 1.
struct ToolRun {
    int exitCode = -1;
    std::string output;
};

// The tool with its standard error captured.
ToolRun tool(const std::string& args)
{
    // The arguments reach the shell as they are, so callers quote their own paths. The redirection
    // comes last and folds the messages on standard error into the pipe that is read below.
    const std::string cmd = std::string("'") + KESTREL_RENDER_TOOL + "' --tail 0.1 " + args + " 2>&1";
    ToolRun run;
    FILE* pipe = popen(cmd.c_str(), "r");
    if (!pipe) return run;
    std::array<char, 512> buffer;
    while (fgets(buffer.data(), buffer.size(), pipe)) run.output += buffer.data();
    const int status = pclose(pipe);
    // The status from pclose is encoded: WEXITSTATUS has a meaning only if WIFEXITED holds.
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// Single quotes keep spaces and shell characters literal. The path itself must not contain a
// single quote, which would end the quoting early.
std::string quoted(const std::string& path)
{
    return "'" + path + "'";
}
}  // namespace

TEST(RenderInput, DamagedMidiFilesAreRefusedWithTheProblemAndItsOffset)
{
    struct Case {
        const char* name;
        Bytes bytes;
        const char* error;  // empty: read
    };
    // Offsets can be checked by counting from byte 22. In "data byte with no status" the delta is
    // byte 22 and 0x3C is byte 23. The two length limits are passed by a wide margin: 0x0FFFFFFF
    // ticks at 96 per quarter last about 1.4 million seconds, and 480 ticks at 1 per quarter and
    // 16.8 s each about 8053 s.
    const Case cases[] = {
        {"complete", file(kNote + kEnd), ""},
        {"no End-of-Track", file(kNote), ""},
        {"padding after End-of-Track", file(kNote + kEnd + Bytes{0, 0, 0}), ""},
        {"stray bytes after the last track", file(kNote + kEnd) + Bytes{0, 0}, ""},
        {"unknown chunk skipped", header(0, 1, 96) + Bytes{'X', 'F', 'I', 'H', 0, 0, 0, 1, 7} + track(kNote), ""},
        {"running status after a meta event",
         file(Bytes{0x00, 0x90, 60, 100, 0x00, 0xFF, 0x01, 0x01, 'x', 0x10, 60, 0} + kEnd),
         "track 1: data byte 0x3C with no running status at byte 32"},
        {"running status after SysEx", file(Bytes{0x00, 0x90, 60, 100, 0x00, 0xF0, 0x01, 0xF7, 0x10, 60, 0} + kEnd),
         "data byte 0x3C with no running status at byte 31"},
        {"data byte with no status", file(Bytes{0x00, 60, 100} + kEnd),
         "data byte 0x3C with no running status at byte 23"},
        {"meta length past the chunk", file(Bytes{0x00, 0xFF, 0x01, 0x7F, 'a', 'b', 'c'}),
         "meta event of 127 bytes runs past the end of the track at byte 23"},
        {"SysEx length past the chunk", file(Bytes{0x00, 0xF0, 0x05, 1, 2}), "SysEx event of 5 bytes runs past"},
        {"status inside a message", file(Bytes{0x00, 0x90, 60, 0x90, 0x00} + kEnd),
         "status byte 0x90 where a data byte belongs at byte 25"},
        {"delta of five bytes", file(Bytes{0x81, 0x81, 0x81, 0x81, 0x01, 0x90, 60, 100}),
         "delta time longer than four bytes at byte 22"},
        {"system real-time byte", file(Bytes{0x00, 0xF8} + kEnd), "system message 0xF8 has no place in a file"},
        {"tempo of two bytes", file(Bytes{0x00, 0xFF, 0x51, 0x02, 1, 2} + kEnd), "tempo event of 2 bytes"},
        {"tempo of zero", file(Bytes{0x00, 0xFF, 0x51, 0x03, 0, 0, 0} + kEnd), "tempo of 0 microseconds"},
        {"delta of 0x0FFFFFFF ticks", file(Bytes{0x00, 0x90, 60, 100, 0xFF, 0xFF, 0xFF, 0x7F, 0x80, 60, 0} + kEnd),
         "more than the limit of 3600 s"},
        {"slowest tempo at 1 ppqn",
         file(Bytes{0x00, 0xFF, 0x51, 0x03, 0xFF, 0xFF, 0xFF, 0x00, 0x90, 60, 100, 0x83, 0x60, 0x80, 60, 0} + kEnd, 1),
         "more than the limit of 3600 s"},
        {"SMPTE division", file(kNote + kEnd, 0xE728), "SMPTE time division is not supported at byte 12"},
        {"division 0", file(kNote + kEnd, 0), "time division of 0 ticks per quarter note at byte 12"},
        {"format 2", header(2, 1, 96) + track(kNote + kEnd), "format 2 (independent sequences) cannot be played"},
        {"format 7", header(7, 1, 96) + track(kNote + kEnd), "unknown format 7 at byte 8"},
        {"fewer tracks than declared", header(1, 2, 96) + track(kNote + kEnd),
         "the header declares 2 tracks, the file holds 1 at byte 34"},
        {"chunk past the end", header(0, 1, 96) + Bytes{'M', 'T', 'r', 'k', 0, 0, 1, 0, 0},
         "chunk of 256 bytes runs past the end of the file at byte 14"},
        {"no header", Bytes{'R', 'I', 'F', 'F', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, "not a Standard MIDI File"},
        {"short header chunk", Bytes{'M', 'T', 'h', 'd', 0, 0, 0, 2, 0, 0, 0, 0, 0, 0}, "header of 2 bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        const auto midi = parse(c.bytes, &error);
        // An empty expected message marks a file that must be read. These cases share the same two
        // note events, so one set of checks serves them: padding, stray bytes and the unknown
        // chunk may add no event and move no time.
        if (!*c.error) {
            ASSERT_TRUE(midi) << error;
            ASSERT_EQ(midi->events.size(), 2u);
            EXPECT_EQ(midi->events[1].frame, 24000) << "a quarter at 120 bpm";
            EXPECT_EQ(midi->lengthFrames, 24000) << "the track ends at its last event";
        } else {
            EXPECT_FALSE(midi);
            // The expected text is matched as a part of the message, so a case may leave out the
            // offset or the wording around it.
            EXPECT_NE(error.find(c.error), std::string::npos) << error;
        }
    }
}

// Tries each proper prefix twice: as it is, where a declared length exceeds what is left, and with
// the last length corrected, so that the event parser itself meets the cut.
TEST(RenderInput, EveryCutOfATwoTrackFileIsReadOrRefusedCleanly)
{
    const Bytes first = Bytes{0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20, 0x00, 0xFF, 0x03, 0x02, 'h', 'i'} + kEnd;
    // Mixes event shapes so that cuts fall in different places: a program change, a SysEx with a
    // length, a note that uses running status (0x30, 62, 90) and a delta of two bytes (0x81,
    // 0x00).
    const Bytes second =
        Bytes{0x00, 0xC0, 5, 0x00, 0xF0, 0x02, 0x01, 0xF7, 0x00, 0x90, 60, 100, 0x30, 62, 90, 0x30, 0x80, 60, 0} +
        Bytes{0x81, 0x00, 0x80, 62, 0} + kEnd;
    const Bytes whole = header(1, 2, 96) + track(first) + track(second);
    // The uncut file has to parse, or the refusals below would prove nothing about the cuts.
    ASSERT_TRUE(parse(whole));
    // The second track's events end the file, so this is the offset of its first event byte, and
    // the chunk's length field is the four bytes before it.
    const size_t secondStart = whole.size() - second.size();
    int read = 0, refused = 0;
    for (size_t cut = 0; cut < whole.size(); ++cut) {
        SCOPED_TRACE(cut);
        Bytes bytes(whole.begin(), whole.begin() + static_cast<long>(cut));
        std::string error;
        EXPECT_FALSE(parse(bytes, &error)) << "the chunk length says more";
        EXPECT_FALSE(error.empty());
        // A shorter cut does not reach the second track's events, so there is no complete length
        // field followed by event data to correct.
        if (cut < secondStart) continue;
        // The same cut with the last chunk's length fixed up.
        const auto length = be(static_cast<uint32_t>(cut - secondStart), 4);
        // For example, a cut three bytes into the events writes 00 00 00 03, and the chunk then
        // holds exactly the program change. The field lies within the copy because cut is at least
        // secondStart here.
        std::copy(length.begin(), length.end(), bytes.begin() + static_cast<long>(secondStart) - 4);
        if (parse(bytes, &error)) {
            ++read;  // cut between two events: the End-of-Track is implied
        } else {
            ++refused;
            EXPECT_NE(error.find("at byte "), std::string::npos) << error;
        }
    }
    // The second track has 28 event bytes, so 28 cuts get this far. Seven fall between events,
    // after 0, 3, 8, 12, 15, 19 and 24 bytes; the others split one. The bounds are looser than
    // that and mainly show that both outcomes occur.
    EXPECT_GT(read, 3);
    EXPECT_GT(refused, 10);
}

// The tempo change sits in the second track, at tick 48, yet must also move the note end of the
// first track. That works only if the tempo map is built across tracks before ticks become frames.
TEST(RenderInput, TiesAcrossTracksKeepFileOrderAndTempoInAnyTrackCounts)
{
    const Bytes first = Bytes{0x00, 0x90, 60, 100, 0x60, 0x80, 60, 0} + kEnd;
    const Bytes second = Bytes{0x00, 0x91, 64, 100, 0x30, 0xFF, 0x51, 0x03, 0x03, 0xD0, 0x90, 0x30, 0x81, 64, 0} + kEnd;
    std::string error;
    const auto midi = parse(header(1, 2, 96) + track(first) + track(second), &error);
    ASSERT_TRUE(midi) << error;
    ASSERT_EQ(midi->events.size(), 4u);
    EXPECT_EQ(midi->events[0].status, 0x90);
    EXPECT_EQ(midi->events[1].status, 0x91);
    // Half a quarter at 120 bpm (12000 frames), then half a quarter at 240 bpm (6000).
    EXPECT_EQ(midi->events[2].frame, 18000);
    // Both notes end at tick 96; the first track's note-off comes first because ties keep the
    // order of the tracks.
    EXPECT_EQ(midi->events[2].status, 0x80);
    EXPECT_EQ(midi->events[3].frame, 18000);
    ASSERT_EQ(midi->tempo.size(), 2u);
    EXPECT_EQ(midi->tempo[1].frame, 12000);
    // Tick 48 of 96 per quarter is half a quarter note.
    EXPECT_DOUBLE_EQ(midi->tempo[1].ppq, 0.5);
}

TEST(RenderInput, PathsThatAreNoRegularFileAreNamedForWhatTheyAre)
{
    kestreltest::ScratchDir dir("render-input");
    const std::string good = dir.file("good.mid"), zeroLink = dir.file("zero"), fifo = dir.file("fifo");
    writeBytes(good, file(kNote + kEnd));
    // Reading /dev/zero never reaches an end, and opening a pipe that has no writer blocks. The
    // tool therefore has to look at the type of file, through links too, before it reads;
    // otherwise this test would hang instead of failing.
    std::filesystem::create_symlink("/dev/zero", zeroLink);
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string out = quoted(dir.file("out.wav"));
    struct Case {
        std::string args;
        const char* message;
    };
    // The bank cases pass a good MIDI file, so the refusal can only concern the bank. The cases
    // share one output path, which lets a single check after the loop cover them together.
    const Case cases[] = {
        {quoted(dir.path().string()) + " " + out, "is a directory"},
        {"/dev/zero " + out, "/dev/zero: not a regular file"},
        {quoted(zeroLink) + " " + out, "not a regular file"},
        {quoted(fifo) + " " + out, "not a regular file"},
        {quoted(dir.file("missing.mid")) + " " + out, "missing.mid: no such file"},
        {"--bank " + quoted(dir.path().string()) + " " + quoted(good) + " " + out, "is a directory"},
        {"--bank " + quoted(zeroLink) + " " + quoted(good) + " " + out, "not a regular file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const ToolRun run = tool(c.args);
        EXPECT_EQ(run.exitCode, 1) << run.output;
        EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
    }
    EXPECT_FALSE(std::filesystem::exists(dir.file("out.wav")));
}

TEST(RenderInput, DestinationsAreCheckedBeforeRenderingAndNeverLeftHalfWritten)
{
    kestreltest::ScratchDir dir("render-output");
    const std::string in = dir.file("in.mid"), link = dir.file("link.mid"), hard = dir.file("hard.mid");
    const Bytes midi = file(kNote + kEnd);
    writeBytes(in, midi);
    std::filesystem::create_symlink(in, link);
    // A hard link has another name and is no symbolic link, so comparing or resolving paths does
    // not reveal it; the tool has to recognise the file itself. The input must exist before this
    // link can be made.
    std::filesystem::create_hard_link(in, hard);
    // Root writes anywhere it may: a folder of the kernel's stands in for a read-only one then.
    std::string readOnly = "/sys/kestrel-render-test.wav";
    if (geteuid() != 0) {
        std::filesystem::create_directory(dir.file("locked"));
        // Read and execute without write lets the folder be entered and listed, but no file can be
        // created in it. Permission bits do not stop root, hence the other path above.
        std::filesystem::permissions(dir.file("locked"),
                                     std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
        readOnly = dir.file("locked/out.wav");
    }
    struct Case {
        std::string out;
        const char* message;
    };
    const Case cases[] = {
        {in, "it is the input file"},
        {link, "it is the input file"},
        {hard, "it is the input file"},
        {dir.file("missing/out.wav"), "no folder"},
        {dir.path().string(), "is a directory"},
        {"/dev/null", "not a regular file"},
        {readOnly, "cannot write"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.out);
        // The bundle does not exist, so a run that got as far as loading it would say "cannot
        // load". The absence of that message shows that the destination was checked earlier.
        const ToolRun run = tool("--bundle /nonexistent " + quoted(in) + " " + quoted(c.out));
        EXPECT_EQ(run.exitCode, 1) << run.output;
        EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
        EXPECT_EQ(run.output.find("cannot load"), std::string::npos) << "refused before the bundle is loaded";
    }
    EXPECT_TRUE(kestrelrender::readFile(in, 1 << 20) == midi) << "the input is untouched";

    // A render that fails after the check leaves neither the file nor its temporary.
    const std::string out = dir.file("out.wav");
    // This destination is acceptable, so the run passes the check and fails at loading, the step
    // after it.
    ToolRun run = tool("--bundle /nonexistent " + quoted(in) + " " + quoted(out));
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.output.find("cannot load"), std::string::npos) << run.output;
    // A render through a link writes the file it points to and keeps the link.
    const std::string wavLink = dir.file("wav-link");
    // Three bytes are no WAV file, so reading the target successfully later shows that its
    // contents were replaced.
    writeBytes(dir.file("target.wav"), {1, 2, 3});
    // The link's target is relative and resolves against the link's own folder, not the working
    // directory of the tool.
    std::filesystem::create_symlink("target.wav", wavLink);
    run = tool(quoted(in) + " " + quoted(wavLink));
    EXPECT_EQ(run.exitCode, 0) << run.output;
    // Renaming a finished file onto the link's own name would have replaced the link with a
    // regular file.
    EXPECT_TRUE(std::filesystem::is_symlink(wavLink));
    EXPECT_TRUE(kestrelrender::readWav(dir.file("target.wav")));

    std::vector<std::string> names;
    // The locked folder exists only when the test does not run as root, so it is left out to keep
    // one expected list.
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        if (entry.path().filename() != "locked") names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    // Comparing the whole listing catches a leftover temporary under whatever name, as well as an
    // out.wav from the failed render. Sorting is needed because directory iteration has no fixed
    // order.
    EXPECT_EQ(names, (std::vector<std::string>{"hard.mid", "in.mid", "link.mid", "target.wav", "wav-link"}));
}
