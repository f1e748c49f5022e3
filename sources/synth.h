#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>

#include "IPlugVST3.h"
#include "gui.h"
#include "keymap.h"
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
    virtual void initPreset();

    void OnParamChange(int paramIdx) override;
    void OnPresetsModified() override;
    void OnIdle() override {}
    // The editor is closing: its controls are about to go.
    void OnUIClose() override { midiLearnSwitch = nullptr; }

    // Configuration file.
    int loadConfig();
    // Sets the learn map's entries that are not `unchanged`, under the engine mutex.
    void applyEntries(const std::array<int, 120>& entries, int unchanged);
    // 0 when the file holds every value written, 1 when a write was refused or failed.
    int saveConfig(int which);
    int storeProgramPath(WDL_String* path);
    int setStartupFxb(const char* path);
    void unsetStartupFxb();
    bool saveStartupFxb();
    static bool fileExists(WDL_String path);
    // Applies and remembers an editor scale; does nothing while no editor is open.
    void resizeUI(float scale);

    // Asks the maker's version service; the result is one of VersionCheck::Result.
    int checkVersionAgainstWeb();

    // Programs: selection from the front panel, the clipboard, every value to the editor.
    void changePreset(int index);
    void copyPreset();
    void pastePreset();
    void sendValuesToEditor();

    // Pressed-key map.
    void addPressedKey(int note, int velocity) { pressedKeys.set(note, velocity); }
    void removePressedKey(int note) { pressedKeys.erase(note); }
    void clearKeyBuffer() { pressedKeys.clear(); }

    // MIDI learn.
    void doMidiLearn(bool on);
    void doMidiUnlearn(bool on);
    void setMidiLearnCC(int cc);
    void setMidiLearnParam(int paramIdx);
    void applyMidiLearn();

    // Threads. The engine mutex guards the engine, the note state, the chord memory, the
    // sequence and the learn state: the render call holds it for a whole block (taken with
    // try_lock; the block is silent when that fails), and every main-thread mutation holds
    // it through an EngineLock. Recursive, so that locked main-thread operations may call
    // one another.
    class EngineLock {
    public:
        // Main thread only: waits for the render call to finish its block. A no-op on the
        // thread that is rendering this instance, which holds the mutex already.
        explicit EngineLock(const Synth& synth) : mutex(synth.renderingHere() ? nullptr : &synth.engineMutex)
        {
            if (mutex) mutex->lock();
        }
        ~EngineLock()
        {
            if (mutex) mutex->unlock();
        }
        EngineLock(const EngineLock&) = delete;
        EngineLock& operator=(const EngineLock&) = delete;

    private:
        std::recursive_mutex* mutex;
    };

    // The audio thread: inside a process call of the host, or rendering this instance.
    bool onAudioThread() const { return renderingHere() || IsProcessThread(); }

    // What the audio thread leaves for the editor, taken by the main thread's idle timer.
    // True once after a learn or unlearn completed: the learn switch is to be reset.
    bool takeLearnSwitchReset() { return learnSwitchResetPending.exchange(false, std::memory_order_acq_rel); }
    // True once after the audio thread switched programs: every control is to be redrawn.
    bool takeAllControlsDirty() { return allControlsDirtyPending.exchange(false, std::memory_order_acq_rel); }
    // Main thread: every control of an open editor window is redrawn at its next frame.
    void markAllControlsDirty();
    // Sends the editor every parameter value that the audio thread changed since the last
    // call (MIDI-learned controllers). Does nothing on the audio thread.
    void sendPendingEditorValues();

    IMidiQueueBase<IMidiMsg> midiQueue{512};
    IControl* midiLearnSwitch = nullptr;
    int clipboardIndex = -1;
    IByteChunk clipboardChunk{4096};
    // Read by the audio thread as each message arrives, set by the main thread.
    std::atomic<bool> midiThru{false};
    std::atomic<bool> ignoreProgramChange{false};
    bool showParameters = false;
    int samplesToTick = 0;
    int tickInterval = 0;
    WDL_String pluginPath;
    WDL_String homePath;
    WDL_String iniPath;
    WDL_String programPath;
    WDL_String startupFxbPath;
    // The learn map: the render call reads it and completes learns in it under the engine
    // mutex, so the main thread changes it only under an EngineLock.
    int midiCCMap[120];
    float editorScale = 0.5f;
    bool midiLearnActive = false;
    bool midiUnlearnMode = false;
    int learnCC = -1;
    int learnParam = -1;
    KeyMap pressedKeys;

    // Thread hand-over.
    mutable std::recursive_mutex engineMutex;
    std::atomic<bool> learnSwitchResetPending{false};
    std::atomic<bool> allControlsDirtyPending{false};
    std::atomic<uint64_t> editorValuesPending[2] = {0, 0};  // one bit per parameter index

protected:
    // Audio thread: the editor is to show parameter paramIdx's new value.
    void markEditorValue(int paramIdx)
    {
        if (paramIdx >= 0 && paramIdx < 128)
            editorValuesPending[paramIdx >> 6].fetch_or(uint64_t{1} << (paramIdx & 63), std::memory_order_release);
    }

    // The thread that is rendering a block of this instance (and holds its engine mutex);
    // an instance member rather than thread-local data, which a host may unload with the
    // module while its threads live on.
    std::atomic<std::thread::id> renderingThread{};
    bool renderingHere() const { return renderingThread.load(std::memory_order_relaxed) == std::this_thread::get_id(); }

private:
    void createConfigFile();
};
