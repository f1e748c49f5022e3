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
#include "mutex.h"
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
    // sequence and the learn state. The render call holds it for a whole block; when it finds
    // it held it waits for it (and records the wait) rather than rendering silence, so whoever
    // else holds it holds it only for a short, bounded step:
    // - a parameter change (editor, host automation) that meets a block rendering, or meets it
    //   held before a block, is left as a pending dispatch, which the next dispatch or dispatch
    //   pass to take the mutex runs first (the render call at the start of its block at the
    //   latest): neither thread waits;
    // - program loads, state restores, pastes and imports read, parse and allocate what they
    //   change outside it, then hold it for one step: the values, one dispatch pass in index
    //   order, and the lists swapped in (the old ones are freed after);
    // - nothing holds it across I/O, a host call or a copy of a list as long as a file: states
    //   are written from a copy taken in pieces.
    // A render call that waits goes first, and the holder runs at its priority meanwhile
    // (priority inheritance), so that the wait is the holder's step and no more. Main-thread
    // mutations hold it through an EngineLock. Recursive, so that locked operations may call
    // one another.
    class EngineLock {
    public:
        // Waits for the render call to finish its block. A no-op on the thread that is
        // rendering this instance, which holds the mutex already.
        explicit EngineLock(const Synth& synth) : synth(synth), held(!synth.renderingHere())
        {
            if (held) synth.enterEngine();
        }
        ~EngineLock()
        {
            if (held) synth.leaveEngine();
        }
        EngineLock(const EngineLock&) = delete;
        EngineLock& operator=(const EngineLock&) = delete;

    private:
        const Synth& synth;
        const bool held;
    };
    // Whether the calling thread holds the engine mutex: it renders, or is inside an EngineLock.
    bool holdsEngineLock() const
    {
        return renderingHere() || engineOwner.load(std::memory_order_relaxed) == std::this_thread::get_id();
    }

    // How long render calls waited for the engine mutex: the longest wait and how many waited.
    struct EngineWaits {
        int64_t longestNs = 0;
        uint64_t count = 0;
    };
    EngineWaits engineWaits() const
    {
        return {longestEngineWaitNs.load(std::memory_order_relaxed), engineWaitCount.load(std::memory_order_relaxed)};
    }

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
    mutable WDL_PriorityMutex engineMutex;
    std::atomic<bool> renderWaiting{false};  // a render call waits for the engine mutex
    std::atomic<int64_t> longestEngineWaitNs{0};
    std::atomic<uint64_t> engineWaitCount{0};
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

    // The engine mutex for an EngineLock, and the thread that holds it that way (how deep).
    // A render call that waits for it goes first: the mutex is not fair, and a main side that
    // takes it again and again (a copy in pieces) would keep the render call waiting.
    void enterEngine() const;
    bool tryEnterEngine() const;
    void leaveEngine() const;
    // Whether a render call waits for the engine mutex or holds it.
    bool renderWantsEngine() const
    {
        return renderWaiting.load(std::memory_order_acquire) ||
               renderingThread.load(std::memory_order_relaxed) != std::thread::id();
    }
    // The render call's part: the mutex, waited for when it is held; the wait is recorded.
    void enterEngineToRender();

private:
    void ownEngine() const;

    mutable std::atomic<std::thread::id> engineOwner{};
    mutable int engineDepth = 0;  // under the engine mutex

    void createConfigFile();
};
