#pragma once

#include <deque>
#include <vector>

#include "chorus.h"
#include "deg.h"
#include "filter.h"
#include "mg.h"
#include "modelconstants.h"
#include "panel.h"
#include "param.h"
#include "sequence.h"
#include "synth.h"
#include "vcf.h"
#include "voice.h"
#include "voiceowner.h"

constexpr int kMaxVoices = 64;

// The instrument: 64 voices, the shared sound units, programs, sequence, chord memory and
// the front panel's state.
class Kestrel final : public Synth, public VoiceOwner {
public:
    explicit Kestrel(const InstanceInfo& info);
    ~Kestrel() override;

    // Plug-in base.
    void OnParamChange(int paramIdx) override;
    bool SerializeState(IByteChunk& chunk) const override;
    int UnserializeState(const IByteChunk& chunk, int startPos) override;
    void OnIdle() override;
    void createGraphics() override;
    void resizeUI(GUI::GUISize size) override;
    void ProcessBlock(double** inputs, double** outputs, int frames) override;
    void OnReset() override;
    void allNotesOff() override;
    void initParameters() override;
    void initPreset() override;
    void ProcessMidiMsg(const IMidiMsg& msg) override;

    // Voice owner.
    int getFrequency(int note) override { return Microtuning::getFrequency(note); }
    double getNoise() override;

    // Parameter dispatch.
    void setPolyphony();
    void setGodMode(bool on);

    // Programs.
    bool restoreFactorySounds(bool hardware);

    // Sequencer.
    void seqRun(bool run);
    void setSeqClockPeriod();

    ModelConstants legacyConstants = kLegacyConstants;
    ModelConstants currentConstants = kCurrentConstants;
    ModelConstants* constants = &legacyConstants;
    std::deque<IMidiMsg> noteQueue;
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
    bool seqRecordEnabled = false, sequencePresent = false, seqWaiting = false, seqRunning = false,
         hostPlaying = false;
    int seqStepIndex = 0, transposeAmount = 0;
    double seqClock = 0, seqNextStepTime = 0, seqPeriod = 0, hostTempo = 0, lastPPQ = 0;
    double pitchBend = 0, modWheel = 0, kbdOffset = 0, vcfMod = 0;
    IControl* infoDisplay = nullptr;
    IControl* numberDisplay = nullptr;
    IControl* tapeLoadDialog = nullptr;

private:
    void applyChorusConstants();
};

// Creates one instance under the process-wide lock; null when construction fails.
Kestrel* MakePlug(const InstanceInfo& info);
