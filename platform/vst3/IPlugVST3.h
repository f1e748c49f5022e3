#pragma once
// IPlugVST3: the plug-in base as one VST 3 object: component, audio processor, edit
// controller and MIDI mapping (simple mode). A plug-in derives from it, defines its
// parameters in its constructor and overrides the virtual operations of the bases.
//
// Host calls and what they run here:
// - initialize (first time): OnParamReset(kReset).
// - setupProcessing: sample rate and block size stored, scratch buffers sized, OnReset().
// - setActive(true): OnActivate(true), whose default runs OnParamReset(kHost);
//   setActive(false): OnActivate(false).
// - setProcessing(false): OnReset().
// - process: parameter changes (each reduced to its last point; MIDI-mapped controllers
//   become ProcessMidiMsg calls at the point's offset), then note events through
//   ProcessMidiMsg, then ProcessBlock; SendMidiMsg and audio-thread parameter edits go
//   out with the same call.
// - getState/setState: SerializeState's chunk followed by an int32 bypass value;
//   restored through unserializeQuillfernState.

#include <atomic>
#include <memory>

#include "IPlugAPIBase.h"
#include "IPlugProcessor.h"

struct v3_funknown;
class Vst3Adapter;

class IPlugVST3 : public IPlugAPIBase, public IPlugProcessor {
public:
    // MIDI-mapped ids: NParams() + these (controllers 0..127 are NParams() + number). With MIDI
    // input the edit controller exports them after the plug-in's parameters, flagged hidden
    // ("MIDI CC 1", "Channel Pressure", "Pitch Bend"; 128 or 16384 steps); they are not saved.
    static constexpr int kMidiMapChannelPressure = 128;
    static constexpr int kMidiMapPitchBend = 129;
    static constexpr int kMidiMapCount = 130;

    IPlugVST3(const InstanceInfo& info, const Config& config);
    ~IPlugVST3() override;

    void InformHostOfParamChange(int paramIdx, double normalizedValue) override;
    void BeginInformHostOfParamChange(int paramIdx) override;
    void EndInformHostOfParamChange(int paramIdx) override;
    bool SendMidiMsg(const IMidiMsg& msg) override;
    // Default: activation runs the parameter dispatch for every parameter.
    void OnActivate(bool active) override;

    // The bypass value stored with the host's state (no bypass parameter is registered).
    bool GetBypassed() const { return mBypassed.load(std::memory_order_relaxed); }
    void SetBypassed(bool bypassed) { mBypassed.store(bypassed, std::memory_order_relaxed); }

    // The object's audio-processor interface for the factory's creation function. The
    // object starts with one reference, which this hands over.
    v3_funknown** GetAudioProcessorInterface();

    // Whether the calling thread is inside this object's process call.
    bool IsProcessThread() const;

private:
    friend class Vst3Adapter;

    std::unique_ptr<Vst3Adapter> mVst3;
    std::atomic<bool> mBypassed{false};
};
