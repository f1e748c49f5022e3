#pragma once

#include <cstdint>
#include <vector>

#include "chorus.h"
#include "deg.h"
#include "dumpresult.h"
#include "eventring.h"
#include "file.h"
#include "filter.h"
#include "hwprogram.h"
#include "mg.h"
#include "modelconstants.h"
#include "panel.h"
#include "param.h"
#include "properties.h"
#include "sequence.h"
#include "synth.h"
#include "vcf.h"
#include "voice.h"
#include "voiceowner.h"

constexpr int kMaxVoices = 64;

struct StateRead;
class IGraphics;

// The instrument: 64 voices, the shared sound units, programs, sequence, chord memory and
// the front panel's state.
class Kestrel : public Synth, public VoiceOwner {
public:
    explicit Kestrel(const InstanceInfo& info);
    ~Kestrel() override;

    // Plug-in base.
    void OnParamChange(int paramIdx) override;
    // Every parameter through the dispatch in index order, in one step of the engine mutex.
    void OnParamReset(EParamSource source) override;
    bool SerializeState(IByteChunk& chunk) const override;
    int UnserializeState(const IByteChunk& chunk, int startPos) override;
    int ValidateState(const IByteChunk& chunk, int startPos) const override;
    void OnIdle() override;
    void OnUIClose() override;
    void createGraphics() override;
    void resizeUI(GUI::GUISize size) override;
    // Builds the front panel in a newly opened editor window.
    void layoutEditor(IGraphics& g);
    void showTapeLoadDialog(File::Command command);
    void ProcessBlock(double** inputs, double** outputs, int frames) override;
    void OnReset() override;
    void allNotesOff() override;
    void initParameters() override;
    void initPreset() override;
    // Audio thread, before each block: passes the message through when "MIDI Thru" is on
    // and leaves it for the block's render call, which acts on it under the engine mutex.
    void ProcessMidiMsg(const IMidiMsg& msg) override;

    // Voice owner.
    int getFrequency(int note) override { return Microtuning::getFrequency(note); }
    double getNoise() override;

    // Notes and voices. Audio thread from the note queue; the front panel may call them
    // on the main thread, where they take the engine mutex.
    void setNoteOn(int note, int velocity);
    void playNote(int note, int velocity);
    void setNoteOff(int note);
    void setSustain(bool on);
    void memorizeChord();

    // The MIDI work of one control tick.
    void handleMidiEvents();

    // Parameter dispatch.
    void setPolyphony();
    void setGodMode(bool on);

    // Programs.
    bool restoreFactorySounds(bool hardware);
    void pastePreset(bool skipSound, bool skipSequence);
    bool loadProgramFromFXP(const char* path, bool skipSound, bool skipSequence);

    // Hardware dumps (main thread). The slot procedures shared by every dump importer:
    // a record into slot `slot` (selected, reset to the initial program, the record's fields
    // set, stored); all 64 records, then the previous program selected again and the host told;
    // a decoded sequence into the current program, which is stored and selected again.
    void importHardwareRecord(int slot, const hwprogram::Record& record, hwprogram::Layout layout);
    void importHardwareBank(const hwprogram::BankRecords& records, hwprogram::Layout layout);
    void importHardwareSequence(std::vector<SeqStep> steps);
    // The current program's record.
    hwprogram::Record encodeCurrentProgram(hwprogram::Layout layout) const;
    // SysEx bank files. A failed import changes nothing, and neither does one whose checksum
    // does not match unless told to skip the check (the result then says the dump is
    // damaged); isPoly800II tells the layout once a header was recognised. The export selects
    // every program in turn, then the current one again.
    DumpResult loadBankFromSysEx(const char* path, bool& isPoly800II, DumpChecksum checksum = DumpChecksum::Check);
    DumpResult loadSeqFromSysEx(const char* path, DumpChecksum checksum = DumpChecksum::Check);
    DumpResult saveBankToSysEx(const char* path, Properties::MidiDeviceID device);
    // Cassette-tape recordings (WAV) of a bank dump: all 64 programs, or the sequence area into
    // the current program. Only a recording that decodes to a whole Poly/EX-800 or Poly-800 II
    // stream whose checksum matches (or with the check skipped) is used, and then the tape
    // settings are saved; any other changes nothing. isPoly800II is written only on success.
    DumpResult loadBankFromTape(const char* path, bool& isPoly800II, DumpChecksum checksum = DumpChecksum::Check);
    DumpResult loadSeqFromTape(const char* path, DumpChecksum checksum = DumpChecksum::Check);

    // State chunk: reads one chunk from startPos and applies what it read, even when it
    // ends early; the position after it, or -1 when a value did not fit.
    int unserializeState(const IByteChunk& chunk, int startPos, bool skipSound, bool skipSequence);
    // The chord memory and the sequence as they are now (either may be null). Taken in short
    // holds of the engine mutex, so that a list as long as a file never keeps the render call
    // waiting. A change between two holds starts the copy again; after three such changes in
    // a row (recording into a list as long as a file) the copy is taken in one hold.
    void copyContent(std::vector<int>* chord, std::vector<SeqStep>* steps) const;

    // Sequencer. Clock, playback and note recording run on the audio thread inside the
    // render call; the main-thread operations take the engine mutex.
    void seqRun(bool run);
    void setSeqClockPeriod();
    void setupClockFromHost();
    void alignClock(bool align);
    void seqUpdate(int samples);
    void seqNextStep(int offset);
    const char* getSeqState() const;
    void enableSeqRec(bool on);
    void seqRecordBegin();
    void seqRecordNote(int note, int velocity);
    void seqRecordStep();
    void seqRecordTieOrRest();
    void seqRecordEraseStep();
    void seqRecordTrim();
    void seqRecordAddStep();

    // Front panel (main thread): the panel buttons 87..103, the number display's record and
    // the lever's parameter selection.
    void onButtonPressed(int button);
    const PanelDisplay* getDisplay();
    void setCurrentParameter(int paramIndex);
    void setBankHold(bool on);
    // The parameter of panel number group-digit, or -1 where the pair names none.
    static int getPanelParamIdx(int group, int digit);
    void displayCurrentParam();
    void displayCurrentValue();

    // Quarter notes per step of each host-clock division, and the divisions' names.
    static constexpr int kSyncDivisions = 20;
    static const double ppqScaler[kSyncDivisions];
    static const char* const syncDivisionLabels[kSyncDivisions];
    // Recording closes at this many steps.
    static constexpr int kMaxRecordedSteps = 1000;
    // Notes per step that recording can take without allocating on the audio thread.
    static constexpr int kRecordedNoteRoom = 32;

    ModelConstants legacyConstants = kLegacyConstants;
    ModelConstants currentConstants = kCurrentConstants;
    ModelConstants* constants = &legacyConstants;
    EventRing noteQueue{kNoteQueueRoom};
    Voice voices[kMaxVoices];
    VCF vcf;
    MG mg;
    DEG filterEnvelope;
    Chorus chorus;
    HighPass highPass16;
    HighPass highPass500;
    std::vector<int> chordMemory;
    std::vector<SeqStep> sequence;
    bool legacyMode = false;
    int playMode = 0;
    int savedPlayMode = 0;
    PanelDisplay panelDisplay;
    int currentParameter = 5;
    int firstDigit = 1;
    bool constructing = true;
    bool parameterMode = false;
    bool bankHold = false;
    bool firstDigitPending = false;
    double sampleRate = -1.0;
    double outputGain = 0;
    double valueAtSelection = 0;
    double mgDelayRamp = 0;
    double mgDelayStep = 0;
    double velocityGain = 0;
    int sysexChecksum = 0;
    bool sysexNibbleHigh = false;
    double volume = 0, bendRange = 0, tune = 0, seqFrequency = 0, noiseLevel = 0, egIntensity = 0, kbdTrack = 0,
           modWheelToDCO = 0, modWheelToVCF = 0, velocitySens = 0;
    int syncDivision = 0;
    bool dco2On = false, egNegative = false, multiTrigger = false, chorusOn = false, hostSync = false,
         playOnNote = false, seqTransposeOn = false, voices64 = false, godMode = false, stereoChorus = false;
    bool gainBoost = true, brightness = true;
    int polyphony = 0;
    int noteCounter = 0;
    bool hold = false;
    bool seqRecordEnabled = false, sequencePresent = false, seqWaiting = false, seqRunning = false, hostPlaying = false;
    int seqStepIndex = 0, transposeAmount = 0;
    double seqClock = 0, seqNextStepTime = 0, seqPeriod = 0, hostTempo = 0, lastPPQ = 0;
    // Steps with note room reserved on the main thread, which recording appends on the
    // audio thread and to which erased and trimmed steps return.
    std::vector<SeqStep> seqStepPool;
    // Where the current control tick began in the current render call, that call's length,
    // and sequencer messages for the MIDI output that fall in a later render call.
    int tickBlockPosition = 0;
    int blockFrames = 0;
    EventRing seqMidiOutPending{kSeqMidiOutRoom};
    static constexpr int kSeqMidiOutRoom = 1024;
    double pitchBend = 0, modWheel = 0, kbdOffset = 0, vcfMod = 0;
    IControl* infoDisplay = nullptr;
    IControl* numberDisplay = nullptr;
    IControl* tapeLoadDialog = nullptr;

    // Thread hand-over and the noise state.
    // Messages that arrived before the block, acted on by its render call.
    EventRing midiInbox{kMidiInboxRoom};
    // Parameters whose dispatch met the engine mutex held (host automation outside the render
    // call, editor changes while a block renders): run first by the next dispatch or dispatch
    // pass that takes the mutex, at the latest at the start of the next block (one bit per
    // index). Other holders of the mutex leave them.
    std::atomic<uint64_t> pendingDispatch[2] = {0, 0};
    uint64_t contentVersion = 0;  // under the engine mutex
    // The noise generator's state. Each instance runs its own sequence from the same
    // start, so renders are reproducible whatever else the process plays.
    uint32_t randSeed = 1;

    static constexpr int kNoteQueueRoom = 4096;
    static constexpr int kMidiInboxRoom = 4096;

private:
    void applyChorusConstants();

    // The engine mutex for one dispatch. Held already (render call, locked operations): the
    // dispatch runs at once. Free: taken, and the pending dispatches run first. Held by a
    // block that renders, or met by host automation before the block: the dispatch is left
    // pending, so neither thread waits for the other. Held by another main-side step: waited
    // for.
    class DispatchGuard {
    public:
        DispatchGuard(Kestrel& kestrel, int paramIdx);
        ~DispatchGuard();
        DispatchGuard(const DispatchGuard&) = delete;
        DispatchGuard& operator=(const DispatchGuard&) = delete;
        bool deferred() const { return isDeferred; }

    private:
        const Kestrel* held = nullptr;
        bool isDeferred = false;
    };

    // What ProcessMidiMsg hands on: the message's effect at the start of the block.
    void acceptMidiMsg(const IMidiMsg& msg);
    void queueMidiMsg(const IMidiMsg& msg);
    void leavePending(int paramIdx);
    // Runs the pending dispatches (all but `except`) in index order; engine mutex held.
    void dispatchPending(int except = -1);
    void takeInbox();
    void runControlTick();
    void renderSpan(double* left, double* right, int count, int position);
    void dispatchNoteEvent(const IMidiMsg& event);
    // The voice for a new note by the allocation rules.
    int chooseVoice(int note) const;
    int voicesInUse() const { return polyphony < 0 ? 0 : polyphony > kMaxVoices ? kMaxVoices : polyphony; }
    double nextNoise()
    {
        randSeed *= 16807u;
        return static_cast<int32_t>(randSeed) * 4.6566129e-10;
    }
    void applyState(StateRead&& read, bool skipSound, bool skipSequence);
    // Whenever the chord memory or the sequence changes (engine mutex held), for copyContent.
    void contentChanged() { ++contentVersion; }
    bool copyContentInPieces(std::vector<int>* chord, std::vector<SeqStep>* steps, uint64_t version, size_t chordSize,
                             size_t stepCount) const;
    // Sequencer helpers.
    void reserveRecordingRoom();
    // seqRecordBegin for a caller that holds the engine mutex: the list it replaces is left in
    // `replaced`, for the caller to free after the mutex.
    void seqRecordBegin(std::vector<SeqStep>& replaced);
    void recycleStep(SeqStep&& step);
    void sendSeqMessage(uint8_t status, int64_t note, int velocity, int offset);
    void flushSeqMidiOut();
    void setParamFromState(int index, double value, bool dispatch);
};

// Creates one instance under the process-wide lock; null when construction fails.
Kestrel* MakePlug(const InstanceInfo& info);

// A host tempo to the nearest 0.001 beats per minute.
double roundTempo(double tempo);
