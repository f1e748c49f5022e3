// The pieces of the Ardour state round trip that are not Ardour's:
//   ardour_state_check preset BUNDLE PROGRAM OUT.vstpreset
//       a VST 3 preset file holding the host state of factory program PROGRAM (poly800.fxb)
//   ardour_state_check session BUNDLE PROGRAM "NAME=VALUE" SAVED.ardour RELOADED.ardour PARAMS.txt
//       Kestrel's state in both session files is the host state of that factory program with
//       the one parameter edit, and the reloaded Ardour's parameter values (one "index value"
//       a line) agree with it
//   ardour_state_check sound SAVED.wav RELOADED.wav
//       both exports play the same note alike: onset, level over time and pitch
// Exit status 0 when all is well; the reasons on stderr.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "Vst3Host.h"
#include "audible.h"
#include "render.h"
#include "tone_analysis.h"

namespace {
// The result is the exit status of a failed run, so a caller can print its reason and leave in one
// statement.
int fail(const std::string& text)
{
    std::fprintf(stderr, "FAIL: %s\n", text.c_str());
    return 1;
}

// Lowest byte first: 0x0102 in 4 bytes becomes 02 01 00 00. bytes may be at most 8, the width of
// value.
void putLe(std::vector<uint8_t>& out, uint64_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

void putText(std::vector<uint8_t>& out, const std::string& text)
{
    out.insert(out.end(), text.begin(), text.end());
}

// The preset file of VST 3: "VST3", version 1, the class id as 32 hex digits, the offset of
// the chunk list; the component state; the list with one entry "Comp" (all little-endian).
std::vector<uint8_t> presetFile(const vst3host::ClassId& cid, const std::vector<uint8_t>& state)
{
    std::vector<uint8_t> out;
    putText(out, "VST3");
    putLe(out, 1, 4);
    for (uint8_t b : cid) {
        // Two digits and the terminating null. The 16 bytes of a class id thus give the 32
        // characters of the header.
        char hex[3];
        std::snprintf(hex, sizeof hex, "%02X", b);
        putText(out, hex);
    }
    // The 8 added are for the offset field itself, which is written next. With a 16-byte class id
    // the header is 40 + 8 = 48 bytes long, so a state of 100 bytes lies at 48 and the list at
    // 148.
    const size_t header = out.size() + 8;
    putLe(out, header + state.size(), 8);
    out.insert(out.end(), state.begin(), state.end());
    putText(out, "List");
    putLe(out, 1, 4);
    putText(out, "Comp");
    // The entry gives the position of the state from the start of the file, then its size;
    // sessionState reads the two back in this order.
    putLe(out, header, 8);
    putLe(out, state.size(), 8);
    return out;
}

// The host state of a factory program (state chunk and bypass value), with the bundle's
// class id and parameter list.
struct FactoryProgram {
    std::vector<uint8_t> state;
    std::string name;
    vst3host::ClassId cid;
    // Holds visible parameters only, so its size is also the number of values expected from
    // Ardour.
    std::vector<vst3host::ParamInfo> params;
};

// The state and the name come from the bank file, the class id and the parameters from the loaded
// bundle. The first step that fails prints its reason and ends the function without a result.
std::optional<FactoryProgram> factoryProgram(const std::string& bundle, const std::string& programText)
{
    std::string error;
    // Hides the outer function of the same name, whose int could not be returned here; this one
    // prints the same way but gives an empty optional.
    const auto fail = [&](const std::string& text) {
        std::fprintf(stderr, "FAIL: %s\n", text.c_str());
        return std::nullopt;
    };
    const auto program = kestrelrender::parseProgram(programText);
    if (!program) return fail("no program " + programText);
    const auto bank = kestrelrender::readFile(kestrelrender::bankPath("poly800", bundle), 1u << 20, &error);
    if (!bank) return fail(error);
    FactoryProgram out;
    const auto state = kestrelrender::programStateFromBank(*bank, *program, &out.name, &error);
    if (!state) return fail(error);
    out.state = *state;
    const auto module = vst3host::Module::load(bundle, &error);
    if (!module) return fail(error);
    // If several classes had this category, the last one would be kept.
    for (const auto& c : module->classes())
        if (c.category == "Audio Module Class") out.cid = c.cid;
    if (out.cid.size() != 16) return fail("the bundle has no audio module class");
    const auto plugin = module->createPlugin(out.cid, &error);
    if (!plugin) return fail(error);
    // Ardour lists the visible parameters only, not the hidden controller ids.
    for (const auto& info : plugin->parameterInfos())
        if (!(info.flags & V3_PARAM_IS_HIDDEN)) out.params.push_back(info);
    return out;
}

// Every parameter's plain value as the bundle reports it to a host for this state.
std::optional<std::vector<double>> hostValues(const std::string& bundle, const vst3host::ClassId& cid,
                                              const std::vector<uint8_t>& state)
{
    // The state is loaded into an instance made for this call, so the values cannot carry anything
    // over from an earlier one.
    std::string error;
    const auto module = vst3host::Module::load(bundle, &error);
    if (!module) {
        std::fprintf(stderr, "FAIL: %s\n", error.c_str());
        return std::nullopt;
    }
    const auto plugin = module->createPlugin(cid, &error);
    if (!plugin || plugin->setState(state) != V3_OK) {
        std::fprintf(stderr, "FAIL: the saved state does not load into a fresh instance %s\n", error.c_str());
        return std::nullopt;
    }
    // Values stand in the order of the bundle's parameter indices, hidden parameters included;
    // checkSession relies on this when it looks one up by index.
    std::vector<double> out;
    for (int32_t i = 0; i < plugin->parameterCount(); ++i)
        out.push_back(
            plugin->normalizedToPlain(static_cast<uint32_t>(i), plugin->parameterNormalized(static_cast<uint32_t>(i))));
    return out;
}

int writePreset(const std::string& bundle, const std::string& programText, const std::string& path)
{
    const auto program = factoryProgram(bundle, programText);
    // factoryProgram has printed the reason already, so only the status is left to return.
    if (!program) return 1;
    const auto bytes = presetFile(program->cid, program->state);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out.good()) return fail("cannot write " + path);
    std::printf("program %s \"%s\": %zu state bytes\n", programText.c_str(), program->name.c_str(),
                program->state.size());
    return 0;
}

// Binary mode keeps the bytes as they are. An empty file gives an empty string; only a file that
// cannot be opened gives no value.
std::optional<std::string> readText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Characters outside the alphabet are skipped, so line breaks and the closing "=" do no harm. Bits
// left over at the end that do not fill a byte are dropped: "TWE=" carries 18 bits and gives the
// two bytes "Ma".
std::vector<uint8_t> base64(const std::string& text)
{
    std::vector<uint8_t> out;
    uint32_t bits = 0;
    int count = 0;
    for (char c : text) {
        int v;
        if (c >= 'A' && c <= 'Z')
            v = c - 'A';
        else if (c >= 'a' && c <= 'z')
            v = c - 'a' + 26;
        else if (c >= '0' && c <= '9')
            v = c - '0' + 52;
        else if (c == '+')
            v = 62;
        else if (c == '/')
            v = 63;
        else
            continue;
        // Bits already written out stay above the count and in time leave at the top. They do no
        // harm, since the cast to a byte below cuts them off.
        bits = bits << 6 | static_cast<uint32_t>(v);
        // count is the number of bits not yet written. It runs 6, 12, 10, 8, with 8 taken off
        // whenever a byte is ready, so four characters give three bytes.
        if ((count += 6) >= 8) {
            count -= 8;
            out.push_back(static_cast<uint8_t>(bits >> count));
        }
    }
    return out;
}

// The inverse of putLe. It starts at the highest byte and shifts the others in below. The caller
// must have made sure that n bytes exist at pos.
uint64_t readLe(const std::vector<uint8_t>& bytes, size_t pos, int n)
{
    uint64_t v = 0;
    for (int i = n - 1; i >= 0; --i) v = v << 8 | bytes[pos + static_cast<size_t>(i)];
    return v;
}

// The component state Ardour keeps for the session's one VST 3 plug-in: a preset file,
// base64-coded, in the plug-in's <chunk> element.
std::optional<std::vector<uint8_t>> sessionState(const std::string& path, const vst3host::ClassId& cid)
{
    // Names the file in each message, since the same checks run on the saved and on the reloaded
    // session.
    const auto fail = [&](const std::string& text) {
        std::fprintf(stderr, "FAIL: %s: %s\n", path.c_str(), text.c_str());
        return std::nullopt;
    };
    const auto xml = readText(path);
    if (!xml) return fail("cannot read the session file");
    // Takes the first such element in the file, so the session must not hold another plug-in with
    // a chunk ahead of this one.
    const size_t open = xml->find("<chunk>"), close = xml->find("</chunk>");
    if (open == std::string::npos || close < open) return fail("no plug-in state");
    const auto file = base64(xml->substr(open + 7, close - open - 7));
    // An empty state will do here: the first 40 bytes are the magic, the version and the class id,
    // none of which depend on it. The list offset that follows does depend on the state's size and
    // is left out of the comparison.
    const auto expectedHeader = presetFile(cid, {});
    if (file.size() < 48 || !std::equal(expectedHeader.begin(), expectedHeader.begin() + 40, file.begin()))
        return fail("the plug-in state is not a preset file of Kestrel");
    const uint64_t list = readLe(file, 40, 8);
    if (list + 8 > file.size() || std::memcmp(file.data() + list, "List", 4) != 0) return fail("no chunk list");
    const uint64_t entries = readLe(file, static_cast<size_t>(list) + 4, 4);
    for (uint64_t k = 0; k < entries; ++k) {
        // Entries follow the 8 bytes of "List" and the count. Each has 20 bytes: 4 for the id, 8
        // for the offset and 8 for the size.
        const size_t entry = static_cast<size_t>(list) + 8 + 20 * static_cast<size_t>(k);
        // A list cut short ends the search and leads to the message that there is no component
        // state.
        if (entry + 20 > file.size()) break;
        const uint64_t offset = readLe(file, entry + 4, 8), size = readLe(file, entry + 12, 8);
        // The size is compared with what remains after the offset, not added to it, because the
        // sum of two 64-bit numbers from the file could wrap around. The offset has to be tested
        // first, or the subtraction could wrap instead.
        if (std::memcmp(file.data() + entry, "Comp", 4) == 0 && offset <= file.size() && size <= file.size() - offset)
            return std::vector<uint8_t>(file.begin() + static_cast<long>(offset),
                                        file.begin() + static_cast<long>(offset + size));
    }
    return fail("no component state");
}

// Where the 80 values begin in a state chunk: after the magic, program and name.
constexpr size_t kMagicLength = 13;
// The magic is followed by a 4-byte program number, a 4-byte name length and the name. A name of
// 10 bytes puts the first value at 13 + 8 + 10 = 31. The state must have at least 21 bytes, or the
// length itself cannot be read.
size_t valuesAt(const std::vector<uint8_t>& state)
{
    return kMagicLength + 8 + static_cast<size_t>(readLe(state, kMagicLength + 4, 4));
}

// Each value is a double of 8 bytes, so with the values starting at 31, index 3 is at 55. The bits
// are put together as an integer and then copied, which reinterprets them without converting the
// number.
double valueOf(const std::vector<uint8_t>& state, int index)
{
    const uint64_t bits = readLe(state, valuesAt(state) + 8 * static_cast<size_t>(index), 8);
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

// Missing or malformed input ends the check at once, because the later reads depend on it. Once
// the states are known to be long enough, differences are counted and reported together.
int checkSession(const std::string& bundle, const std::string& programText, const std::string& edit,
                 const std::string& savedPath, const std::string& reloadedPath, const std::string& paramsPath)
{
    auto expected = factoryProgram(bundle, programText);
    if (!expected) return 1;
    const size_t eq = edit.find('=');
    if (eq == std::string::npos) return fail("no edit in " + edit);
    const std::string editName = edit.substr(0, eq);
    const double editValue = std::atof(edit.c_str() + eq + 1);
    int editIndex = -1;
    // The edit names a parameter by its title, while the state stores values by number. The id
    // serves as that number, hence the limit of 80 below.
    for (const auto& p : expected->params)
        if (p.title == editName) editIndex = static_cast<int>(p.id);
    if (editIndex < 0 || editIndex >= 80) return fail("no parameter " + editName);
    // An edit equal to the program's own value would pass even if it never reached the session, so
    // the test would prove nothing.
    if (valueOf(expected->state, editIndex) == editValue) return fail("the edit changes nothing in the program");
    const auto saved = sessionState(savedPath, expected->cid);
    const auto reloaded = sessionState(reloadedPath, expected->cid);
    if (!saved || !reloaded) return 1;
    // The order matters: valuesAt reads the name length from bytes 17 to 20, so the first
    // condition has to hold before it is called. After the name there must be room for 80 doubles,
    // 640 bytes.
    for (const auto* state : {&*saved, &*reloaded})
        if (state->size() < kMagicLength + 8 || valuesAt(*state) + 8 * 80 > state->size())
            return fail("a session holds a state too short for its values");
    // The program numbers are only printed here; the byte comparisons below cover them.
    const int32_t savedProgram = static_cast<int32_t>(readLe(*saved, kMagicLength, 4));
    const int32_t reloadedProgram = static_cast<int32_t>(readLe(*reloaded, kMagicLength, 4));
    std::printf("saved state: %zu bytes, program %d; reloaded: %zu bytes, program %d; expected %s \"%s\"\n",
                saved->size(), savedProgram, reloaded->size(), reloadedProgram, programText.c_str(),
                expected->name.c_str());
    int failures = 0;
    // The factory program byte for byte but for the edited value, which Ardour's single-precision
    // controls bring near the value asked for.
    const size_t editAt = valuesAt(expected->state) + 8 * static_cast<size_t>(editIndex);
    // Equal sizes come first, so that one index is valid in both states. The loop then stops at
    // the first difference outside the 8 bytes of the edited value.
    bool sameElsewhere = saved->size() == expected->state.size();
    for (size_t i = 0; sameElsewhere && i < saved->size(); ++i)
        sameElsewhere = (i >= editAt && i < editAt + 8) || (*saved)[i] == expected->state[i];
    if (!sameElsewhere) {
        std::fprintf(stderr, "FAIL: the saved state is not the factory program %s\n", programText.c_str());
        ++failures;
    }
    const double savedEdit = valueOf(*saved, editIndex);
    std::printf("%s: %g in the program, %.9g in the saved state\n", editName.c_str(),
                valueOf(expected->state, editIndex), savedEdit);
    // The tolerance is relative for values above 1 and absolute below: 0.001 for a value of 100,
    // but 0.00001 for 0.5.
    if (std::fabs(savedEdit - editValue) > 1e-5 * std::max(1.0, std::fabs(editValue))) {
        std::fprintf(stderr, "FAIL: the saved state lacks the edit %s\n", edit.c_str());
        ++failures;
    }
    // No tolerance here: loading and saving again must return every byte, the edited value
    // included.
    if (*reloaded != *saved) {
        std::fprintf(stderr, "FAIL: the reloaded session holds another state than the saved one\n");
        ++failures;
    }

    // What Ardour shows after the reload (single precision) against the plain values the bundle
    // reports for the saved state (a two-step parameter's are 0 and 1 whatever its range).
    const auto shown = hostValues(bundle, expected->cid, *saved);
    if (!shown) return 1;
    std::ifstream params(paramsPath);
    int index = 0, count = 0;
    double value = 0;
    // Reading stops at the first line that is not a pair of numbers. A broken or absent file
    // therefore shows up as too low a count after the loop.
    while (params >> index >> value) {
        ++count;
        // Already counted, but not compared: the 80 values of the state have no counterpart for
        // such an index.
        if (index < 0 || index >= 80) continue;
        const double want = (*shown)[static_cast<size_t>(index)];
        if (std::fabs(value - want) > 1e-6 * std::max(1.0, std::fabs(want))) {
            std::fprintf(stderr, "FAIL: parameter %d is %g in Ardour after the reload, %g in the state\n", index, value,
                         want);
            ++failures;
        }
    }
    if (count != static_cast<int>(expected->params.size())) {
        std::fprintf(stderr, "FAIL: %d parameter values from Ardour, expected %zu\n", count, expected->params.size());
        ++failures;
    }
    return failures == 0 ? 0 : 1;
}

int checkSound(const std::string& savedPath, const std::string& reloadedPath)
{
    std::string error;
    double rate = 0, reloadedRate = 0;
    const auto a = kestrelrender::readWav(savedPath, &rate, &error);
    if (!a) return fail(error);
    const auto b = kestrelrender::readWav(reloadedPath, &reloadedRate, &error);
    if (!b) return fail(error);
    if (rate != reloadedRate || a->left.size() != b->left.size()) return fail("the exports differ in rate or length");
    const size_t frames = a->left.size();
    // The first sample at the note's own level.
    const auto onset = [&](const kestrelrender::Stereo& s) {
        for (size_t i = 0; i < frames; ++i)
            if (std::fabs(s.left[i]) > kestreltest::kAudible || std::fabs(s.right[i]) > kestreltest::kAudible)
                return static_cast<long>(i);
        return -1L;
    };
    const long onA = onset(*a), onB = onset(*b);
    std::printf("onsets: saved %ld, reloaded %ld\n", onA, onB);
    if (onA < 0 || onA != onB) return fail("the note does not begin at the same sample in both exports");
    int failures = 0;

    // Level over time, in windows of 20 ms, against the loudest window: the free-running
    // modulators start at other phases in each run, so the samples themselves differ.
    const size_t window = static_cast<size_t>(rate / 50);
    std::vector<double> levelA, levelB;
    for (size_t w = 0; w + window <= frames; w += window) {
        double sa = 0, sb = 0;
        for (size_t i = w; i < w + window; ++i) {
            sa += double(a->left[i]) * a->left[i] + double(a->right[i]) * a->right[i];
            sb += double(b->left[i]) * b->left[i] + double(b->right[i]) * b->right[i];
        }
        levelA.push_back(std::sqrt(sa / (2.0 * window)));
        levelB.push_back(std::sqrt(sb / (2.0 * window)));
    }
    const double loudest = *std::max_element(levelA.begin(), levelA.end());
    double worst = 0;
    for (size_t k = 0; k < levelA.size(); ++k) worst = std::max(worst, std::fabs(levelA[k] - levelB[k]));
    std::printf("level: loudest window %.4f, largest difference %.5f\n", loudest, worst);
    if (loudest < 0.01 || worst > 0.02 * loudest) {
        std::fprintf(stderr, "FAIL: the exports differ in level over time\n");
        ++failures;
    }

    // The pitch of the held note.
    const auto held = [&](const kestrelrender::Stereo& s) {
        const size_t from = static_cast<size_t>(onA) + static_cast<size_t>(0.2 * rate);
        const size_t to = std::min(frames, static_cast<size_t>(onA) + static_cast<size_t>(0.9 * rate));
        return std::vector<double>(s.left.begin() + static_cast<long>(from), s.left.begin() + static_cast<long>(to));
    };
    double topA = 0, topB = 0;
    const double fA = tone::lowestPartial(held(*a), rate, &topA);
    const double fB = tone::lowestPartial(held(*b), rate, &topB);
    std::printf("lowest partial: saved %.3f Hz, reloaded %.3f Hz (%+.2f cents)\n", fA, fB, tone::centsBetween(fB, fA));
    if (!(fA > 0) || std::fabs(tone::centsBetween(fB, fA)) > 2.0) {
        std::fprintf(stderr, "FAIL: the exports differ in pitch\n");
        ++failures;
    }
    return failures == 0 ? 0 : 1;
}
}  // namespace

// The argument count includes the program and the mode, so "session" with its six operands needs
// 8. Anything that fits no mode prints the usage and ends with 2, apart from the 1 of a failed
// check.
int main(int argc, char** argv)
{
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "preset" && argc == 5) return writePreset(argv[2], argv[3], argv[4]);
    if (mode == "session" && argc == 8) return checkSession(argv[2], argv[3], argv[4], argv[5], argv[6], argv[7]);
    if (mode == "sound" && argc == 4) return checkSound(argv[2], argv[3]);
    std::fprintf(stderr, "usage: ardour_state_check preset BUNDLE PROGRAM OUT.vstpreset\n"
                         "       ardour_state_check session BUNDLE PROGRAM NAME=VALUE SAVED RELOADED PARAMS\n"
                         "       ardour_state_check sound SAVED.wav RELOADED.wav\n");
    return 2;
}
