#pragma once

#include <map>

#include "IPlugVST3.h"
#include "gui.h"
#include "microtuning.h"
#include "wdlstring.h"

class IControl;

// The maker's base between the platform's plug-in class and the instrument: configuration
// file, MIDI learn, pressed-key map, microtuning, program clipboard and selection.
class Synth : public IPlugVST3, public Microtuning {
public:
    Synth(const InstanceInfo& info, const Config& config);
    ~Synth() override;

    // Pitch units to Hz; pure, callable before any instance exists.
    static double convert2Hz(int pitchIndex);

    virtual void createGraphics() {}
    virtual void resizeUI(GUI::GUISize) {}
    void ProcessBlock(double** inputs, double** outputs, int frames) override;
    void OnReset() override;
    virtual void allNotesOff() {}
    virtual void initParameters() {}
    void OnActivate(bool active) override;
    virtual void initPreset() {}

    void OnParamChange(int paramIdx) override;
    void OnPresetsModified() override {}
    void OnIdle() override {}

    // Configuration file.
    int loadConfig();
    int saveConfig(int which);
    int storeProgramPath(WDL_String* path);
    int setStartupFxb(const char* path);
    void unsetStartupFxb();
    void saveStartupFxb();
    static bool fileExists(WDL_String path);
    // Applies and remembers an editor scale; does nothing while no editor is open.
    void resizeUI(float scale);

    void initListParameter(int index, const char* name, int defaultValue, int count, char** texts);

    IMidiQueueBase<IMidiMsg> midiQueue{512};
    IControl* midiLearnSwitch = nullptr;
    int clipboardIndex = -1;
    IByteChunk clipboardChunk{4096};
    bool midiThru = false;
    bool ignoreProgramChange = false;
    bool showParameters = false;
    int samplesToTick = 0;
    int tickInterval = 0;
    WDL_String pluginPath;
    WDL_String homePath;
    WDL_String iniPath;
    WDL_String programPath;
    WDL_String startupFxbPath;
    int midiCCMap[120];
    float editorScale = 0.5f;
    bool midiLearnActive = false;
    bool midiUnlearnMode = false;
    int learnCC = -1;
    int learnParam = -1;
    std::map<int, int> pressedKeys;

private:
    void createConfigFile();
};
