#include "render.h"

#include "wavoutput.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>

namespace kestrelrender {
namespace {
void setError(std::string* error, const std::string& text)
{
    if (error) *error = text;
}

int32_t readLe32(const std::vector<uint8_t>& b, size_t pos)
{
    return static_cast<int32_t>(static_cast<uint32_t>(b[pos]) | static_cast<uint32_t>(b[pos + 1]) << 8 |
                                static_cast<uint32_t>(b[pos + 2]) << 16 | static_cast<uint32_t>(b[pos + 3]) << 24);
}

void appendLe32(std::vector<uint8_t>& b, int32_t v)
{
    const auto u = static_cast<uint32_t>(v);
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(u >> (8 * i)));
}

bool bytesAre(const std::vector<uint8_t>& b, size_t pos, const char* text)
{
    const size_t n = std::strlen(text);
    return pos + n <= b.size() && std::memcmp(b.data() + pos, text, n) == 0;
}

constexpr char kMagic[] = "Kestrel_2.4.2";
constexpr size_t kMagicLength = sizeof kMagic - 1;
constexpr int kPrograms = 64;

const TempoPoint& tempoAt(const std::vector<TempoPoint>& tempo, int64_t frame)
{
    static const TempoPoint fallback;
    if (tempo.empty()) return fallback;
    auto it =
        std::upper_bound(tempo.begin(), tempo.end(), frame, [](int64_t f, const TempoPoint& t) { return f < t.frame; });
    return it == tempo.begin() ? tempo.front() : *(it - 1);
}
}  // namespace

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
    for (const auto& info : plugin.parameterInfos())
        if (!(info.flags & (V3_PARAM_READ_ONLY | V3_PARAM_IS_BYPASS)))
            out.push_back({info.id, 0, info.defaultNormalized});
    return out;
}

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

void renderBlocks(vst3host::Plugin& plugin, const std::vector<MidiEvent>& events, const RenderSettings& settings,
                  const BlockSink& sink, const std::vector<vst3host::ParamPoint>& extraFirst)
{
    const int64_t frames = std::max<int64_t>(settings.frames, 0);
    const int32_t block = std::max<int32_t>(settings.block, 1);
    const std::vector<float> silence(static_cast<size_t>(block), 0.0f);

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
        const float* l = call.out32.size() > 0 ? call.out32[0].data() : silence.data();
        const float* r = call.out32.size() > 1 ? call.out32[1].data() : l;
        sink(l, r, n);
    }
}

bool writeWav(const std::string& path, const Stereo& audio, double rate, std::string* error)
{
    WavOutput out;
    if (!out.open(path, rate, {}, error)) return false;
    const size_t frames = std::min(audio.left.size(), audio.right.size());
    out.write(audio.left.data(), audio.right.data(), frames);
    return out.commit(error);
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

std::optional<size_t> stateChunkLength(const std::vector<uint8_t>& bytes, size_t pos)
{
    // 64-bit arithmetic with a check before every step: no count is trusted past the end.
    const int64_t end = static_cast<int64_t>(bytes.size());
    int64_t p = static_cast<int64_t>(pos);
    const auto skip = [&](int64_t n) { return n >= 0 && p + n <= end ? (p += n, true) : false; };
    const auto count = [&](int32_t& v) {
        if (p + 4 > end) return false;
        v = readLe32(bytes, static_cast<size_t>(p));
        p += 4;
        return true;
    };
    int32_t v = 0;
    if (bytesAre(bytes, pos, kMagic)) {
        p += kMagicLength;
        if (!count(v) || !count(v) || !skip(v)) return std::nullopt;
    }
    if (!skip(80 * 8) || !count(v) || (v > 0 && !skip(4 * static_cast<int64_t>(v)))) return std::nullopt;
    int32_t steps = 0;
    if (!count(steps)) return std::nullopt;
    for (int32_t s = 0; s < steps; ++s) {
        int32_t notes = 0;
        if (!skip(1) || !count(notes) || (notes > 0 && !skip(8 * static_cast<int64_t>(notes)))) return std::nullopt;
    }
    int32_t trailer = 0;
    if (!count(trailer)) return std::nullopt;
    if (trailer > 0 && !skip(5)) return std::nullopt;
    return static_cast<size_t>(p) - pos;
}

std::optional<std::vector<uint8_t>> programStateFromBank(const std::vector<uint8_t>& bank, int program,
                                                         std::string* name, std::string* error)
{
    if (program < 0 || program >= kPrograms) {
        setError(error, "program index out of range 0..63");
        return std::nullopt;
    }
    if (bank.size() < 160 || !bytesAre(bank, 0, "CcnK") || !bytesAre(bank, 16, "kstl")) {
        setError(error, "not a bank of this instrument");
        return std::nullopt;
    }
    if (!bytesAre(bank, 8, "FBCh")) {
        setError(error, "only the opaque-chunk bank form (FBCh) is read");
        return std::nullopt;
    }
    size_t pos = bytesAre(bank, 160, "tffp") ? 168 : 160;
    if (pos > bank.size()) {
        setError(error, "bank ends in its header");
        return std::nullopt;
    }
    for (int slot = 0; slot < kPrograms; ++slot) {
        const auto damaged = [&] {
            setError(error, "bank is damaged at program " + std::to_string(slot));
            return std::nullopt;
        };
        if (pos + 4 > bank.size()) return damaged();
        const int32_t n = readLe32(bank, pos);
        pos += 4;
        if (n < 0 || static_cast<size_t>(n) + 1 > bank.size() - pos) return damaged();
        std::string slotName(reinterpret_cast<const char*>(bank.data() + pos), static_cast<size_t>(n));
        slotName = slotName.substr(0, std::min<size_t>(slotName.find('\0'), 255));
        pos += static_cast<size_t>(n);
        const bool initialised = bank[pos++] != 0;
        if (!initialised) {
            if (slot == program) {
                setError(error, "program " + std::to_string(slot) + " of the bank is empty");
                return std::nullopt;
            }
            continue;
        }
        const auto length = stateChunkLength(bank, pos);
        if (!length) return damaged();
        if (slot == program) {
            // Host-restore form: the chunk names the program and its slot, so the instance makes it
            // current under the bank's name; the rest of the chunk is taken as it stands.
            std::vector<uint8_t> state;
            size_t rest = pos;
            if (bytesAre(bank, pos, kMagic)) {
                state.insert(state.end(), kMagic, kMagic + kMagicLength);
                appendLe32(state, program);
                appendLe32(state, static_cast<int32_t>(slotName.size()));
                state.insert(state.end(), slotName.begin(), slotName.end());
                rest = pos + kMagicLength + 4;
                rest += 4 + static_cast<size_t>(readLe32(bank, rest));
            }
            state.insert(state.end(), bank.begin() + static_cast<std::ptrdiff_t>(rest),
                         bank.begin() + static_cast<std::ptrdiff_t>(pos + *length));
            appendLe32(state, 0);  // not bypassed
            if (name) *name = slotName;
            return state;
        }
        pos += *length;
    }
    setError(error, "program not found");
    return std::nullopt;
}

std::string bankPath(const std::string& option, const std::string& bundle)
{
    if (option == "poly800" || option == "init") return bundle + "/Contents/Resources/" + option + ".fxb";
    return option;
}

}  // namespace kestrelrender
