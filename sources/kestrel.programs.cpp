#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "IGraphics.h"
#include "IPlugFxFormat.h"
#include "kestrel.h"
#include "statechunk.h"

namespace {

// The controller's program-change parameter; the plug-in registers none under this id.
constexpr int kProgramChangeParamId = 65537;
constexpr int kLastProgram = 63;

constexpr const char* kResourceFolder = "Kestrel.vst3/Contents/Resources/";

// A parameter's value as editor controls and hosts take it.
double normalizedOf(const IParam& param, double plain)
{
    // Constraining first keeps an out-of-range plain value within 0 to 1.
    return param.ToNormalized(param.Constrain(plain));
}

}  // namespace

void Synth::sendValuesToEditor()
{
    for (int i = 0; i < NParams(); ++i) {
        const IParam* param = GetParam(i);
        SendParameterValueFromDelegate(i, normalizedOf(*param, param->Value()), true);
    }
}

void Synth::OnPresetsModified()
{
    // A program change from MIDI selects on the audio thread, which touches no editor control:
    // the main thread's idle tick marks them.
    if (onAudioThread()) {
        allControlsDirtyPending.store(true, std::memory_order_release);
        return;
    }
    markAllControlsDirty();
}

void Synth::markAllControlsDirty()
{
    IGraphics* ui = GetUI();
    if (ui && ui->WindowIsOpen()) ui->SetAllControlsDirty();
}

void Synth::changePreset(int index)
{
    // Stores the edits in the slot being left, before RestorePreset overwrites the live
    // parameters; null keeps its name.
    ModifyCurrentPreset(nullptr);
    // Maps 0..63 onto 0..1, so index 63 gives exactly 1.0.
    const double value = static_cast<double>(index) / kLastProgram;
    if (GetParam(kProgramChangeParamId)) InformHostOfParamChange(kProgramChangeParamId, value);
    RestorePreset(index);
    InformHostOfPresetChange();
    sendValuesToEditor();
}

void Synth::copyPreset()
{
    clipboardIndex = GetCurrentPresetIdx();
    clipboardChunk.Clear();
    SerializeState(clipboardChunk);
}

void Synth::pastePreset()
{
    if (clipboardChunk.Size() == 0) return;
    if (UnserializeState(clipboardChunk, 0) < 0) return;
    // Looked up at paste time, so a source slot renamed since the copy gives its new name.
    const std::string name = GetPresetName(clipboardIndex);
    ModifyCurrentPreset(name.c_str());
    sendValuesToEditor();
}

void Synth::initPreset()
{
    for (int i = 0; i < NParams(); ++i) {
        const IParam* param = GetParam(i);
        SetParameterValue(i, normalizedOf(*param, param->GetDefault()));
    }
    ModifyCurrentPreset("Init");
    sendValuesToEditor();
}

void Kestrel::pastePreset(bool skipSound, bool skipSequence)
{
    if (clipboardChunk.Size() == 0) return;
    StateRead read = readStateChunk(clipboardChunk, 0, skipSound);
    if (!stateFillsInput(read, clipboardChunk)) return;
    applyState(std::move(read), skipSound, skipSequence);
    if (!skipSound) {
        const std::string name = GetPresetName(clipboardIndex);
        ModifyCurrentPreset(name.c_str());
    }
    sendValuesToEditor();
}

bool Kestrel::loadProgramFromFXP(const char* path, bool skipSound, bool skipSequence)
{
    IByteChunk file;
    if (!ReadFileToChunk(path, file)) return false;
    std::string name;
    int statePos = -1;
    if (!fxfile::ParseProgramHeader(file, GetUniqueID(), name, statePos)) return false;
    // The state must read whole (or be the earlier layout without trailer that ends the
    // file) before anything changes: a damaged file is refused, not applied in part.
    StateRead read = readStateChunk(file, statePos, skipSound);
    if (statePos < 0 || !stateFillsInput(read, file)) return false;
    applyState(std::move(read), skipSound, skipSequence);
    ModifyCurrentPreset(name.c_str());
    RestorePreset(GetCurrentPresetIdx());
    InformHostOfPresetChange();
    return true;
}

bool Kestrel::restoreFactorySounds(bool hardware)
{
    WDL_String path(pluginPath);
    // Append adds no separator, so pluginPath has to end with one.
    path.Append(kResourceFolder);
    path.Append(hardware ? "poly800.fxb" : "init.fxb");
    return LoadBankFromFXB(path.Get());
}

void Kestrel::initPreset()
{
    // The host hears of the defaults outside the engine mutex; the engine takes them, and the
    // empty lists, in one step.
    for (int i = 0; i < Param::Count; ++i) {
        IParam* param = GetParam(i);
        param->SetNormalized(normalizedOf(*param, param->GetDefault()));
        InformHostOfParamChange(i, param->GetNormalized());
    }
    std::vector<int> chord;
    std::vector<SeqStep> steps;
    steps.reserve(kMaxRecordedSteps);
    {
        const EngineLock lock(*this);
        chordMemory.swap(chord);
        sequence.swap(steps);
        contentChanged();
        if (seqRecordEnabled) reserveRecordingRoom();
        OnParamReset(kPresetRecall);
    }
    const int p = GetCurrentPresetIdx();
    char name[32];
    std::snprintf(name, sizeof name, "Program %i-%i", p / 8 + 1, p % 8 + 1);
    ModifyCurrentPreset(name);
    sendValuesToEditor();
}
