// Writes the factory banks from their sound tables:
//   make-banks TABLE BANK [TABLE BANK ...]
//
// A table holds 64 programs, one a line, slot 0 first:
//   name | key=value ... | sequence
// Blank lines and lines starting with '#' are skipped. Every program starts from the
// parameter table's defaults; like="<name>" first takes an earlier program's settings.
// The sequence field (optional) lists steps separated by blanks: notes joined by '+',
// each a name with octave (C4 is note 60) or a number, with ":velocity" (default 100);
// "-" is a rest, "_" a tie.
//
// The banks are written by the plug-in itself, through its own state chunk and bank file,
// from an instance whose user folders lie in a scratch folder.

#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "kestrel.h"
#include "scratchhome.h"

namespace {

// Throws, so nothing after a call runs; main prints the message and returns 1.
[[noreturn]] void fail(const std::string& where, const std::string& what)
{
    throw std::runtime_error(where + ": " + what);
}

// Carriage returns count as blanks here. A string of nothing but blanks returns early, before npos
// could reach substr.
std::string trim(const std::string& s)
{
    const size_t a = s.find_first_not_of(" \t\r");
    if (a == std::string::npos) return "";
    return s.substr(a, s.find_last_not_of(" \t\r") - a + 1);
}

// getline yields no part after a final separator: "a|b|" gives two parts and an empty string none,
// while "a||b" keeps its empty middle.
std::vector<std::string> split(const std::string& s, char sep)
{
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(s);
    while (std::getline(in, part, sep)) parts.push_back(part);
    return parts;
}

// strtod stops at the first character it cannot use, so anything but the terminator at end means
// trailing text, as in "12x". Leading blanks are accepted, trailing ones are not.
double number(const std::string& where, const std::string& text)
{
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    if (text.empty() || *end) fail(where, "not a number: '" + text + "'");
    return v;
}

// A key sets one parameter, or a row of them from a comma-separated list.
struct Key {
    std::vector<int> params;
    std::map<std::string, double> words;  // named values ("on", "chord", ...)
};

// Built once, on first use. The order of parameters inside a row is the order in which a table
// writes its comma-separated values, so reordering a row changes the meaning of existing tables.
// Named values are alternatives to numbers: mode=chord equals mode=1.
const std::map<std::string, Key>& keys()
{
    static const std::map<std::string, Key> table = [] {
        const std::map<std::string, double> onOff = {{"off", 0}, {"on", 1}};
        std::map<std::string, Key> t;
        auto one = [&](const char* key, int param, std::map<std::string, double> words = {}) {
            t[key] = Key{{param}, std::move(words)};
        };
        auto row = [&](const char* key, std::vector<int> params) { t[key] = Key{std::move(params), {}}; };
        one("vol", Param::Volume);
        one("tune", Param::Tune);
        one("bend", Param::Bend);
        one("mode", Param::Mode, {{"poly", 0}, {"chord", 1}});
        one("oct1", Param::DCO1Octave);
        one("wave1", Param::DCO1Waveform);
        row("feet1", {Param::DCO1Feet16, Param::DCO1Feet8, Param::DCO1Feet4, Param::DCO1Feet2});
        one("lvl1", Param::DCO1Level);
        one("dco", Param::DCOMode, {{"single", 1}, {"double", 2}});
        one("oct2", Param::DCO2Octave);
        one("wave2", Param::DCO2Waveform);
        row("feet2", {Param::DCO2Feet16, Param::DCO2Feet8, Param::DCO2Feet4, Param::DCO2Feet2});
        one("lvl2", Param::DCO2Level);
        one("int2", Param::DCO2Interval);
        one("det2", Param::DCO2Detune);
        one("noise", Param::NoiseLevel);
        one("cut", Param::VCFCutoff);
        one("res", Param::VCFResonance);
        one("kbd", Param::VCFKbdTrack);
        one("egpol", Param::VCFEGPolarity, {{"-", 1}, {"+", 2}});
        one("egint", Param::VCFEGIntensity);
        one("trig", Param::VCFTrigger, {{"single", 1}, {"multi", 2}});
        one("chorus", Param::Chorus);
        one("chorate", Param::ChorusRate);
        one("stereo", Param::StereoChorus, onOff);
        row("env1", {Param::DEG1Attack, Param::DEG1Decay, Param::DEG1BreakPoint, Param::DEG1Slope, Param::DEG1Sustain,
                     Param::DEG1Release});
        row("env2", {Param::DEG2Attack, Param::DEG2Decay, Param::DEG2BreakPoint, Param::DEG2Slope, Param::DEG2Sustain,
                     Param::DEG2Release});
        row("env3", {Param::DEG3Attack, Param::DEG3Decay, Param::DEG3BreakPoint, Param::DEG3Slope, Param::DEG3Sustain,
                     Param::DEG3Release});
        one("mgf", Param::MGFrequency);
        one("mgdelay", Param::MGDelay);
        one("mgdco", Param::MGDCO);
        one("mgvcf", Param::MGVCF);
        one("bpm", Param::SeqFrequency);
        one("clock", Param::SeqClock, {{"int", 1}, {"host", 2}});
        one("playonnote", Param::SeqPlayOnNote, onOff);
        one("transpose", Param::SeqTranspose, onOff);
        one("voices", Param::Voices, {{"8", 0}, {"64", 1}});
        one("god", Param::GodMode, onOff);
        one("legacy", Param::LegacyMode, onOff);
        one("boost", Param::GainBoost, onOff);
        one("bright", Param::Brightness, onOff);
        one("wdco", Param::ModWheelToDCO);
        one("wvcf", Param::ModWheelToVCF);
        one("vel", Param::Velocity);
        return t;
    }();
    return table;
}

// A leading digit means a plain note number; otherwise a letter in either case, an optional # or
// b, then the octave. C4 gives 0 + (4 + 1) * 12 = 60, and Bb3 gives 11 - 1 + 48 = 58.
int noteNumber(const std::string& where, const std::string& text)
{
    if (!text.empty() && (std::isdigit(static_cast<unsigned char>(text[0]))))
        return static_cast<int>(number(where, text));
    static const std::map<char, int> names = {{'C', 0}, {'D', 2}, {'E', 4}, {'F', 5}, {'G', 7}, {'A', 9}, {'B', 11}};
    if (text.empty() || !names.count(static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])))))
        fail(where, "not a note: '" + text + "'");
    int note = names.at(static_cast<char>(std::toupper(static_cast<unsigned char>(text[0]))));
    size_t i = 1;
    if (i < text.size() && text[i] == '#')
        ++note, ++i;
    else if (i < text.size() && text[i] == 'b')
        --note, ++i;
    // A missing octave leaves empty text, which number refuses; a negative one is accepted, so C-1
    // is note 0.
    const int octave = static_cast<int>(number(where, text.substr(i)));
    note += (octave + 1) * 12;
    // Checked after the accidental, so Cb-1, which comes to -1, is refused.
    if (note < 0 || note > 127) fail(where, "note out of range: '" + text + "'");
    return note;
}

// Each token becomes one step: "C4+E4:90" holds note 60 at velocity 100 and note 64 at 90. A "-"
// passes both branches and is stored with no notes. A blank field gives an empty sequence.
std::vector<SeqStep> parseSequence(const std::string& where, const std::string& text)
{
    std::vector<SeqStep> steps;
    std::istringstream in(text);
    for (std::string token; in >> token;) {
        SeqStep step;
        if (token == "_") {
            step.tie = true;
        } else if (token != "-") {
            for (const std::string& n : split(token, '+')) {
                const size_t colon = n.find(':');
                SeqNote note{};
                note.note = noteNumber(where, n.substr(0, colon));
                note.velocity = colon == std::string::npos ? 100 : static_cast<int>(number(where, n.substr(colon + 1)));
                if (note.velocity < 1 || note.velocity > 127) fail(where, "velocity out of range: '" + n + "'");
                step.notes.push_back(note);
            }
        }
        steps.push_back(std::move(step));
    }
    if (steps.size() > 1000) fail(where, "more than 1000 steps");
    return steps;
}

// Blank-separated settings; a value in double quotes may hold blanks (like="Solid Bass").
std::vector<std::string> settingsOf(const std::string& where, const std::string& text)
{
    std::vector<std::string> settings;
    std::string current;
    bool quoted = false;
    for (const char c : text) {
        // Quotes are dropped and only switch the handling of blanks, so like="Solid Bass" comes
        // out as the one setting like=Solid Bass.
        if (c == '"') {
            quoted = !quoted;
        } else if (!quoted && (c == ' ' || c == '\t')) {
            if (!current.empty()) settings.push_back(current);
            current.clear();
        } else {
            current += c;
        }
    }
    if (quoted) fail(where, "unclosed quote");
    if (!current.empty()) settings.push_back(current);
    return settings;
}

// One parsed table line. values holds only what the line, or the program it is like, has set;
// writeBank leaves the other parameters at their defaults.
struct Program {
    std::string name;
    std::map<int, double> values;
    std::vector<int> chord;
    std::vector<SeqStep> sequence;
};

void applySetting(const std::string& where, const std::string& setting, Program& program,
                  const std::vector<Program>& earlier, const Kestrel& kestrel)
{
    const size_t eq = setting.find('=');
    if (eq == std::string::npos) fail(where, "expected key=value: '" + setting + "'");
    const std::string key = setting.substr(0, eq);
    const std::string value = setting.substr(eq + 1);
    if (key == "like") {
        // earlier holds only the finished programs above this line, so a program cannot refer to
        // itself or to a later one.
        for (const Program& other : earlier)
            if (other.name == value) {
                // Replaces all that was gathered so far, so settings written before like are lost
                // and those after it override the copy.
                program.values = other.values;
                program.chord = other.chord;
                program.sequence = other.sequence;
                return;
            }
        fail(where, "no earlier program named '" + value + "'");
    }
    if (key == "chord") {
        // Replaces a chord taken over through like instead of adding to it; "chord=" with no
        // values leaves it empty.
        program.chord.clear();
        for (const std::string& v : split(value, ',')) program.chord.push_back(static_cast<int>(number(where, v)));
        return;
    }
    const auto found = keys().find(key);
    if (found == keys().end()) fail(where, "unknown key '" + key + "'");
    const Key& k = found->second;
    // Only rows are split at commas, so "vol=1,2" is refused as a number, not for its count. A row
    // must be given in full: feet1 takes exactly four values.
    const std::vector<std::string> items = k.params.size() > 1 ? split(value, ',') : std::vector<std::string>{value};
    if (items.size() != k.params.size())
        fail(where, "'" + key + "' takes " + std::to_string(k.params.size()) + " values");
    for (size_t i = 0; i < items.size(); ++i) {
        // Words are tried before numbers: the "+" and "-" of egpol would not parse as numbers.
        const auto word = k.words.find(items[i]);
        const double v = word != k.words.end() ? word->second : number(where, items[i]);
        const IParam* param = kestrel.GetParam(k.params[i]);
        // The limits come from the live instance, so a value outside the parameter's range stops
        // the run with the line's position.
        if (v < param->GetMin() || v > param->GetMax())
            fail(where, "'" + key + "' value " + items[i] + " outside " + param->GetName() + "'s range");
        program.values[k.params[i]] = v;
    }
}

// Parses the whole table before returning, so an error on any line stops the run before that
// table's bank is written.
std::vector<Program> readTable(const std::string& path, const Kestrel& kestrel)
{
    std::ifstream in(path);
    if (!in) fail(path, "cannot be read");
    std::vector<Program> programs;
    int lineNumber = 0;
    for (std::string line; std::getline(in, line);) {
        // Skipped lines are counted too, so the position in a message matches the line in the
        // file.
        ++lineNumber;
        const std::string where = path + ":" + std::to_string(lineNumber);
        if (trim(line).empty() || trim(line)[0] == '#') continue;
        // The line is split before quotes are looked at, so a '|' separates fields even inside a
        // quoted name.
        const std::vector<std::string> fields = split(line, '|');
        if (fields.size() < 2 || fields.size() > 3) fail(where, "expected 'name | settings [| sequence]'");
        Program program;
        program.name = trim(fields[0]);
        if (program.name.empty() || program.name.size() > 24) fail(where, "a name of 1 to 24 characters");
        // like finds a program by its name alone, so names have to be unique within a table.
        for (const Program& other : programs)
            if (other.name == program.name) fail(where, "a second program named '" + program.name + "'");
        for (const std::string& setting : settingsOf(where, fields[1]))
            applySetting(where, setting, program, programs, kestrel);
        if (fields.size() == 3) program.sequence = parseSequence(where, fields[2]);
        programs.push_back(std::move(program));
    }
    if (programs.size() != 64) fail(path, "holds " + std::to_string(programs.size()) + " programs, not 64");
    return programs;
}

// Uses the instance as a workbench: each program is set up as its current state, then stored in
// the preset slot of the same index.
void writeBank(Kestrel& kestrel, const std::vector<Program>& programs, const std::string& path)
{
    for (int i = 0; i < static_cast<int>(programs.size()); ++i) {
        const Program& program = programs[static_cast<size_t>(i)];
        // The instance is reused for every program and table, so without this reset values from
        // the one before would carry over.
        for (int p = 0; p < Param::Count; ++p) kestrel.GetParam(p)->SetToDefault();
        for (const auto& [param, value] : program.values) kestrel.GetParam(param)->Set(value);
        // Assigned even when empty, which clears the chord and sequence of the previous program.
        kestrel.chordMemory = program.chord;
        kestrel.sequence = program.sequence;
        // The slot is selected before ModifyCurrentPreset, which acts on the current preset; in
        // the other order the program would land in the previous slot.
        kestrel.SetCurrentPresetIdx(i);
        kestrel.GetPreset(i)->mInitialized = true;
        kestrel.ModifyCurrentPreset(program.name.c_str());
    }
    // Slot 0 is current when the bank is saved, instead of the last one filled.
    kestrel.SetCurrentPresetIdx(0);
    // Written whole or not at all by the plug-in's own bank writer.
    if (!kestrel.SaveBankAsFXB(path.c_str())) fail(path, "cannot be written");
}

}  // namespace

int main(int argc, char** argv)
{
    // argv[0] counts too, so complete pairs give an odd argc: 3, 5, 7. An even one means a table
    // without its bank.
    if (argc < 3 || argc % 2 == 0) {
        std::fprintf(stderr, "usage: make-banks TABLE BANK [TABLE BANK ...]\n");
        return 2;
    }
    try {
        // The instance reads and writes its configuration in a Music folder of its own.
        const kestreltools::ScratchHome scratch("kestrel-banks");
        if (!scratch.ok()) fail("make-banks", "no scratch folder");
        // Made after scratch so that the folder is ready when the instance starts, and destroyed
        // before it, since locals go in reverse order.
        std::unique_ptr<Kestrel> kestrel(MakePlug(InstanceInfo{}));
        if (!kestrel) fail("make-banks", "no instance");
        // readTable runs as an argument, so a table is checked in full before its own bank is
        // written. When a later pair fails, the banks of earlier pairs stay in place.
        for (int i = 1; i + 1 < argc; i += 2) writeBank(*kestrel, readTable(argv[i], *kestrel), argv[i + 1]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "make-banks: %s\n", e.what());
        return 1;
    }
    return 0;
}
