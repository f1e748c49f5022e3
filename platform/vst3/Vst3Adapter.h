#pragma once
// The binary-interface face of one IPlugVST3: five interface slots on one reference count,
// the host's calls translated into the plug-in base's operations. Private to platform/vst3.

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "IPlugVST3.h"
#include "travesty/audio_processor.h"
#include "travesty/component.h"
#include "travesty/edit_controller.h"
#include "travesty/events.h"

class Vst3Adapter {
public:
    // Room for outgoing MIDI messages per process call; further ones are dropped.
    static constexpr int kMaxMidiOut = 2048;

    explicit Vst3Adapter(IPlugVST3& plug);
    ~Vst3Adapter();
    Vst3Adapter(const Vst3Adapter&) = delete;
    Vst3Adapter& operator=(const Vst3Adapter&) = delete;

    v3_funknown** processorInterface() { return reinterpret_cast<v3_funknown**>(&mProcessor); }

    bool isProcessThread() const
    {
        return mProcessThread.load(std::memory_order_relaxed) == std::this_thread::get_id();
    }
    void informHost(int paramIdx, double normalized);
    void beginEdit(int paramIdx);
    void endEdit(int paramIdx);
    bool sendMidi(const IMidiMsg& msg);

    // Every interface slot starts with its vtable pointer, so the slot's address is the
    // interface pointer the host holds; the owner pointer finds the adapter again.
    struct Slot {
        const void* vtable;
        Vst3Adapter* owner;
    };

    // Called through the vtables.
    v3_result queryInterface(const v3_tuid iid, void** obj);
    uint32_t ref();
    uint32_t unref();

    v3_result initialize(v3_funknown** context);
    v3_result terminate();

    int32_t busCount(int32_t mediaType, int32_t direction) const;
    v3_result busInfo(int32_t mediaType, int32_t direction, int32_t idx, v3_bus_info* info) const;
    v3_result activateBus(int32_t mediaType, int32_t direction, int32_t idx, v3_bool state);
    v3_result setActive(v3_bool state);
    v3_result setState(v3_bstream** stream);
    v3_result getState(v3_bstream** stream);

    v3_result setBusArrangements(const v3_speaker_arrangement* inputs, int32_t numInputs,
                                 const v3_speaker_arrangement* outputs, int32_t numOutputs);
    v3_result getBusArrangement(int32_t direction, int32_t idx, v3_speaker_arrangement* arr) const;
    v3_result setupProcessing(const v3_process_setup* setup);
    v3_result setProcessing(v3_bool state);
    v3_result process(v3_process_data* data);

    // The plug-in's parameters, then (with MIDI input) one hidden parameter per mapped controller.
    int32_t parameterCount() const;
    v3_result parameterInfo(int32_t idx, v3_param_info* info) const;
    v3_result stringForValue(v3_param_id id, double normalized, int16_t* out) const;
    v3_result valueForString(v3_param_id id, const int16_t* text, double* out) const;
    double normalizedToPlain(v3_param_id id, double normalized) const;
    double plainToNormalized(v3_param_id id, double plain) const;
    double getNormalized(v3_param_id id) const;
    v3_result setNormalized(v3_param_id id, double normalized);
    v3_result setComponentHandler(v3_component_handler** handler);
    v3_plugin_view** createView(const char* name);

    v3_result midiControllerAssignment(int32_t bus, int16_t channel, int16_t cc, v3_param_id* id) const;

    IPlugVST3& plug() { return mPlug; }

private:
    class ProcessScope;

    // The controller (0..129) that id stands for, -1 for any other id.
    int controllerOf(v3_param_id id) const;
    void applyParameterChanges(v3_param_changes** changes, int32_t nFrames);
    void applyEvents(v3_event_list** events, int32_t nFrames);
    void render(v3_process_data* data);
    void flushMidiOut(v3_event_list** out, int32_t nFrames);
    void updateTimeInfo(const v3_process_context* ctx);
    void addMidiOut(const IMidiMsg& msg);
    v3_speaker_arrangement arrangementFor(int channels) const;

    IPlugVST3& mPlug;
    Slot mComponent;
    Slot mProcessor;
    Slot mController;
    Slot mMidiMapping;
    Slot mContextRequirements;
    std::atomic<uint32_t> mRefCount{1};

    int mInitCount = 0;
    v3_component_handler** mHandler = nullptr;
    std::vector<char> mInGesture;

    int32_t mSampleSize = V3_SAMPLE_32;
    std::vector<double> mScratch;
    int mScratchFrames = 0;
    // Written by the host's edit controller (main thread) and by the process call (audio thread).
    std::atomic<double> mMappedValues[IPlugVST3::kMidiMapCount] = {};

    // Valid only during a process call, on the process thread.
    std::atomic<std::thread::id> mProcessThread{};
    v3_param_changes** mOutParams = nullptr;

    IMidiMsg mMidiOut[kMaxMidiOut];
    int mNMidiOut = 0;
    // Messages sent from other threads, moved to the next process call's output.
    std::mutex mPendingLock;
    IMidiMsg mPending[kMaxMidiOut];
    int mNPending = 0;
};
