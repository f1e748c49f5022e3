/*
 * Drives a plug-in through a list of MIDI events and delivers the sound block by block, to a
 * caller's sink or collected in memory. Bank helpers cut one program's state out of a bank file,
 * for the caller to set on the plug-in before rendering. startProcessing has to succeed before a
 * render, since the render functions neither start nor stop the plug-in. WAV helpers store such
 * audio and read it back. Failures come back as false or an empty optional, in most cases with a
 * text for a caller that passed an error string.
 */
#include "render.h"

#include "wavoutput.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <memory>

#include "IPlugConfig.h"
#include "IPlugFxFormat.h"
#include "statechunk.h"

namespace kestrelrender {
namespace {
void setError(std::string* error, const std::string& text)
{
    if (error) *error = text;
}

constexpr int kPrograms = 64;
constexpr int32_t kPluginId = MakeFourCC('k', 's', 't', 'l');

// Finds the last point at or before the frame; the points must be sorted by frame. With points at
// 0 and 48000, frame 47999 gets the first and 48000 the second. A frame before the first point
// gets the first, and an empty list a static 120 bpm. The reference otherwise points into the
// caller's vector and lives no longer than that.
const TempoPoint& tempoAt(const std::vector<TempoPoint>& tempo, int64_t frame)
{
    static const TempoPoint fallback;
    if (tempo.empty()) return fallback;
    auto it =
        std::upper_bound(tempo.begin(), tempo.end(), frame, [](int64_t f, const TempoPoint& t) { return f < t.frame; });
    return it == tempo.begin() ? tempo.front() : *(it - 1);
}
}  // namespace

// The order is VST 3's: set-up while inactive, then activation, then processing. A refusal at one
// step keeps the later ones from being called.
bool startProcessing(vst3host::Plugin& plugin, double rate, int32_t maxBlock, std::string* error)
{
    if (plugin.setupProcessing(rate, maxBlock, V3_SAMPLE_32) != V3_OK) {
        setError(error, "the plug-in refused the processing set-up");
        return false;
    }
    if (plugin.setActive(true) != V3_OK || plugin.setProcessing(true) != V3_OK) {
        setError(error, "the plug-in refused to start processing");
        return false;
    }
    return true;
}

// The points have offset 0, so the result can be passed as extraFirst to put the parameters at
// their defaults in the first block.
std::vector<vst3host::ParamPoint> defaultParameters(const vst3host::Plugin& plugin)
{
    std::vector<vst3host::ParamPoint> out;
    // Hidden parameters (the controllers the MIDI mapping names) have no default to restore.
    for (const auto& info : plugin.parameterInfos())
        if (!(info.flags & (V3_PARAM_READ_ONLY | V3_PARAM_IS_BYPASS | V3_PARAM_IS_HIDDEN)))
            out.push_back({info.id, 0, info.defaultNormalized});
    return out;
}

// Keeps the whole render in memory; for long output, renderBlocks with a sink needs only a block
// at a time. A stop request makes the result shorter than settings.frames.
Stereo render(vst3host::Plugin& plugin, const std::vector<MidiEvent>& events, const RenderSettings& settings,
              const std::vector<vst3host::ParamPoint>& extraFirst)
{
    Stereo out;
    const auto frames = static_cast<size_t>(std::max<int64_t>(settings.frames, 0));
    out.left.reserve(frames);
    out.right.reserve(frames);
    renderBlocks(
        plugin, events, settings,
        [&](const float* l, const float* r, size_t n) {
            out.left.insert(out.left.end(), l, l + n);
            out.right.insert(out.right.end(), r, r + n);
        },
        extraFirst);
    return out;
}

// Cuts the render into process calls, each with the events, parameter changes and tempo of its own
// stretch. Events must be in time order, because one index walks through them once; those at or
// past the end are not sent. The sink's pointers are good only during its call, as the buffers
// belong to that block.
void renderBlocks(vst3host::Plugin& plugin, const std::vector<MidiEvent>& events, const RenderSettings& settings,
                  const BlockSink& sink, const std::vector<vst3host::ParamPoint>& extraFirst)
{
    const int64_t frames = std::max<int64_t>(settings.frames, 0);
    const int32_t block = std::max<int32_t>(settings.block, 1);
    const std::vector<float> silence(static_cast<size_t>(block), 0.0f);

    // Controllers reach the plug-in as the parameters it maps them to (channel 1 only, as asked).
    std::map<int, std::optional<uint32_t>> mapping;
    // Remembers each answer, also an empty one for an unmapped controller, so the plug-in is asked
    // once per pair. Controller numbers stay below 256, which keeps the keys of different channels
    // apart.
    const auto mapped = [&](int16_t channel, int16_t controller) {
        const int key = channel * 256 + controller;
        auto it = mapping.find(key);
        if (it == mapping.end())
            it = mapping.emplace(key, plugin.midiControllerAssignment(0, channel, controller)).first;
        return it->second;
    };

    size_t next = 0;
    // The stop flag is looked at between blocks only, so a block under way is always finished and
    // delivered.
    for (int64_t pos = 0; pos < frames && !(settings.stop && *settings.stop); pos += block) {
        vst3host::ProcessCall call;
        // The last block may be short: 1000 frames in blocks of 256 give 256, 256, 256 and 232.
        call.frames = static_cast<int32_t>(std::min<int64_t>(block, frames - pos));
        if (pos == 0) call.paramChanges = extraFirst;
        for (; next < events.size() && events[next].frame < pos + call.frames; ++next) {
            const MidiEvent& m = events[next];
            // Position inside the block: frame 300 in the block that starts at 256 has offset 44.
            // An event before the block is moved to its start.
            const auto offset = static_cast<int32_t>(std::max<int64_t>(m.frame - pos, 0));
            const auto channel = static_cast<int16_t>(m.status & 0x0F);
            switch (m.status & 0xF0) {
            case 0x90:
                // By MIDI convention a note-on with velocity 0 is a note-off; it falls through and
                // gets release velocity 0.
                if (m.data2 > 0) {
                    call.events.push_back(vst3host::noteOn(offset, channel, m.data1, m.data2 / 127.0f));
                    break;
                }
                [[fallthrough]];
            case 0x80:
                call.events.push_back(
                    vst3host::noteOff(offset, channel, m.data1, (m.status & 0xF0) == 0x80 ? m.data2 / 127.0f : 0.0f));
                break;
            case 0xA0: {
                v3_event e;
                std::memset(&e, 0, sizeof e);
                e.sample_offset = offset;
                e.type = V3_EVENT_POLY_PRESSURE;
                e.poly_pressure.channel = channel;
                e.poly_pressure.pitch = m.data1;
                e.poly_pressure.pressure = m.data2 / 127.0f;
                // No note ID is given, so the note is identified by channel and pitch.
                e.poly_pressure.note_id = -1;
                call.events.push_back(e);
                break;
            }
            case 0xB0:
                if (auto id = mapped(channel, m.data1)) call.paramChanges.push_back({*id, offset, m.data2 / 127.0});
                break;
            case 0xD0:
                // 128 and, below, 129 are the numbers VST 3 gives to channel pressure and pitch
                // bend, just past the 128 MIDI controllers.
                if (auto id = mapped(channel, 128)) call.paramChanges.push_back({*id, offset, m.data1 / 127.0});
                break;
            case 0xE0:
                // The bend has 14 bits with the high seven in data2: the centre, data2 64 and
                // data1 0, is 8192 / 16383, a hair above one half.
                if (auto id = mapped(channel, 129))
                    call.paramChanges.push_back({*id, offset, (m.data2 * 128 + m.data1) / 16383.0});
                break;
            // Program changes and system messages are dropped.
            default: break;
            }
        }
        if (!settings.tempo.empty()) {
            // The tempo is taken at the block's first frame, so a change inside a block is seen by
            // the plug-in from the next block on.
            const TempoPoint& t = tempoAt(settings.tempo, pos);
            // Quarters since the tempo point are added to its own position: 24000 frames at 48000
            // Hz and 120 bpm are 0.5 s, thus 1 quarter.
            const double ppq = t.ppq + static_cast<double>(pos - t.frame) / settings.rate * t.bpm / 60.0;
            call.context = vst3host::makeContext(settings.rate, t.bpm, pos, ppq, true);
        }
        plugin.process(call);
        const size_t n = static_cast<size_t>(call.frames);
        // Without an output the sink gets silence, and a mono output goes to both sides.
        const float* l = call.out32.size() > 0 ? call.out32[0].data() : silence.data();
        const float* r = call.out32.size() > 1 ? call.out32[1].data() : l;
        sink(l, r, n);
    }
}

bool writeWav(const std::string& path, const Stereo& audio, double rate, std::string* error)
{
    WavOutput out;
    if (!out.open(path, rate, {}, error)) return false;
    // Channels of unequal length are cut to the shorter one, so neither is read past its end.
    const size_t frames = std::min(audio.left.size(), audio.right.size());
    out.write(audio.left.data(), audio.right.data(), frames);
    // The result of write is not looked at, because a failed write is reported by the commit.
    return out.commit(error);
}

std::optional<Stereo> readWav(const std::string& path, double* rate, std::string* error)
{
    SF_INFO info;
    std::memset(&info, 0, sizeof info);
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    if (!f) {
        // With no handle, libsndfile gives the reason for the failed open.
        setError(error, "cannot read " + path + ": " + sf_strerror(nullptr));
        return std::nullopt;
    }
    std::vector<float> interleaved(static_cast<size_t>(info.frames) * static_cast<size_t>(std::max(info.channels, 1)));
    const sf_count_t got = sf_readf_float(f, interleaved.data(), info.frames);
    sf_close(f);
    if (got != info.frames || info.channels < 1) {
        setError(error, "cannot read all of " + path);
        return std::nullopt;
    }
    Stereo out;
    const auto n = static_cast<size_t>(info.frames), c = static_cast<size_t>(info.channels);
    out.left.resize(n);
    out.right.resize(n);
    for (size_t i = 0; i < n; ++i) {
        out.left[i] = interleaved[i * c];
        // A mono file fills both sides from its one channel; channels after the second are
        // ignored.
        out.right[i] = interleaved[i * c + (c > 1 ? 1 : 0)];
    }
    if (rate) *rate = info.samplerate;
    return out;
}

// Accepts a plain index or the panel's B-N, both counted from 1: "2-5" is 1 * 8 + 4 = 12, the same
// as "12". At most three digits are allowed, which keeps std::stoi from overflowing. "-3" is
// refused for its empty bank part, and "1-2-3" because "2-3" is not all digits.
std::optional<int> parseProgram(const std::string& text)
{
    const auto digits = [](const std::string& s) {
        return !s.empty() && s.size() <= 3 &&
               std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    const size_t dash = text.find('-');
    if (dash == std::string::npos) {
        if (!digits(text)) return std::nullopt;
        const int n = std::stoi(text);
        return n < kPrograms ? std::optional<int>(n) : std::nullopt;
    }
    const std::string bank = text.substr(0, dash), number = text.substr(dash + 1);
    if (!digits(bank) || !digits(number)) return std::nullopt;
    const int b = std::stoi(bank), n = std::stoi(number);
    if (b < 1 || b > 8 || n < 1 || n > 8) return std::nullopt;
    return (b - 1) * 8 + (n - 1);
}

namespace {
// The readers take at most 2 GiB; bank files are far smaller.
std::optional<IByteChunk> chunkOf(const std::vector<uint8_t>& bytes)
{
    if (bytes.size() > static_cast<size_t>(std::numeric_limits<int>::max())) return std::nullopt;
    IByteChunk chunk;
    if (!bytes.empty()) chunk.PutBytes(bytes.data(), static_cast<int>(bytes.size()));
    return chunk;
}

// Has the shape ReadBankRecords wants for its callback, which is why the last parameter is there
// unused. A negative result means that no state could be read at pos.
int stateEnd(const IByteChunk& chunk, int pos, void*)
{
    return readStateChunk(chunk, pos, false).end;
}
}  // namespace

std::optional<size_t> stateChunkLength(const std::vector<uint8_t>& bytes, size_t pos)
{
    const auto chunk = chunkOf(bytes);
    // Once pos is known to lie within a chunk whose size fits an int, the cast below cannot
    // overflow.
    if (!chunk || pos > bytes.size()) return std::nullopt;
    const int end = stateEnd(*chunk, static_cast<int>(pos), nullptr);
    if (end < 0) return std::nullopt;
    return static_cast<size_t>(end) - pos;
}

// Walks the bank's records, picks the program's state and rebuilds it in the form a host would
// restore. The name comes from the bank's record and not from the state itself. name is written
// only on success.
std::optional<std::vector<uint8_t>> programStateFromBank(const std::vector<uint8_t>& bank, int program,
                                                         std::string* name, std::string* error)
{
    if (program < 0 || program >= kPrograms) {
        setError(error, "program index out of range 0..63");
        return std::nullopt;
    }
    const auto file = chunkOf(bank);
    // An FXB header starts with CcnK and holds the plug-in's ID at byte 16, high byte first.
    if (!file || !fxfile::HasFourCC(*file, 0, "CcnK") || fxfile::GetInt32BE(*file, 16) != kPluginId) {
        setError(error, "not a bank of this instrument");
        return std::nullopt;
    }
    if (!fxfile::HasFourCC(*file, 8, "FBCh")) {
        setError(error, "only the opaque-chunk bank form (FBCh) is read");
        return std::nullopt;
    }
    const int start = fxfile::BankChunkStart(*file);
    if (start < 0) {
        setError(error, "bank ends in its header");
        return std::nullopt;
    }
    std::vector<fxfile::BankRecord> records;
    if (fxfile::ReadBankRecords(*file, start, kPrograms, stateEnd, nullptr, records) < 0) {
        setError(error, "bank is damaged at program " + std::to_string(records.size()));
        return std::nullopt;
    }
    const fxfile::BankRecord& record = records[static_cast<size_t>(program)];
    if (!record.initialized) {
        setError(error, "program " + std::to_string(program) + " of the bank is empty");
        return std::nullopt;
    }
    // Marks where the program's state stops, so that the copy below does not run into the next
    // record.
    const int end = stateEnd(*file, record.statePos, nullptr);

    // Host-restore form: the chunk names the program and its slot, so the instance makes it
    // current under the bank's name; the rest of the chunk is taken as it stands.
    IByteChunk state;
    int rest = record.statePos;
    // Only a state with the version magic carries a program number and a name to replace. Any
    // other is copied whole, with rest still at its start.
    if (isNewVersion_2_4_2(*file, record.statePos)) {
        int32_t storedProgram = 0;
        WDL_String storedName;
        // The stored number and name are read only to step over them; rest ends up at the first
        // byte after both.
        rest = file->Get(&storedProgram, record.statePos + kVersionMagicLength);
        rest = rest < 0 ? -1 : file->GetStr(storedName, rest);
        if (rest < 0) {
            setError(error, "bank is damaged at program " + std::to_string(program));
            return std::nullopt;
        }
        const int32_t slot = program;
        state.PutBytes(versionMagic, kVersionMagicLength);
        state.Put(&slot);
        state.PutStr(record.name.c_str());
    }
    // Copies the bytes from rest up to, but not including, end.
    state.PutBytes(file->GetData() + rest, end - rest);
    const int32_t bypass = 0;
    state.Put(&bypass);
    if (name) *name = record.name;
    return std::vector<uint8_t>(state.GetData(), state.GetData() + state.Size());
}

// Only these two exact names mean factory banks inside the bundle; a file of the user's called
// init has to be given as ./init.
std::string bankPath(const std::string& option, const std::string& bundle)
{
    if (option == "poly800" || option == "init") return bundle + "/Contents/Resources/" + option + ".fxb";
    return option;
}

}  // namespace kestrelrender
