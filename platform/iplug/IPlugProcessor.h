#pragma once
// IPlugProcessor: the audio side of the plug-in: rate, block size, host time, the render
// and MIDI callbacks.

#include "IPlugConfig.h"
#include "IPlugMidi.h"

// The host's musical time for the current block.
struct ITimeInfo {
    double mTempo = 120.0;
    // Position of the block's first sample on the host's timeline; -1 when unknown.
    double mSamplePos = -1.0;
    // Position in quarter notes; -1 when unknown.
    double mPPQPos = -1.0;
    double mLastBar = -1.0;
    double mCycleStart = -1.0;
    double mCycleEnd = -1.0;
    int mNumerator = 4;
    int mDenominator = 4;
    bool mTransportIsRunning = false;
    bool mTransportLoopEnabled = false;
};

class IPlugProcessor {
public:
    explicit IPlugProcessor(const Config& config);
    virtual ~IPlugProcessor() = default;
    IPlugProcessor(const IPlugProcessor&) = delete;
    IPlugProcessor& operator=(const IPlugProcessor&) = delete;

    // Render callback: outputs[0] and outputs[1] always point to nFrames writable samples
    // (cleared before the call), whatever the host's layout; inputs are never used here.
    virtual void ProcessBlock(double** inputs, double** outputs, int nFrames)
    {
        (void)inputs;
        (void)outputs;
        (void)nFrames;
    }
    // One incoming message with its offset in the coming block; audio thread, before
    // ProcessBlock.
    virtual void ProcessMidiMsg(const IMidiMsg& msg) { (void)msg; }
    // Queues a message for the host's MIDI output at its offset; sent at the end of the
    // process call. Never allocates. False when it cannot be sent.
    virtual bool SendMidiMsg(const IMidiMsg& msg)
    {
        (void)msg;
        return false;
    }
    // After processing is set up (rate and block size stored) and when it stops.
    virtual void OnReset() {}
    virtual void OnActivate(bool active) { (void)active; }

    double GetSampleRate() const { return mSampleRate; }
    int GetBlockSize() const { return mBlockSize; }
    int GetLatency() const { return mLatency; }

    const ITimeInfo& GetTimeInfo() const { return mTimeInfo; }
    double GetTempo() const { return mTimeInfo.mTempo; }
    double GetSamplePos() const { return mTimeInfo.mSamplePos; }
    double GetPPQPos() const { return mTimeInfo.mPPQPos; }
    bool GetTransportIsRunning() const { return mTimeInfo.mTransportIsRunning; }

    bool IsInstrument() const { return mPlugType == 1; }
    bool DoesMIDIIn() const { return mMidiIn; }
    bool DoesMIDIOut() const { return mMidiOut; }
    bool DoesMPE() const { return mMPE; }

    // Output channels the host has connected (1 mono, 2 stereo).
    int NOutChansConnected() const { return mOutChans; }
    // Output channel counts of the channel I/O text (no audio input is supported).
    const int* AllowedOutputChannels(int& count) const
    {
        count = mNAllowedOut;
        return mAllowedOut;
    }
    int DefaultOutputChannels() const { return mDefaultOut; }

protected:
    void SetSampleRate(double rate) { mSampleRate = rate; }
    void SetBlockSize(int size) { mBlockSize = size; }
    void SetOutChansConnected(int n) { mOutChans = n; }

    ITimeInfo mTimeInfo;

private:
    double mSampleRate = 44100.0;
    int mBlockSize = 0;
    int mLatency = 0;
    int mPlugType = 0;
    bool mMidiIn = false;
    bool mMidiOut = false;
    bool mMPE = false;
    int mAllowedOut[4] = {2, 0, 0, 0};
    int mNAllowedOut = 1;
    int mDefaultOut = 2;
    int mOutChans = 2;
};
