/*
 * Translates between the host's C-style VST 3 interfaces and the C++ plug-in object. The function
 * tables receive a slot pointer, find the adapter through self() and call the method that does the
 * work. A process call runs in a fixed order: host time, parameter changes, note events,
 * rendering, then outgoing MIDI. Edits and MIDI raised by the plug-in take one of two routes,
 * depending on whether the calling thread is inside process. The last release deletes the plug-in,
 * which owns this adapter.
 */
#include "Vst3Adapter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdlib>
#include <new>
#include <string>

#if defined(__SSE__) || defined(__x86_64__)
#include <xmmintrin.h>
// Without this macro DenormalGuard is an empty class and process runs with the thread's existing
// floating-point mode.
#define KESTREL_HAVE_MXCSR 1
#endif

#include "Vst3Strings.h"
#include "travesty/bstream.h"

namespace {
// The host's interface pointer is the address of a Slot, whose first member is the function table
// and whose second is the owner. Each slot therefore leads back to the same adapter, whichever
// interface the host calls through.
Vst3Adapter& self(void* s)
{
    return *static_cast<Vst3Adapter::Slot*>(s)->owner;
}

// A parameter of two steps is an on/off switch to hosts, and some (Ardour) hand it the plain
// values 0 and 1 whatever range normalizedParamToPlain reports, so its plain values are its
// normalised ones, 0 and 1: for "Seq. Clock" (1..2) a host's plain 1 is the upper value 2.
bool isOnOff(const IParam& param)
{
    // NSteps() counts intervals, not values: 1 means two positions. A continuous parameter does
    // not count as a switch, whatever its step count.
    return param.GetStepped() && param.NSteps() == 1;
}

// Nothing thrown by the plug-in may cross into the host.
template <class F>
auto guarded(F&& f, decltype(f()) onError) noexcept -> decltype(f())
{
    // The result type is that of f, and onError is what the host receives in place of an
    // exception. Work done before the throw is not undone.
    try {
        return f();
    } catch (...) {
        return onError;
    }
}

v3_result vQuery(void* s, const v3_tuid iid, void** obj)
{
    return self(s).queryInterface(iid, obj);
}
uint32_t vRef(void* s)
{
    return self(s).ref();
}
uint32_t vUnref(void* s)
{
    return self(s).unref();
}
v3_result vInitialize(void* s, v3_funknown** ctx)
{
    return self(s).initialize(ctx);
}
v3_result vTerminate(void* s)
{
    return self(s).terminate();
}

// Entries are matched by position, so their order must follow the interface structs: the base
// functions, then the plug-in base, then the component's own. Captureless lambdas convert to plain
// function pointers, which is why state is reached through s.
const v3_component_cpp kComponentVtbl = {
    {vQuery, vRef, vUnref},
    {vInitialize, vTerminate},
    {
        // get_controller_class_id: the controller is this object (simple mode).
        [](void*, v3_tuid cid) -> v3_result {
            // The id is zeroed even though the call reports no separate controller, so a host that
            // ignores the result does not read leftover bytes.
            if (cid) std::memset(cid, 0, sizeof(v3_tuid));
            return V3_NOT_IMPLEMENTED;
        },
        [](void*, int32_t) -> v3_result { return V3_OK; },
        [](void* s, int32_t type, int32_t dir) -> int32_t { return self(s).busCount(type, dir); },
        [](void* s, int32_t type, int32_t dir, int32_t idx, v3_bus_info* info) -> v3_result {
            return self(s).busInfo(type, dir, idx, info);
        },
        [](void*, v3_routing_info*, v3_routing_info*) -> v3_result { return V3_NOT_IMPLEMENTED; },
        [](void* s, int32_t type, int32_t dir, int32_t idx, v3_bool state) -> v3_result {
            return self(s).activateBus(type, dir, idx, state);
        },
        [](void* s, v3_bool state) -> v3_result { return self(s).setActive(state); },
        [](void* s, v3_bstream** stream) -> v3_result { return self(s).setState(stream); },
        [](void* s, v3_bstream** stream) -> v3_result { return self(s).getState(stream); },
    },
};

// The processor's own entries follow the three base functions. This table has no initialize or
// terminate entries; the host reaches those through the component or the controller.
const v3_audio_processor_cpp kProcessorVtbl = {
    {vQuery, vRef, vUnref},
    {
        [](void* s, v3_speaker_arrangement* in, int32_t nIn, v3_speaker_arrangement* out, int32_t nOut) -> v3_result {
            return self(s).setBusArrangements(in, nIn, out, nOut);
        },
        [](void* s, int32_t dir, int32_t idx, v3_speaker_arrangement* arr) -> v3_result {
            return self(s).getBusArrangement(dir, idx, arr);
        },
        [](void*, int32_t size) -> v3_result {
            return size == V3_SAMPLE_32 || size == V3_SAMPLE_64 ? V3_OK : V3_FALSE;
        },
        [](void* s) -> uint32_t {
            const int latency = self(s).plug().GetLatency();
            // The interface returns an unsigned count, so a negative latency is reported as 0
            // instead of wrapping to a huge number.
            return latency > 0 ? static_cast<uint32_t>(latency) : 0u;
        },
        [](void* s, v3_process_setup* setup) -> v3_result { return self(s).setupProcessing(setup); },
        [](void* s, v3_bool state) -> v3_result { return self(s).setProcessing(state); },
        [](void* s, v3_process_data* data) -> v3_result { return self(s).process(data); },
        [](void*) -> uint32_t { return 0; },
    },
};

// Shares vInitialize and vTerminate with the component table, so calls through either interface
// change the same initialisation count.
const v3_edit_controller_cpp kControllerVtbl = {
    {vQuery, vRef, vUnref},
    {vInitialize, vTerminate},
    {
        // The component's state already reached this same object.
        [](void*, v3_bstream**) -> v3_result { return V3_OK; },
        // The controller keeps no state of its own.
        [](void*, v3_bstream**) -> v3_result { return V3_OK; },
        [](void*, v3_bstream**) -> v3_result { return V3_OK; },
        [](void* s) -> int32_t { return self(s).parameterCount(); },
        [](void* s, int32_t idx, v3_param_info* info) -> v3_result { return self(s).parameterInfo(idx, info); },
        [](void* s, v3_param_id id, double normalized, v3_str_128 out) -> v3_result {
            return self(s).stringForValue(id, normalized, out);
        },
        [](void* s, v3_param_id id, int16_t* text, double* out) -> v3_result {
            return self(s).valueForString(id, text, out);
        },
        [](void* s, v3_param_id id, double normalized) -> double { return self(s).normalizedToPlain(id, normalized); },
        [](void* s, v3_param_id id, double plain) -> double { return self(s).plainToNormalized(id, plain); },
        [](void* s, v3_param_id id) -> double { return self(s).getNormalized(id); },
        [](void* s, v3_param_id id, double normalized) -> v3_result { return self(s).setNormalized(id, normalized); },
        [](void* s, v3_component_handler** handler) -> v3_result { return self(s).setComponentHandler(handler); },
        [](void* s, const char* name) -> v3_plugin_view** {
            // Building a view runs the registered factory, so an exception there becomes a null
            // view.
            return guarded([&] { return self(s).createView(name); }, static_cast<v3_plugin_view**>(nullptr));
        },
    },
};

const v3_midi_mapping_cpp kMidiMappingVtbl = {
    {vQuery, vRef, vUnref},
    {
        [](void* s, int32_t bus, int16_t channel, int16_t cc, v3_param_id* id) -> v3_result {
            return self(s).midiControllerAssignment(bus, channel, cc, id);
        },
    },
};

// Tempo, transport state and project time in quarter notes; project time in samples
// always comes with the context.
constexpr uint32_t kContextNeeds =
    V3_PROCESS_CTX_NEED_PROJECT_TIME | V3_PROCESS_CTX_NEED_TEMPO | V3_PROCESS_CTX_NEED_TRANSPORT_STATE;

const v3_process_context_requirements_cpp kContextRequirementsVtbl = {
    {vQuery, vRef, vUnref},
    {
        [](void*) -> uint32_t { return kContextNeeds; },
    },
};

constexpr v3_speaker_arrangement kMono = V3_SPEAKER_M;
constexpr v3_speaker_arrangement kStereo = V3_SPEAKER_L | V3_SPEAKER_R;

// Returns 0 for any layout other than mono or left plus right, which setBusArrangements treats as
// unsupported.
int channelsOf(v3_speaker_arrangement arr)
{
    if (arr == kMono) return 1;
    if (arr == kStereo) return 2;
    return 0;
}

int roundToInt(double v)
{
    return static_cast<int>(std::lround(v));
}

// A controller id carries the controller's own value: 0..127, or 0..16383 for the pitch bend.
int controllerMax(int cc)
{
    return cc == IPlugVST3::kMidiMapPitchBend ? 16383 : 127;
}

int controllerValue(int cc, double normalized)
{
    // NaN is tested separately because clamp would pass it through, and rounding it to an integer
    // has no defined result.
    const double v = std::isnan(normalized) ? 0.0 : std::clamp(normalized, 0.0, 1.0);
    // 0.5 gives 63.5, rounded to 64, for an ordinary controller, and 8191.5, rounded to 8192, for
    // the pitch bend.
    return roundToInt(v * controllerMax(cc));
}

std::string controllerName(int cc)
{
    if (cc == IPlugVST3::kMidiMapPitchBend) return "Pitch Bend";
    if (cc == IPlugVST3::kMidiMapChannelPressure) return "Channel Pressure";
    return "MIDI CC " + std::to_string(cc);
}

// The bend wheel rests in its centre, every other controller at 0.
double controllerDefault(int cc)
{
    // 8192 of 16383 is slightly above 0.5. Dividing by the same maximum that controllerValue
    // multiplies by brings the centre back as exactly 8192.
    return cc == IPlugVST3::kMidiMapPitchBend ? 8192.0 / 16383.0 : 0.0;
}

// Sets FTZ and DAZ for the scope.
class DenormalGuard {
public:
#ifdef KESTREL_HAVE_MXCSR
    DenormalGuard() : mSaved(_mm_getcsr())
    {
        // Adds the two flush bits to the saved mode and leaves rounding and exception masks as
        // they were. Without them, decaying tails of very small numbers can make rendering much
        // slower.
        _mm_setcsr(mSaved | 0x8040);
    }
    ~DenormalGuard()
    {
        // The register belongs to the host's thread, so its earlier mode is put back when the
        // scope ends, also when an exception ends it.
        _mm_setcsr(mSaved);
    }

private:
    unsigned mSaved;
#endif
};
}  // namespace

// Marks the calling thread as this object's process thread and exposes the call's output
// parameter changes for the duration of one process call.
class Vst3Adapter::ProcessScope {
public:
    ProcessScope(Vst3Adapter& a, v3_param_changes** outParams) : mA(a)
    {
        // informHost reads this pointer only on the process thread, and it is valid just for the
        // length of the call.
        mA.mOutParams = outParams;
        // Relaxed order is enough: a thread only needs to know whether the stored id is its own,
        // and no other data is published through it.
        mA.mProcessThread.store(std::this_thread::get_id(), std::memory_order_relaxed);
    }
    ~ProcessScope()
    {
        // A default id matches no running thread, so later edits from this thread take the
        // main-thread route again. The destructor also runs when the plug-in throws inside
        // process.
        mA.mProcessThread.store(std::thread::id(), std::memory_order_relaxed);
        mA.mOutParams = nullptr;
    }

private:
    Vst3Adapter& mA;
};

// Each slot pairs a function table with this adapter. The gesture flags are sized once from
// NParams(), so the parameter count must be known by now and must not grow later.
Vst3Adapter::Vst3Adapter(IPlugVST3& plug)
    : mPlug(plug)
    , mComponent{&kComponentVtbl, this}
    , mProcessor{&kProcessorVtbl, this}
    , mController{&kControllerVtbl, this}
    , mMidiMapping{&kMidiMappingVtbl, this}
    , mContextRequirements{&kContextRequirementsVtbl, this}
    , mInGesture(static_cast<size_t>(plug.NParams()), 0)
{
    // Controllers start at their resting values, so getNormalized gives a sensible answer before
    // the host has sent anything.
    for (int cc = 0; cc < IPlugVST3::kMidiMapCount; ++cc)
        mMappedValues[cc].store(controllerDefault(cc), std::memory_order_relaxed);
}

Vst3Adapter::~Vst3Adapter()
{
    // Covers a host that releases the object without a final terminate, which would otherwise have
    // dropped this reference.
    if (mHandler) v3_cpp_obj_unref(mHandler);
}

v3_result Vst3Adapter::queryInterface(const v3_tuid iid, void** obj)
{
    if (!obj) return V3_INVALID_ARG;
    Slot* slot = nullptr;
    // The two base interfaces are answered with the component slot, so asking for the base
    // interface gives the same pointer whichever slot the question came through. Hosts may compare
    // that pointer to tell objects apart.
    if (v3_tuid_match(iid, v3_funknown_iid) || v3_tuid_match(iid, v3_plugin_base_iid) ||
        v3_tuid_match(iid, v3_component_iid))
        slot = &mComponent;
    else if (v3_tuid_match(iid, v3_audio_processor_iid))
        slot = &mProcessor;
    else if (v3_tuid_match(iid, v3_edit_controller_iid))
        slot = &mController;
    else if (v3_tuid_match(iid, v3_midi_mapping_iid))
        slot = &mMidiMapping;
    else if (v3_tuid_match(iid, v3_process_context_requirements_iid))
        slot = &mContextRequirements;
    if (!slot) {
        *obj = nullptr;
        // The output is set to null before returning, so a caller that tests only the pointer also
        // sees the failure.
        return V3_NO_INTERFACE;
    }
    // The returned pointer carries its own reference, which the caller must release. All slots
    // share one count, since they are parts of one object.
    ref();
    *obj = slot;
    return V3_OK;
}

uint32_t Vst3Adapter::ref()
{
    // Relaxed order suffices because a caller adding a reference already holds one, so the object
    // cannot vanish meanwhile.
    return mRefCount.fetch_add(1, std::memory_order_relaxed) + 1;
}

uint32_t Vst3Adapter::unref()
{
    // Acquire-release order makes the other threads' earlier work on the object visible to the
    // thread that deletes it.
    const uint32_t left = mRefCount.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0) {
        IPlugVST3* plug = &mPlug;
        try {
            // Deleting the plug-in also destroys this adapter through its unique_ptr. From here on
            // no member may be touched, so the return value comes from the local `left`.
            delete plug;
        } catch (...) {
        }
    }
    return left;
}

v3_result Vst3Adapter::initialize(v3_funknown** context)
{
    (void)context;
    // The component and the controller are this one object: the host may initialise it
    // through both, and the first time counts.
    return guarded(
        [&] {
            // The count rises on each call, but the parameter reset runs only when it leaves 0. If
            // both interfaces are initialised it goes 0, 1, 2 with one reset; after matching
            // terminate calls the next initialize resets again.
            if (mInitCount++ == 0) mPlug.OnParamReset(kReset);
            return static_cast<v3_result>(V3_OK);
        },
        V3_INTERNAL_ERR);
}

v3_result Vst3Adapter::terminate()
{
    // The handler is dropped only by the terminate that brings the count to 0. The test for a
    // positive count keeps surplus calls from driving it negative.
    if (mInitCount > 0 && --mInitCount == 0 && mHandler) {
        v3_cpp_obj_unref(mHandler);
        mHandler = nullptr;
    }
    return V3_OK;
}

int32_t Vst3Adapter::busCount(int32_t mediaType, int32_t direction) const
{
    // There is a single audio output and no audio input. The event buses below depend on the MIDI
    // settings, and busInfo and activateBus use these counts to reject indexes.
    if (mediaType == V3_AUDIO) return direction == V3_OUTPUT ? 1 : 0;
    if (mediaType == V3_EVENT) {
        if (direction == V3_INPUT) return mPlug.DoesMIDIIn() ? 1 : 0;
        if (direction == V3_OUTPUT) return mPlug.DoesMIDIOut() ? 1 : 0;
    }
    return 0;
}

v3_result Vst3Adapter::busInfo(int32_t mediaType, int32_t direction, int32_t idx, v3_bus_info* info) const
{
    if (!info || idx != 0 || busCount(mediaType, direction) < 1) return V3_INVALID_ARG;
    std::memset(info, 0, sizeof *info);
    info->media_type = mediaType;
    info->direction = direction;
    info->bus_type = V3_MAIN;
    info->flags = V3_DEFAULT_ACTIVE;
    if (mediaType == V3_AUDIO) {
        // Reports the layout last accepted by setBusArrangements, so a host that asks again after
        // choosing mono sees 1 channel.
        info->channel_count = mPlug.NOutChansConnected();
        vst3str::toUtf16("Output", info->bus_name, 128);
    } else {
        info->channel_count = 16;
        vst3str::toUtf16(direction == V3_INPUT ? "MIDI Input" : "MIDI Output", info->bus_name, 128);
    }
    return V3_OK;
}

v3_result Vst3Adapter::activateBus(int32_t mediaType, int32_t direction, int32_t idx, v3_bool)
{
    // Only checks that the bus exists; the requested state is not stored, so render does not
    // depend on it.
    return idx == 0 && busCount(mediaType, direction) > 0 ? V3_OK : V3_INVALID_ARG;
}

v3_result Vst3Adapter::setActive(v3_bool state)
{
    return guarded(
        [&] {
            mPlug.OnActivate(state != 0);
            return static_cast<v3_result>(V3_OK);
        },
        V3_INTERNAL_ERR);
}

v3_result Vst3Adapter::getState(v3_bstream** stream)
{
    if (!stream) return V3_INVALID_ARG;
    return guarded(
        [&]() -> v3_result {
            IByteChunk chunk;
            // SerializeState writes first and the bypass value is appended, so it sits exactly
            // where the plug-in's own data ends. setState relies on this order.
            if (!mPlug.SerializeState(chunk)) return V3_FALSE;
            const int32_t bypass = mPlug.GetBypassed() ? 1 : 0;
            if (chunk.Put(&bypass) <= 0) return V3_NOMEM;
            const uint8_t* data = chunk.GetData();
            int32_t left = chunk.Size();
            while (left > 0) {
                // A stream may accept fewer bytes than offered, so the loop continues from where
                // it stopped: with 1000 bytes and 600 written, the next call offers 400. Stopping
                // at 0 bytes prevents an endless loop.
                int32_t written = 0;
                const v3_result r = v3_cpp_obj(stream)->write(stream, const_cast<uint8_t*>(data), left, &written);
                if (r != V3_OK || written <= 0) return V3_FALSE;
                data += written;
                left -= written;
            }
            return V3_OK;
        },
        V3_INTERNAL_ERR);
}

v3_result Vst3Adapter::setState(v3_bstream** stream)
{
    if (!stream) return V3_INVALID_ARG;
    return guarded(
        [&]() -> v3_result {
            IByteChunk chunk;
            uint8_t piece[128];
            // The total length is not known beforehand, so the stream is drained in pieces until
            // it fails or gives no bytes. A failed read simply ends the input; the validation
            // below decides whether enough arrived.
            for (;;) {
                int32_t got = 0;
                const v3_result r = v3_cpp_obj(stream)->read(stream, piece, sizeof piece, &got);
                if (r != V3_OK || got <= 0) break;
                // Keeps a stream that reports more than was asked for from making PutBytes read
                // past the local array.
                if (got > static_cast<int32_t>(sizeof piece)) got = sizeof piece;
                chunk.PutBytes(piece, got);
            }
            // A state that is damaged, or lacks its bypass value, changes nothing.
            const int end = mPlug.ValidateState(chunk, 0);
            // If the plug-in's data ends at byte 200, the chunk must hold at least 204. This is
            // tested before anything is restored, so a state cut short there leaves the current
            // parameters alone.
            if (end < 0 || !IByteChunk::Fits(end, 4, chunk.Size())) return V3_FALSE;
            const int pos = mPlug.unserializeQuillfernState(chunk, 0);
            if (pos < 0) return V3_FALSE;
            // The bypass value follows the plug-in's state. It is read from the bytes already
            // taken from the stream, so a stream that does not start at offset 0 reads right too.
            int32_t bypass = 0;
            if (chunk.Get(&bypass, pos) < 0) return V3_FALSE;
            mPlug.SetBypassed(bypass != 0);
            // The controller's values are the parameters themselves; only the editor follows.
            mPlug.OnRestoreState();
            return V3_OK;
        },
        V3_INTERNAL_ERR);
}

v3_speaker_arrangement Vst3Adapter::arrangementFor(int channels) const
{
    return channels == 1 ? kMono : kStereo;
}

v3_result Vst3Adapter::setBusArrangements(const v3_speaker_arrangement* inputs, int32_t numInputs,
                                          const v3_speaker_arrangement* outputs, int32_t numOutputs)
{
    (void)inputs;
    // Only a layout with no audio input and one output bus can be accepted. A refusal changes
    // nothing, and getBusArrangement then tells the host what is in force.
    if (numInputs != 0 || numOutputs != 1 || !outputs) return V3_FALSE;
    const int channels = channelsOf(outputs[0]);
    int n = 0;
    const int* allowed = mPlug.AllowedOutputChannels(n);
    for (int i = 0; i < n; ++i)
        if (channels != 0 && allowed[i] == channels) {
            // The choice is stored for busInfo, getBusArrangement and the plug-in itself. render
            // always offers two channels to ProcessBlock, whichever layout is chosen.
            mPlug.SetOutChansConnected(channels);
            return V3_OK;
        }
    return V3_FALSE;
}

v3_result Vst3Adapter::getBusArrangement(int32_t direction, int32_t idx, v3_speaker_arrangement* arr) const
{
    if (!arr || direction != V3_OUTPUT || idx != 0) return V3_INVALID_ARG;
    *arr = arrangementFor(mPlug.NOutChansConnected());
    return V3_OK;
}

v3_result Vst3Adapter::setupProcessing(const v3_process_setup* setup)
{
    // The rate test is written as a negation so that NaN, which fails every comparison, is
    // rejected too; infinity needs the isfinite test. A block size of 0 is accepted and gives an
    // empty scratch.
    if (!setup || !(setup->sample_rate > 0.0) || !std::isfinite(setup->sample_rate) || setup->max_block_size < 0)
        return V3_INVALID_ARG;
    if (setup->symbolic_sample_size != V3_SAMPLE_32 && setup->symbolic_sample_size != V3_SAMPLE_64)
        return V3_INVALID_ARG;
    return guarded(
        [&]() -> v3_result {
            const int frames = setup->max_block_size;
            try {
                // One buffer holds both channels end to end. For 512 frames it has 1024 doubles:
                // the first channel at 0 to 511, the second at 512 to 1023. Allocating here keeps
                // render free of allocation.
                mScratch.assign(static_cast<size_t>(frames) * 2, 0.0);
            } catch (const std::bad_alloc&) {
                // Zero frames makes render write silence instead of using a buffer that was never
                // obtained.
                mScratch.clear();
                mScratchFrames = 0;
                return V3_NOMEM;
            }
            mScratchFrames = frames;
            mSampleSize = setup->symbolic_sample_size;
            mPlug.SetSampleRate(setup->sample_rate);
            mPlug.SetBlockSize(frames);
            // Comes last because OnReset may read the rate and block size, which must already be
            // the new ones.
            mPlug.OnReset();
            return V3_OK;
        },
        V3_INTERNAL_ERR);
}

v3_result Vst3Adapter::setProcessing(v3_bool state)
{
    return guarded(
        [&] {
            // Only stopping resets the plug-in; on start the state left by setupProcessing or the
            // previous stop is used.
            if (!state) mPlug.OnReset();
            return static_cast<v3_result>(V3_OK);
        },
        V3_INTERNAL_ERR);
}

void Vst3Adapter::updateTimeInfo(const v3_process_context* ctx)
{
    // Starts from the defaults for each block, so a field the host marks as not valid falls back
    // to 120 bpm, 4/4 or -1 instead of keeping the last block's value.
    ITimeInfo info;
    if (ctx) {
        info.mSamplePos = static_cast<double>(ctx->project_time_in_samples);
        if (ctx->state & V3_PROCESS_CTX_TEMPO_VALID) info.mTempo = ctx->bpm;
        if (ctx->state & V3_PROCESS_CTX_PROJECT_TIME_VALID) info.mPPQPos = ctx->project_time_quarters;
        if (ctx->state & V3_PROCESS_CTX_BAR_POSITION_VALID) info.mLastBar = ctx->bar_position_quarters;
        if (ctx->state & V3_PROCESS_CTX_CYCLE_VALID) {
            info.mCycleStart = ctx->cycle_start_quarters;
            info.mCycleEnd = ctx->cycle_end_quarters;
        }
        if (ctx->state & V3_PROCESS_CTX_TIME_SIG_VALID) {
            info.mNumerator = ctx->time_sig_numerator;
            info.mDenominator = ctx->time_sig_denom;
        }
        info.mTransportIsRunning = (ctx->state & V3_PROCESS_CTX_PLAYING) != 0;
        info.mTransportLoopEnabled = (ctx->state & V3_PROCESS_CTX_CYCLE_ACTIVE) != 0;
    }
    // The whole record is replaced before any parameter or MIDI callback runs, so those callbacks
    // already see this block's time.
    mPlug.mTimeInfo = info;
}

void Vst3Adapter::applyParameterChanges(v3_param_changes** changes, int32_t nFrames)
{
    if (!changes) return;
    const int nParams = mPlug.NParams();
    const int32_t count = v3_cpp_obj(changes)->get_param_count(changes);
    for (int32_t i = 0; i < count; ++i) {
        v3_param_value_queue** queue = v3_cpp_obj(changes)->get_param_data(changes, i);
        if (!queue) continue;
        const int32_t points = v3_cpp_obj(queue)->get_point_count(queue);
        if (points <= 0) continue;
        int32_t offset = 0;
        double value = 0.0;
        // Only the final point is read. For points at offsets 0, 32 and 63 the value at 63 is
        // applied, before rendering starts, and the two earlier ones are ignored.
        if (v3_cpp_obj(queue)->get_point(queue, points - 1, &offset, &value) != V3_OK) continue;
        const v3_param_id id = v3_cpp_obj(queue)->get_param_id(queue);
        if (offset < 0) offset = 0;
        // Pulls an offset into the block: in 64 frames, 64 becomes 63. With no frames there is no
        // last sample to clamp to, so the offset is left as given.
        if (nFrames > 0 && offset >= nFrames) offset = nFrames - 1;
        if (id < static_cast<v3_param_id>(nParams)) {
            // The value is stored before OnParamChange runs, so the plug-in reads the new setting
            // when it is told of the change.
            mPlug.GetParam(static_cast<int>(id))->SetNormalized(value);
            mPlug.OnParamChange(static_cast<int>(id));
        } else if (const int cc = controllerOf(id); cc >= 0) {
            const double v = std::isnan(value) ? 0.0 : std::clamp(value, 0.0, 1.0);
            // Stored as well as sent, so getNormalized reports the controller's latest position to
            // the host.
            mMappedValues[cc].store(v, std::memory_order_relaxed);
            IMidiMsg msg;
            if (cc == IPlugVST3::kMidiMapPitchBend)
                msg.MakePitchWheelMsgNormalized(v, 0, offset);
            else if (cc == IPlugVST3::kMidiMapChannelPressure)
                msg.MakeChannelATMsg(v, 0, offset);
            else
                msg.MakeControlChangeMsg(cc, v, 0, offset);
            // The message goes out on channel 0, the one channel that midiControllerAssignment
            // maps.
            mPlug.ProcessMidiMsg(msg);
        }
    }
}

void Vst3Adapter::applyEvents(v3_event_list** events, int32_t nFrames)
{
    // A plug-in without MIDI input receives nothing here, whatever the host sends.
    if (!events || !mPlug.DoesMIDIIn()) return;
    const uint32_t count = v3_cpp_obj(events)->get_event_count(events);
    for (uint32_t i = 0; i < count; ++i) {
        v3_event e;
        // Cleared first, so fields the host leaves unset read as 0.
        std::memset(&e, 0, sizeof e);
        if (v3_cpp_obj(events)->get_event(events, static_cast<int32_t>(i), &e) != V3_OK) continue;
        int offset = e.sample_offset < 0 ? 0 : e.sample_offset;
        if (nFrames > 0 && offset >= nFrames) offset = nFrames - 1;
        IMidiMsg msg;
        switch (e.type) {
        case V3_EVENT_NOTE_ON: {
            // `continue` here skips the whole event, not just the switch, so a pitch outside
            // 0..127 never reaches the message builder.
            if (e.note_on.pitch < 0 || e.note_on.pitch > 127) continue;
            // A note-on stays a note-on: velocity 0 would read as a note-off.
            int velocity = roundToInt(static_cast<double>(e.note_on.velocity) * 127.0);
            // A soft note of 0.003 gives 0.381, rounds to 0 and is lifted to 1; anything above 127
            // is held at 127.
            velocity = velocity < 1 ? 1 : velocity > 127 ? 127 : velocity;
            msg.MakeNoteOnMsg(e.note_on.pitch, velocity, offset, e.note_on.channel);
            break;
        }
        case V3_EVENT_NOTE_OFF: {
            if (e.note_off.pitch < 0 || e.note_off.pitch > 127) continue;
            const int velocity = roundToInt(static_cast<double>(e.note_off.velocity) * 127.0);
            msg.MakeNoteOffMsg(e.note_off.pitch, offset, e.note_off.channel, velocity);
            break;
        }
        case V3_EVENT_POLY_PRESSURE:
            if (e.poly_pressure.pitch < 0 || e.poly_pressure.pitch > 127) continue;
            msg.MakePolyATMsg(e.poly_pressure.pitch, e.poly_pressure.pressure, e.poly_pressure.channel, offset);
            break;
        // Event kinds without a matching message are passed over, so ProcessMidiMsg below sees
        // only the messages built above.
        default: continue;
        }
        mPlug.ProcessMidiMsg(msg);
    }
}

void Vst3Adapter::render(v3_process_data* data)
{
    const int32_t nFrames = data->nframes;
    v3_audio_bus_buffers* bus = data->num_output_buses > 0 ? data->outputs : nullptr;
    // With no usable output bus this is 0, yet ProcessBlock still runs below, so the plug-in's
    // voices and clocks keep moving while nothing is copied out.
    const int hostChannels = bus && bus->channel_buffers_32 ? bus->num_channels : 0;
    const bool wide = data->symbolic_sample_size == V3_SAMPLE_64;
    // Tells the host that no channel may be treated as silent, since the output is not examined.
    if (bus) bus->channel_silence_bitset = 0;

    // The second pointer starts mScratchFrames doubles in, matching the layout made by
    // setupProcessing.
    double* scratch[2] = {mScratch.data(), mScratch.data() + mScratchFrames};
    const double rate = mPlug.GetSampleRate();
    int32_t done = 0;
    // Handles the block in pieces no longer than the scratch: 1000 frames with room for 512 are
    // rendered as 512 and then 488, with `done` as the write position in the host's buffers.
    while (done < nFrames) {
        int32_t n = nFrames - done;
        if (n > mScratchFrames) n = mScratchFrames;
        if (n <= 0) {
            // Not set up for blocks this long: silence rather than writing past the scratch.
            for (int c = 0; c < hostChannels; ++c) {
                if (wide && bus->channel_buffers_64[c])
                    std::memset(bus->channel_buffers_64[c] + done, 0,
                                sizeof(double) * static_cast<size_t>(nFrames - done));
                else if (!wide && bus->channel_buffers_32[c])
                    std::memset(bus->channel_buffers_32[c] + done, 0,
                                sizeof(float) * static_cast<size_t>(nFrames - done));
            }
            return;
        }
        // ProcessBlock is promised cleared buffers, so a plug-in may add its voices to them. This
        // must happen for each piece, or the previous piece's audio would be mixed in again.
        std::memset(scratch[0], 0, sizeof(double) * static_cast<size_t>(n));
        std::memset(scratch[1], 0, sizeof(double) * static_cast<size_t>(n));
        mPlug.ProcessBlock(nullptr, scratch, n);
        for (int c = 0; c < hostChannels; ++c) {
            // The plug-in fills two channels; any further host channel has no source and receives
            // zeros. A mono host receives only the first.
            const double* src = c < 2 ? scratch[c] : nullptr;
            if (wide) {
                double* dst = bus->channel_buffers_64[c];
                // A host may leave a channel's buffer null, in which case that channel is skipped
                // and the others are still written.
                if (!dst) continue;
                if (src)
                    std::memcpy(dst + done, src, sizeof(double) * static_cast<size_t>(n));
                else
                    std::memset(dst + done, 0, sizeof(double) * static_cast<size_t>(n));
            } else {
                float* dst = bus->channel_buffers_32[c];
                if (!dst) continue;
                // The plug-in renders in double precision, so a 32-bit host needs a conversion per
                // sample, where the 64-bit branch can copy bytes.
                for (int32_t k = 0; k < n; ++k) dst[done + k] = src ? static_cast<float>(src[k]) : 0.0f;
            }
        }
        done += n;
        if (done < nFrames) {
            // A host block longer than the set-up maximum is rendered in pieces; time moves on.
            ITimeInfo& t = mPlug.mTimeInfo;
            if (t.mSamplePos >= 0.0) t.mSamplePos += n;
            // Frames become seconds, then quarter notes. At 48000 Hz and 120 bpm, 512 frames add
            // 512 / 48000 * 120 / 60, about 0.0213 quarters. Unknown positions stay at -1 because
            // of the tests for a value of at least 0.
            if (t.mPPQPos >= 0.0 && rate > 0.0) t.mPPQPos += n / rate * t.mTempo / 60.0;
        }
    }
}

void Vst3Adapter::addMidiOut(const IMidiMsg& msg)
{
    if (mNMidiOut >= kMaxMidiOut) return;
    int i = mNMidiOut;
    // Keeps the queue sorted by offset, as the host should receive events in time order. Only
    // later messages move, so equal offsets keep their order of arrival: adding 10 to 0, 10, 20
    // places it after the first 10. The array is fixed, so nothing is allocated.
    while (i > 0 && mMidiOut[i - 1].mOffset > msg.mOffset) {
        mMidiOut[i] = mMidiOut[i - 1];
        --i;
    }
    mMidiOut[i] = msg;
    ++mNMidiOut;
}

void Vst3Adapter::flushMidiOut(v3_event_list** out, int32_t nFrames)
{
    // The audio thread must not wait for another thread. If the lock is taken, the waiting
    // messages stay where they are and are collected by a later process call.
    if (mPendingLock.try_lock()) {
        for (int i = 0; i < mNPending; ++i) {
            IMidiMsg msg = mPending[i];
            // These messages were queued outside process, so their offsets do not refer to this
            // block; they go out at its start, after messages already queued for offset 0.
            msg.mOffset = 0;
            addMidiOut(msg);
        }
        mNPending = 0;
        mPendingLock.unlock();
    }
    if (out) {
        for (int i = 0; i < mNMidiOut; ++i) {
            const IMidiMsg& msg = mMidiOut[i];
            v3_event e;
            std::memset(&e, 0, sizeof e);
            e.bus_index = 0;
            int offset = msg.mOffset < 0 ? 0 : msg.mOffset;
            // Holds the offset to the last frame of the block, or to 0 when the call has no
            // frames.
            if (offset >= nFrames) offset = nFrames > 0 ? nFrames - 1 : 0;
            e.sample_offset = offset;
            e.flags = V3_EVENT_IS_LIVE;
            const int16_t channel = static_cast<int16_t>(msg.Channel());
            switch (msg.StatusMsg()) {
            case IMidiMsg::kNoteOn:
                // A note-on with velocity 0 means note-off in MIDI, so it falls through to the
                // note-off case, which then sends a release velocity of 0.
                if (msg.mData2 > 0) {
                    e.type = V3_EVENT_NOTE_ON;
                    e.note_on.channel = channel;
                    e.note_on.pitch = msg.mData1;
                    e.note_on.velocity = msg.mData2 / 127.0f;
                    // -1 says that the note has no id, so the host matches it by pitch and
                    // channel.
                    e.note_on.note_id = -1;
                    break;
                }
                [[fallthrough]];
            case IMidiMsg::kNoteOff:
                e.type = V3_EVENT_NOTE_OFF;
                e.note_off.channel = channel;
                e.note_off.pitch = msg.mData1;
                e.note_off.velocity = msg.StatusMsg() == IMidiMsg::kNoteOff ? msg.mData2 / 127.0f : 0.0f;
                e.note_off.note_id = -1;
                break;
            case IMidiMsg::kPolyAftertouch:
                e.type = V3_EVENT_POLY_PRESSURE;
                e.poly_pressure.channel = channel;
                e.poly_pressure.pitch = msg.mData1;
                e.poly_pressure.pressure = msg.mData2 / 127.0f;
                e.poly_pressure.note_id = -1;
                break;
            case IMidiMsg::kControlChange:
            case IMidiMsg::kChannelAftertouch:
            case IMidiMsg::kPitchWheel:
            case IMidiMsg::kProgramChange: {
                // Controller numbers of the legacy controller event: 128 channel pressure,
                // 129 pitch bend, 130 program change.
                e.type = V3_EVENT_LEGACY_MIDI_CC_OUT;
                e.midi_cc_out.channel = static_cast<int8_t>(channel);
                const IMidiMsg::EStatusMsg kind = msg.StatusMsg();
                e.midi_cc_out.cc_number = kind == IMidiMsg::kControlChange       ? msg.mData1
                                          : kind == IMidiMsg::kChannelAftertouch ? 128
                                          : kind == IMidiMsg::kPitchWheel        ? 129
                                                                                 : 130;
                // A control change keeps its number in mData1 and its value in mData2. Channel
                // pressure and program change carry their value in mData1, and pitch bend splits
                // its value, with the low 7 bits here and the high 7 in value2.
                e.midi_cc_out.value = static_cast<int8_t>(kind == IMidiMsg::kControlChange ? msg.mData2 : msg.mData1);
                e.midi_cc_out.value2 = static_cast<int8_t>(kind == IMidiMsg::kPitchWheel ? msg.mData2 : 0);
                break;
            }
            // Other statuses have no event form here, and `continue` keeps the half-filled event
            // from being added.
            default: continue;
            }
            v3_cpp_obj(out)->add_event(out, &e);
        }
    }
    // Emptied even when the host gave no event list, so these messages do not reappear in the next
    // block with stale offsets.
    mNMidiOut = 0;
}

v3_result Vst3Adapter::process(v3_process_data* data)
{
    if (!data) return V3_INVALID_ARG;
    return guarded(
        [&]() -> v3_result {
            // Made first and therefore destroyed last, so the floating-point mode covers all the
            // work of the call.
            DenormalGuard denormals;
            // Must exist before any plug-in callback, as parameter and MIDI callbacks may
            // themselves edit parameters or send MIDI, and informHost and sendMidi choose their
            // route by this mark.
            ProcessScope scope(*this, data->output_params);
            const int32_t nFrames = data->nframes > 0 ? data->nframes : 0;
            updateTimeInfo(data->ctx);
            applyParameterChanges(data->input_params, nFrames);
            applyEvents(data->input_events, nFrames);
            // Hosts may call process with no frames just to deliver changes; those are applied and
            // MIDI is still flushed, but nothing is rendered.
            if (nFrames > 0) render(data);
            // Runs after rendering, so messages sent from ProcessBlock leave with the same block.
            flushMidiOut(data->output_events, nFrames);
            return V3_OK;
        },
        V3_INTERNAL_ERR);
}

int32_t Vst3Adapter::parameterCount() const
{
    // Controllers are counted after the plug-in's parameters, so index and id are the same number
    // across the whole list.
    return mPlug.NParams() + (mPlug.DoesMIDIIn() ? IPlugVST3::kMidiMapCount : 0);
}

int Vst3Adapter::controllerOf(v3_param_id id) const
{
    const auto first = static_cast<v3_param_id>(mPlug.NParams());
    // With 100 parameters, ids 100 to 229 are controllers: 101 is controller 1, 228 channel
    // pressure and 229 pitch bend. Id 230 gives -1, as does any id when there is no MIDI input.
    if (!mPlug.DoesMIDIIn() || id < first || id >= first + IPlugVST3::kMidiMapCount) return -1;
    return static_cast<int>(id - first);
}

v3_result Vst3Adapter::parameterInfo(int32_t idx, v3_param_info* info) const
{
    if (!info || idx < 0) return V3_INVALID_ARG;
    if (const int cc = controllerOf(static_cast<v3_param_id>(idx)); cc >= 0) {
        // Hidden: hosts keep it out of their generic controls and automation lists, yet it
        // names the id that the MIDI mapping hands them.
        std::memset(info, 0, sizeof *info);
        info->param_id = static_cast<v3_param_id>(idx);
        const std::string name = controllerName(cc);
        vst3str::toUtf16(name.c_str(), info->title, 128);
        vst3str::toUtf16(name.c_str(), info->short_title, 128);
        // The step count is the number of intervals, so 127 stands for 128 values and 16383 for
        // 16384.
        info->step_count = controllerMax(cc);
        info->default_normalised_value = controllerDefault(cc);
        info->flags = V3_PARAM_IS_HIDDEN;
        return V3_OK;
    }
    const IParam* param = mPlug.GetParam(idx);
    if (!param) return V3_INVALID_ARG;
    std::memset(info, 0, sizeof *info);
    info->param_id = static_cast<v3_param_id>(idx);
    vst3str::toUtf16(param->GetName(), info->title, 128);
    vst3str::toUtf16(param->GetName(), info->short_title, 128);
    vst3str::toUtf16(param->GetLabel(), info->units, 128);
    // 0 steps tells the host that the parameter is continuous.
    info->step_count = param->GetStepped() ? param->NSteps() : 0;
    info->default_normalised_value = param->GetDefault(true);
    info->unit_id = 0;
    info->flags = param->GetCanAutomate() ? V3_PARAM_CAN_AUTOMATE : 0;
    if (param->Type() == IParam::kTypeEnum || param->Type() == IParam::kTypeBool) info->flags |= V3_PARAM_IS_LIST;
    return V3_OK;
}

v3_result Vst3Adapter::stringForValue(v3_param_id id, double normalized, int16_t* out) const
{
    if (!out) return V3_INVALID_ARG;
    if (const int cc = controllerOf(id); cc >= 0) {
        // Shows the controller's own number, so 0.5 reads "64" for an ordinary controller.
        // valueForString accepts the same form.
        vst3str::toUtf16(std::to_string(controllerValue(cc, normalized)).c_str(), out, 128);
        return V3_OK;
    }
    const IParam* param =
        id < static_cast<v3_param_id>(mPlug.NParams()) ? mPlug.GetParam(static_cast<int>(id)) : nullptr;
    if (!param) return V3_FALSE;
    return guarded(
        [&]() -> v3_result {
            WDL_String text;
            param->GetDisplayForHost(normalized, text);
            vst3str::toUtf16(text.Get(), out, 128);
            return V3_OK;
        },
        V3_INTERNAL_ERR);
}

v3_result Vst3Adapter::valueForString(v3_param_id id, const int16_t* text, double* out) const
{
    const IParam* param =
        id < static_cast<v3_param_id>(mPlug.NParams()) ? mPlug.GetParam(static_cast<int>(id)) : nullptr;
    if (!text || !out) return V3_INVALID_ARG;
    if (const int cc = controllerOf(id); cc >= 0) {
        const std::string utf8 = vst3str::toUtf8(text, 128);
        char* end = nullptr;
        const long value = std::strtol(utf8.c_str(), &end, 10);
        // The whole text must be a number in range: "64" gives 64 / 127, about 0.504, while "64x"
        // and "200" are refused. Empty text is tested apart because strtol returns 0 for it with
        // nothing left over.
        if (utf8.empty() || *end != '\0' || value < 0 || value > controllerMax(cc)) return V3_FALSE;
        *out = static_cast<double>(value) / controllerMax(cc);
        return V3_OK;
    }
    if (!param) return V3_FALSE;
    return guarded(
        [&]() -> v3_result {
            double plain = 0.0;
            // StringToValue works in plain units, so its result still has to be converted to the
            // normalised value that the host expects.
            if (!param->StringToValue(vst3str::toUtf8(text, 128).c_str(), plain)) return V3_FALSE;
            *out = param->ToNormalized(plain);
            return V3_OK;
        },
        V3_INTERNAL_ERR);
}

double Vst3Adapter::normalizedToPlain(v3_param_id id, double normalized) const
{
    const IParam* param =
        id < static_cast<v3_param_id>(mPlug.NParams()) ? mPlug.GetParam(static_cast<int>(id)) : nullptr;
    if (const int cc = controllerOf(id); cc >= 0) return controllerValue(cc, normalized);
    // An unknown id returns the value unchanged, and plainToNormalized does the same, so a round
    // trip gives back what went in.
    if (!param) return normalized;
    // Constrain keeps the plain value within what the parameter can hold. A switch is then turned
    // back into its normalised value, so the host sees 0 or 1 whatever the parameter's real range
    // is.
    const double v = param->Constrain(param->FromNormalized(normalized));
    return isOnOff(*param) ? param->ToNormalized(v) : v;
}

double Vst3Adapter::plainToNormalized(v3_param_id id, double plain) const
{
    const IParam* param =
        id < static_cast<v3_param_id>(mPlug.NParams()) ? mPlug.GetParam(static_cast<int>(id)) : nullptr;
    // The inverse of controllerValue: plain 64 gives 64 / 127, and values past either end are held
    // at 0 or 1.
    if (const int cc = controllerOf(id); cc >= 0)
        return std::isnan(plain) ? 0.0 : std::clamp(plain, 0.0, double(controllerMax(cc))) / controllerMax(cc);
    if (!param) return plain;
    if (!isOnOff(*param)) return param->ToNormalized(plain);
    // For a switch the plain value already is the normalised one, so it is only limited. Sending
    // it through ToNormalized would read 1 as a value in the parameter's own range.
    return std::isnan(plain) ? 0.0 : std::clamp(plain, 0.0, 1.0);
}

double Vst3Adapter::getNormalized(v3_param_id id) const
{
    if (id < static_cast<v3_param_id>(mPlug.NParams())) return mPlug.GetParam(static_cast<int>(id))->GetNormalized();
    if (const int cc = controllerOf(id); cc >= 0) return mMappedValues[cc].load(std::memory_order_relaxed);
    return 0.0;
}

v3_result Vst3Adapter::setNormalized(v3_param_id id, double normalized)
{
    // The host's controller-side copy; the processor hears of the change through process.
    if (id < static_cast<v3_param_id>(mPlug.NParams())) {
        // Only the value is stored; OnParamChange is not called here, unlike in
        // applyParameterChanges.
        mPlug.GetParam(static_cast<int>(id))->SetNormalized(normalized);
        return V3_OK;
    }
    if (const int cc = controllerOf(id); cc >= 0) {
        mMappedValues[cc].store(std::isnan(normalized) ? 0.0 : std::clamp(normalized, 0.0, 1.0),
                                std::memory_order_relaxed);
        return V3_OK;
    }
    return V3_INVALID_ARG;
}

v3_result Vst3Adapter::setComponentHandler(v3_component_handler** handler)
{
    // Setting the same handler again must not change its reference count.
    if (handler == mHandler) return V3_OK;
    // The new handler is retained before the old one is released, so neither is held without a
    // reference during the swap. A null handler simply drops the old one.
    if (handler) v3_cpp_obj_ref(handler);
    if (mHandler) v3_cpp_obj_unref(mHandler);
    mHandler = handler;
    return V3_OK;
}

v3_plugin_view** Vst3Adapter::createView(const char* name)
{
    const IPlugVST3::ViewFactory factory = IPlugVST3::GetViewFactory();
    // Only the view type "editor" is offered, and only once a factory has been set; otherwise the
    // host is told that there is no view.
    if (!name || std::strcmp(name, "editor") != 0 || !factory) return nullptr;
    return factory(mPlug);
}

v3_result Vst3Adapter::midiControllerAssignment(int32_t bus, int16_t channel, int16_t cc, v3_param_id* id) const
{
    if (!id) return V3_INVALID_ARG;
    // Only channel 0 of the single input bus is mapped. cc covers 0 to 129, so channel pressure
    // and pitch bend are mapped with the ordinary controllers.
    if (!mPlug.DoesMIDIIn() || bus != 0 || channel != 0 || cc < 0 || cc >= IPlugVST3::kMidiMapCount) return V3_FALSE;
    *id = static_cast<v3_param_id>(mPlug.NParams() + cc);
    return V3_OK;
}

void Vst3Adapter::informHost(int paramIdx, double normalized)
{
    if (paramIdx < 0 || paramIdx >= mPlug.NParams()) return;
    const v3_param_id id = static_cast<v3_param_id>(paramIdx);
    if (isProcessThread()) {
        // The component handler belongs to the main thread; the audio thread's edits travel
        // with the process call.
        v3_param_changes** out = mOutParams;
        // The host may supply no output parameter list, and then the edit is not reported to it.
        if (!out) return;
        int32_t index = 0;
        v3_param_id pid = id;
        v3_param_value_queue** queue = v3_cpp_obj(out)->add_param_data(out, &pid, &index);
        if (!queue) return;
        int32_t point = 0;
        // The edit is placed at the start of the block. The queue comes from the host for this
        // call, so nothing has to be kept or released here.
        v3_cpp_obj(queue)->add_point(queue, 0, normalized, &point);
        return;
    }
    if (!mHandler) return;
    const bool inGesture = mInGesture[static_cast<size_t>(paramIdx)] != 0;
    // Hosts expect an edit to lie between begin and end. A lone change therefore gets its own
    // pair, while one made during a gesture, such as a knob drag, uses the pair sent by beginEdit
    // and endEdit.
    if (!inGesture) v3_cpp_obj(mHandler)->begin_edit(mHandler, id);
    v3_cpp_obj(mHandler)->perform_edit(mHandler, id, normalized);
    if (!inGesture) v3_cpp_obj(mHandler)->end_edit(mHandler, id);
}

void Vst3Adapter::beginEdit(int paramIdx)
{
    if (paramIdx < 0 || paramIdx >= mPlug.NParams() || isProcessThread()) return;
    // The flag is set even without a handler, so informHost knows that a gesture is open. The
    // audio thread returns before this line and so never touches the flags.
    mInGesture[static_cast<size_t>(paramIdx)] = 1;
    if (mHandler) v3_cpp_obj(mHandler)->begin_edit(mHandler, static_cast<v3_param_id>(paramIdx));
}

void Vst3Adapter::endEdit(int paramIdx)
{
    if (paramIdx < 0 || paramIdx >= mPlug.NParams() || isProcessThread()) return;
    // Cleared before the host is told, so a later single change wraps itself in its own begin and
    // end again.
    mInGesture[static_cast<size_t>(paramIdx)] = 0;
    if (mHandler) v3_cpp_obj(mHandler)->end_edit(mHandler, static_cast<v3_param_id>(paramIdx));
}

bool Vst3Adapter::sendMidi(const IMidiMsg& msg)
{
    if (!mPlug.DoesMIDIOut()) return false;
    if (isProcessThread()) {
        // Checked here because addMidiOut drops a message silently when the queue is full, while
        // the sender should learn of it through false.
        if (mNMidiOut >= kMaxMidiOut) return false;
        addMidiOut(msg);
        return true;
    }
    // Outside process the message waits in a separate list, since mMidiOut is used without a lock
    // by the process thread. flushMidiOut moves it over in a later call, so true means queued, not
    // yet delivered.
    std::lock_guard<std::mutex> lock(mPendingLock);
    if (mNPending >= kMaxMidiOut) return false;
    mPending[mNPending++] = msg;
    return true;
}
