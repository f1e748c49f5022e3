#include "render.h"

#include <sndfile.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <map>
#include <memory>

#include <smf.h>

#include "IPlugConfig.h"
#include "IPlugFxFormat.h"
#include "statechunk.h"

namespace kestrelrender {
namespace {
void setError(std::string* error, const std::string& text)
{
    if (error) *error = text;
}

bool bytesAre(const std::vector<uint8_t>& b, size_t pos, const char* text)
{
    const size_t n = std::strlen(text);
    return pos + n <= b.size() && std::memcmp(b.data() + pos, text, n) == 0;
}

constexpr int kPrograms = 64;
constexpr int32_t kPluginId = MakeFourCC('k', 's', 't', 'l');

const TempoPoint& tempoAt(const std::vector<TempoPoint>& tempo, int64_t frame)
{
    static const TempoPoint fallback;
    if (tempo.empty()) return fallback;
    auto it =
        std::upper_bound(tempo.begin(), tempo.end(), frame, [](int64_t f, const TempoPoint& t) { return f < t.frame; });
    return it == tempo.begin() ? tempo.front() : *(it - 1);
}
}  // namespace

std::optional<MidiFile> readMidiFile(const std::string& path, double rate, std::string* error)
{
    struct SmfDelete {
        void operator()(smf_t* s) const { smf_delete(s); }
    };
    // The chunk structure is checked first: the library's own refusal of a cut file leaks.
    const auto bytes = readFile(path, 64u << 20, error);
    if (!bytes) return std::nullopt;
    const auto be32 = [&](size_t pos) {
        return static_cast<uint32_t>((*bytes)[pos]) << 24 | static_cast<uint32_t>((*bytes)[pos + 1]) << 16 |
               static_cast<uint32_t>((*bytes)[pos + 2]) << 8 | (*bytes)[pos + 3];
    };
    bool wellFormed = bytesAre(*bytes, 0, "MThd") && bytes->size() >= 14 && be32(4) >= 6;
    for (size_t pos = 0; wellFormed && pos < bytes->size();) {
        wellFormed = pos + 8 <= bytes->size() && be32(pos + 4) <= bytes->size() - pos - 8;
        if (wellFormed) pos += 8 + be32(pos + 4);
    }
    std::unique_ptr<smf_t, SmfDelete> smf(
        wellFormed ? smf_load_from_memory(bytes->data(), static_cast<int>(bytes->size())) : nullptr);
    if (!smf) {
        setError(error, "cannot read MIDI file " + path);
        return std::nullopt;
    }
    MidiFile file;
    const auto toFrame = [rate](double seconds) { return static_cast<int64_t>(std::llround(seconds * rate)); };

    for (int i = 0;; ++i) {
        const smf_tempo_t* t = smf_get_tempo_by_number(smf.get(), i);
        if (!t) break;
        TempoPoint p;
        p.frame = toFrame(t->time_seconds);
        p.bpm = 60e6 / (t->microseconds_per_quarter_note > 0 ? t->microseconds_per_quarter_note : 500000);
        p.ppq = smf->ppqn > 0 ? static_cast<double>(t->time_pulses) / smf->ppqn : 0.0;
        if (!file.tempo.empty() && file.tempo.back().frame == p.frame)
            file.tempo.back() = p;
        else
            file.tempo.push_back(p);
    }
    if (file.tempo.empty() || file.tempo.front().frame != 0) file.tempo.insert(file.tempo.begin(), TempoPoint{});

    smf_rewind(smf.get());
    while (smf_event_t* e = smf_get_next_event(smf.get())) {
        if (smf_event_is_metadata(e) || smf_event_is_sysex(e) || e->midi_buffer_length < 1) continue;
        const uint8_t status = e->midi_buffer[0];
        if (status < 0x80 || status >= 0xF0) continue;
        if ((status & 0xF0) == 0xC0) {
            ++file.skippedProgramChanges;
            continue;
        }
        MidiEvent m;
        m.frame = toFrame(e->time_seconds);
        m.status = status;
        m.data1 = e->midi_buffer_length > 1 ? e->midi_buffer[1] & 0x7F : 0;
        m.data2 = e->midi_buffer_length > 2 ? e->midi_buffer[2] & 0x7F : 0;
        file.events.push_back(m);
    }
    file.lengthFrames = toFrame(smf_get_length_seconds(smf.get()));
    if (!file.events.empty()) file.lengthFrames = std::max(file.lengthFrames, file.events.back().frame);
    return file;
}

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

std::vector<vst3host::ParamPoint> defaultParameters(const vst3host::Plugin& plugin)
{
    std::vector<vst3host::ParamPoint> out;
    // Hidden parameters (the controllers the MIDI mapping names) have no default to restore.
    for (const auto& info : plugin.parameterInfos())
        if (!(info.flags & (V3_PARAM_READ_ONLY | V3_PARAM_IS_BYPASS | V3_PARAM_IS_HIDDEN)))
            out.push_back({info.id, 0, info.defaultNormalized});
    return out;
}

Stereo render(vst3host::Plugin& plugin, const std::vector<MidiEvent>& events, const RenderSettings& settings,
              const std::vector<vst3host::ParamPoint>& extraFirst)
{
    Stereo out;
    const int64_t frames = std::max<int64_t>(settings.frames, 0);
    const int32_t block = std::max<int32_t>(settings.block, 1);
    out.left.reserve(static_cast<size_t>(frames));
    out.right.reserve(static_cast<size_t>(frames));

    // Controllers reach the plug-in as the parameters it maps them to (channel 1 only, as asked).
    std::map<int, std::optional<uint32_t>> mapping;
    const auto mapped = [&](int16_t channel, int16_t controller) {
        const int key = channel * 256 + controller;
        auto it = mapping.find(key);
        if (it == mapping.end())
            it = mapping.emplace(key, plugin.midiControllerAssignment(0, channel, controller)).first;
        return it->second;
    };

    size_t next = 0;
    for (int64_t pos = 0; pos < frames; pos += block) {
        vst3host::ProcessCall call;
        call.frames = static_cast<int32_t>(std::min<int64_t>(block, frames - pos));
        if (pos == 0) call.paramChanges = extraFirst;
        for (; next < events.size() && events[next].frame < pos + call.frames; ++next) {
            const MidiEvent& m = events[next];
            const auto offset = static_cast<int32_t>(std::max<int64_t>(m.frame - pos, 0));
            const auto channel = static_cast<int16_t>(m.status & 0x0F);
            switch (m.status & 0xF0) {
            case 0x90:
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
                e.poly_pressure.note_id = -1;
                call.events.push_back(e);
                break;
            }
            case 0xB0:
                if (auto id = mapped(channel, m.data1)) call.paramChanges.push_back({*id, offset, m.data2 / 127.0});
                break;
            case 0xD0:
                if (auto id = mapped(channel, 128)) call.paramChanges.push_back({*id, offset, m.data1 / 127.0});
                break;
            case 0xE0:
                if (auto id = mapped(channel, 129))
                    call.paramChanges.push_back({*id, offset, (m.data2 * 128 + m.data1) / 16383.0});
                break;
            default: break;
            }
        }
        if (!settings.tempo.empty()) {
            const TempoPoint& t = tempoAt(settings.tempo, pos);
            const double ppq = t.ppq + static_cast<double>(pos - t.frame) / settings.rate * t.bpm / 60.0;
            call.context = vst3host::makeContext(settings.rate, t.bpm, pos, ppq, true);
        }
        plugin.process(call);
        const size_t n = static_cast<size_t>(call.frames);
        const auto& l = call.out32.size() > 0 ? call.out32[0] : std::vector<float>(n, 0.0f);
        const auto& r = call.out32.size() > 1 ? call.out32[1] : l;
        out.left.insert(out.left.end(), l.begin(), l.begin() + static_cast<std::ptrdiff_t>(n));
        out.right.insert(out.right.end(), r.begin(), r.begin() + static_cast<std::ptrdiff_t>(n));
    }
    return out;
}

bool writeWav(const std::string& path, const Stereo& audio, double rate, std::string* error)
{
    SF_INFO info;
    std::memset(&info, 0, sizeof info);
    info.samplerate = static_cast<int>(std::lround(rate));
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!f) {
        setError(error, "cannot write " + path + ": " + sf_strerror(nullptr));
        return false;
    }
    // The peak chunk carries a time stamp: without it, equal renders give equal files.
    sf_command(f, SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
    std::vector<float> interleaved(audio.left.size() * 2);
    for (size_t i = 0; i < audio.left.size(); ++i) {
        interleaved[2 * i] = audio.left[i];
        interleaved[2 * i + 1] = i < audio.right.size() ? audio.right[i] : 0.0f;
    }
    const auto frames = static_cast<sf_count_t>(audio.left.size());
    const bool ok = sf_writef_float(f, interleaved.data(), frames) == frames;
    if (!ok) setError(error, "cannot write " + path + ": " + sf_strerror(f));
    return sf_close(f) == 0 && ok;
}

std::optional<Stereo> readWav(const std::string& path, double* rate, std::string* error)
{
    SF_INFO info;
    std::memset(&info, 0, sizeof info);
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    if (!f) {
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
        out.right[i] = interleaved[i * c + (c > 1 ? 1 : 0)];
    }
    if (rate) *rate = info.samplerate;
    return out;
}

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

int stateEnd(const IByteChunk& chunk, int pos, void*)
{
    return readStateChunk(chunk, pos, false).end;
}
}  // namespace

std::optional<size_t> stateChunkLength(const std::vector<uint8_t>& bytes, size_t pos)
{
    const auto chunk = chunkOf(bytes);
    if (!chunk || pos > bytes.size()) return std::nullopt;
    const int end = stateEnd(*chunk, static_cast<int>(pos), nullptr);
    if (end < 0) return std::nullopt;
    return static_cast<size_t>(end) - pos;
}

std::optional<std::vector<uint8_t>> programStateFromBank(const std::vector<uint8_t>& bank, int program,
                                                         std::string* name, std::string* error)
{
    if (program < 0 || program >= kPrograms) {
        setError(error, "program index out of range 0..63");
        return std::nullopt;
    }
    const auto file = chunkOf(bank);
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
    const int end = stateEnd(*file, record.statePos, nullptr);

    // Host-restore form: the chunk names the program and its slot, so the instance makes it
    // current under the bank's name; the rest of the chunk is taken as it stands.
    IByteChunk state;
    int rest = record.statePos;
    if (isNewVersion_2_4_2(*file, record.statePos)) {
        int32_t storedProgram = 0;
        WDL_String storedName;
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
    state.PutBytes(file->GetData() + rest, end - rest);
    const int32_t bypass = 0;
    state.Put(&bypass);
    if (name) *name = record.name;
    return std::vector<uint8_t>(state.GetData(), state.GetData() + state.Size());
}

std::string bankPath(const std::string& option, const std::string& bundle)
{
    if (option == "poly800" || option == "init") return bundle + "/Contents/Resources/" + option + ".fxb";
    return option;
}

std::optional<std::vector<uint8_t>> readFile(const std::string& path, size_t maxBytes, std::string* error)
{
    struct stat st;
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        setError(error, "no such file: " + path);
        return std::nullopt;
    }
    if (static_cast<uint64_t>(st.st_size) > maxBytes) {
        setError(error, path + " is too large");
        return std::nullopt;
    }
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.good() && !in.eof()) {
        setError(error, "cannot read " + path);
        return std::nullopt;
    }
    return bytes;
}
}  // namespace kestrelrender
