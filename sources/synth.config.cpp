// The configuration file: options that belong to no program, read at creation and on
// reload, written key by key as options change.
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <climits>
#include <iterator>
#include <cstring>
#include <optional>
#include <string>

#include "configtext.h"
#include "IGraphics.h"
#include "file.h"
#include "gui.h"
#include "profile.h"
#include "synth.h"
#include "tapereader.h"

namespace {

using namespace ConfigText;

constexpr const char* kStartupBank = "Startup Bank";
constexpr const char* kEditor = "Editor";
constexpr const char* kGlobal = "Global";
constexpr const char* kMidiGlobal = "MIDI Global";
constexpr const char* kTapeRead = "Tape Read";
constexpr const char* kMidiControl = "MIDI Control";

constexpr int kLongValue = 1022;
constexpr int kShortValue = 63;
constexpr int kControllers = 120;

// One value as the profile reader gives it, cut to limit characters.
struct Value {
    std::array<char, kLongValue + 2> text{};
    bool cut = false;

    Value(const char* ini, const char* section, const char* key, const char* fallback, int limit)
    {
        // One character more than the limit tells a value that was cut.
        cut = GetPrivateProfileString(section, key, fallback, text.data(), limit + 2, ini) > limit;
        text[static_cast<size_t>(limit)] = '\0';
    }
    const char* get() const { return text.data(); }
    bool empty() const { return text[0] == '\0'; }
    // A path longer than the limit is refused, never cut: a cut path names another file.
    bool wholePath() const { return !empty() && !cut; }
};

const char* boolText(bool value)
{
    return value ? "true" : "false";
}

// Exactly "true" is true and any other text false; empty text leaves the setting.
template <class Setting>
void applyBool(const Value& value, Setting& setting)
{
    if (!value.empty()) setting = std::strcmp(value.get(), "true") == 0;
}

std::string intText(int value)
{
    return std::to_string(value);
}

// Frequencies and threshold: refused when the text begins with "0" or its integer is not
// above 0; the current value stays then.
void applyTapeNumber(const Value& value, double& setting)
{
    if (value.get()[0] == '0') return;
    const std::optional<int> number = leadingInt(value.get());
    if (number && *number > 0) setting = *number;
}

// A controller assignment: non-zero integers as they are, 0 only when written with a
// leading "0" (text without digits means none); empty text leaves the entry.
void applyController(const Value& value, int& entry)
{
    if (value.empty()) return;
    const std::optional<int> number = leadingInt(value.get());
    if (!number)
        entry = -1;
    else if (*number != 0)
        entry = *number;
    else
        entry = value.get()[0] == '0' ? 0 : -1;
}

std::string controllerKey(int controller)
{
    return "CC" + std::to_string(controller);
}

// No configuration file without a folder for it; null makes every profile call a no-op.
const char* iniFile(const WDL_String& path)
{
    return path.empty() ? nullptr : path.Get();
}

// The drawing scale of the open editor window (corner drags included); false while no
// editor window is open.
bool openEditorScale(const Synth& synth, float& scale)
{
    IGraphics* ui = synth.GetUI();
    if (!ui || !ui->WindowIsOpen()) return false;
    scale = ui->GetDrawScale();
    return true;
}

}  // namespace

bool Synth::fileExists(WDL_String path)
{
    struct stat info;
    return stat(path.Get(), &info) == 0;
}

int Synth::loadConfig()
{
    if (!fileExists(iniPath)) return 11;
    const char* ini = iniPath.Get();
    try {
        startupFxbPath.Set("");
        if (Value bank(ini, kStartupBank, "File", "", kLongValue); bank.wholePath()) startupFxbPath.Set(bank.get());

        if (Value scale(ini, kEditor, "Scale", "", kLongValue); !scale.empty()) {
            editorScale = parseScale(scale.get());
            if (editorScale > 0.0f) resizeUI(editorScale);
        }

        applyBool(Value(ini, kEditor, "Show Parameters", "", kLongValue), showParameters);

        if (Value path(ini, kGlobal, "Path to Program Files", "", kLongValue); path.wholePath())
            programPath.Set(path.get());

        applyBool(Value(ini, kMidiGlobal, "MIDI Thru", boolText(midiThru), kShortValue), midiThru);
        applyBool(Value(ini, kMidiGlobal, "Ignore Program Change", boolText(ignoreProgramChange), kShortValue),
                  ignoreProgramChange);

        TapeReader::Parameters& tape = TapeReader::parameters;
        applyBool(Value(ini, kTapeRead, "Highpass Enabled", "false", kLongValue), tape.highpassEnabled);
        applyBool(Value(ini, kTapeRead, "Lowpass Enabled", "false", kLongValue), tape.lowpassEnabled);
        applyTapeNumber(Value(ini, kTapeRead, "Highpass Frequency", "330", kLongValue), tape.highpassFrequency);
        applyTapeNumber(Value(ini, kTapeRead, "Lowpass Frequency", "5000", kLongValue), tape.lowpassFrequency);
        applyTapeNumber(Value(ini, kTapeRead, "Threshold", "50", kLongValue), tape.threshold);

        // Read first, applied under the engine mutex: the render call may use or learn into
        // the map meanwhile.
        constexpr int kUnchanged = INT_MIN;
        std::array<int, kControllers> entries;
        entries.fill(kUnchanged);
        try {
            for (int n = 0; n < kControllers; ++n)
                applyController(Value(ini, kMidiControl, controllerKey(n).c_str(), "-1", kShortValue),
                                entries[static_cast<size_t>(n)]);
        } catch (...) {
            applyEntries(entries, kUnchanged);
            throw;
        }
        applyEntries(entries, kUnchanged);
    } catch (...) {
        // Keys read so far stay applied.
    }
    return 0;
}

void Synth::applyEntries(const std::array<int, 120>& entries, int unchanged)
{
    const EngineLock lock(*this);
    for (size_t n = 0; n < entries.size(); ++n)
        if (entries[n] != unchanged) midiCCMap[n] = entries[n];
}

int Synth::saveConfig(int which)
{
    const char* ini = iniFile(iniPath);
    const bool all = which < 0;
    bool saved = true;
    const auto write = [&](const char* section, const char* key, const char* value) {
        saved = WritePrivateProfileString(section, key, value, ini) && saved;
    };
    try {
        saved = saveStartupFxb();

        float scale = 0.0f;
        if ((all || which == File::SaveWindowSize) && openEditorScale(*this, scale))
            write(kEditor, "Scale", scaleText(scale).c_str());

        if (all || which == File::ShowAllParameters) write(kEditor, "Show Parameters", boolText(showParameters));
        if (all || which == File::MidiThru) write(kMidiGlobal, "MIDI Thru", boolText(midiThru));
        if (all || which == File::IgnoreProgramChange)
            write(kMidiGlobal, "Ignore Program Change", boolText(ignoreProgramChange));

        if (all || which == File::LoadTapeBank || which == File::LoadTapeSequence) {
            const TapeReader::Parameters& tape = TapeReader::parameters;
            write(kTapeRead, "Highpass Enabled", boolText(tape.highpassEnabled));
            write(kTapeRead, "Lowpass Enabled", boolText(tape.lowpassEnabled));
            write(kTapeRead, "Highpass Frequency", truncatedText(tape.highpassFrequency).c_str());
            write(kTapeRead, "Lowpass Frequency", truncatedText(tape.lowpassFrequency).c_str());
            write(kTapeRead, "Threshold", truncatedText(tape.threshold).c_str());
        }

        if (all) {
            int map[kControllers];
            {
                const EngineLock lock(*this);
                std::copy(std::begin(midiCCMap), std::end(midiCCMap), map);
            }
            // The whole map in one section write: a reader in another instance never sees
            // a half-written set of assignments.
            std::string entries;
            for (int n = 0; n < kControllers; ++n) {
                if (map[n] < 0) continue;
                entries += controllerKey(n) + "=" + intText(map[n]);
                entries += '\0';
            }
            saved = WritePrivateProfileSection(kMidiControl, entries.c_str(), ini) && saved;
        }
    } catch (...) {
        // Out of memory ends the save; a refused key does not stop the ones after it.
        saved = false;
    }
    return saved ? 0 : 1;
}

int Synth::storeProgramPath(WDL_String* path)
{
    try {
        if (path) programPath.Set(path->Get());
        return WritePrivateProfileString(kGlobal, "Path to Program Files", programPath.Get(), iniFile(iniPath)) ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

int Synth::setStartupFxb(const char* path)
{
    try {
        startupFxbPath.Set(path ? path : "");
        saveStartupFxb();
    } catch (...) {
    }
    return 0;
}

void Synth::unsetStartupFxb()
{
    startupFxbPath.Set("");
    WritePrivateProfileSection(kStartupBank, "", iniFile(iniPath));
}

bool Synth::saveStartupFxb()
{
    const char* ini = iniFile(iniPath);
    const bool emptied = WritePrivateProfileSection(kStartupBank, "", ini);
    return WritePrivateProfileString(kStartupBank, "File", startupFxbPath.Get(), ini) && emptied;
}

void Synth::resizeUI(float scale)
{
    if (!(scale > 0.0f)) return;
    editorScale = scale;
    if (IGraphics* ui = GetUI(); ui && ui->WindowIsOpen())
        ui->Resize(kEditorDesignWidth, kEditorDesignHeight, scale, true);
}
