#pragma once
// A minimal VST 3 host over the binary interface: loads a bundle, lists its classes,
// creates an instance and drives it (buses, set-up, activation, process calls with events,
// parameter changes and a process context, state, parameter infos, MIDI mapping).
// Single-threaded per Plugin; nothing here is real-time safe (it is a test and tool host).

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "travesty/audio_processor.h"
#include "travesty/component.h"
#include "travesty/edit_controller.h"
#include "travesty/events.h"
#include "travesty/factory.h"

namespace vst3host {
using ClassId = std::vector<uint8_t>;  // 16 bytes

struct FactoryInfo {
    std::string vendor;
    std::string url;
    std::string email;
    int32_t flags = 0;
};

struct ClassInfo {
    ClassId cid;
    int32_t cardinality = 0;
    std::string category;
    std::string name;
    // From IPluginFactory2 when the factory offers it.
    bool hasInfo2 = false;
    uint32_t classFlags = 0;
    std::string subCategories;
    std::string vendor;
    std::string version;
    std::string sdkVersion;
    // From IPluginFactory3 (UTF-16 strings) when offered.
    bool hasInfo3 = false;
    std::string name3;
    std::string vendor3;
    std::string version3;
    std::string sdkVersion3;
};

struct ParamInfo {
    uint32_t id = 0;
    std::string title;
    std::string shortTitle;
    std::string units;
    int32_t stepCount = 0;
    double defaultNormalized = 0.0;
    int32_t unitId = 0;
    int32_t flags = 0;
};

struct ParamPoint {
    uint32_t id = 0;
    int32_t offset = 0;
    double value = 0.0;
};

struct BusInfo {
    int32_t mediaType = 0;
    int32_t direction = 0;
    int32_t channelCount = 0;
    std::string name;
    int32_t busType = 0;
    uint32_t flags = 0;
};

// Edits the plug-in reported through the component handler.
struct HandlerEdit {
    enum Kind { Begin, Perform, End } kind;
    uint32_t id;
    double value;
};

class Plugin;

// One process call: what goes in, and after Plugin::process what came out.
struct ProcessCall {
    int32_t frames = 0;
    // V3_SAMPLE_32 or V3_SAMPLE_64.
    int32_t sampleSize = V3_SAMPLE_32;
    // Output channels to hand over; -1: those of the current output arrangement.
    int32_t channels = -1;
    // No output bus at all (num_output_buses 0, outputs null).
    bool noBuffers = false;
    std::vector<v3_event> events;
    // Grouped into one queue per id, in order of the id's first appearance.
    std::vector<ParamPoint> paramChanges;
    // Pass no event list / parameter changes object at all (instead of empty ones).
    bool noEventList = false;
    bool noParamChanges = false;
    std::optional<v3_process_context> context;

    // Filled by the call: one buffer per channel, in the chosen sample size.
    std::vector<std::vector<float>> out32;
    std::vector<std::vector<double>> out64;
    std::vector<v3_event> outEvents;
    std::vector<ParamPoint> outParams;

    // The sample as double, whichever size was rendered.
    double sample(int channel, int frame) const;
    // Largest absolute sample over all channels.
    double peak() const;
};

// Event makers (bus 0). Velocity 0..1.
v3_event noteOn(int32_t offset, int16_t channel, int16_t pitch, float velocity);
v3_event noteOff(int32_t offset, int16_t channel, int16_t pitch, float velocity = 0.0f);

// A process context with tempo, project time and transport state filled and flagged.
v3_process_context makeContext(double sampleRate, double bpm, int64_t samplePos, double ppq, bool playing);

class Module {
public:
    // path: a .vst3 bundle folder (Contents/x86_64-linux/<name>.so inside) or the .so itself.
    // Runs ModuleEntry and GetPluginFactory. Null with the reason in error.
    static std::unique_ptr<Module> load(const std::string& path, std::string* error = nullptr);
    ~Module();
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;

    FactoryInfo factoryInfo() const;
    int32_t classCount() const;
    std::vector<ClassInfo> classes() const;

    // The factory interface this module holds (one reference).
    v3_plugin_factory** factory() const { return mFactory; }
    // Calls the exported GetPluginFactory once more; the caller owns the reference returned.
    v3_funknown** callGetPluginFactory() const;
    // The module file that was loaded.
    const std::string& soPath() const { return mSoPath; }

    // Creates and initialises an instance of the class (first audio-module class when cid is
    // empty). Null with the reason in error.
    std::unique_ptr<Plugin> createPlugin(const ClassId& cid = {}, std::string* error = nullptr) const;
    // The raw create_instance result for the given interface id; *obj is set.
    v3_result createInstanceRaw(const ClassId& cid, const v3_tuid iid, void** obj) const;

private:
    Module() = default;

    void* mHandle = nullptr;
    std::string mSoPath;
    v3_plugin_factory** mFactory = nullptr;
    bool mEntered = false;
};

class Plugin {
public:
    ~Plugin();
    Plugin(const Plugin&) = delete;
    Plugin& operator=(const Plugin&) = delete;

    // Interfaces (null when the plug-in lacks one). The plug-in keeps its own references.
    v3_component** component() const { return mComponent; }
    v3_audio_processor** processor() const { return mProcessor; }
    v3_edit_controller** controller() const { return mController; }
    v3_midi_mapping** midiMapping() const { return mMidiMapping; }
    v3_process_context_requirements** contextRequirements() const { return mContextRequirements; }
    bool singleComponent() const { return mSingle; }
    // Any interface of the component, with a reference the caller must release.
    v3_result queryInterface(const v3_tuid iid, void** obj) const;

    int32_t busCount(int32_t mediaType, int32_t direction) const;
    std::optional<BusInfo> busInfo(int32_t mediaType, int32_t direction, int32_t idx) const;
    v3_result setBusArrangements(const std::vector<v3_speaker_arrangement>& inputs,
                                 const std::vector<v3_speaker_arrangement>& outputs);
    std::optional<v3_speaker_arrangement> busArrangement(int32_t direction, int32_t idx) const;
    v3_result canProcessSampleSize(int32_t size) const;

    v3_result setupProcessing(double sampleRate, int32_t maxBlock, int32_t sampleSize = V3_SAMPLE_32,
                              int32_t mode = V3_REALTIME);
    v3_result setActive(bool active);
    v3_result setProcessing(bool processing);
    v3_result process(ProcessCall& call);

    int32_t parameterCount() const;
    std::optional<ParamInfo> parameterInfo(int32_t idx) const;
    std::vector<ParamInfo> parameterInfos() const;
    std::optional<std::string> stringForValue(uint32_t id, double normalized) const;
    std::optional<double> valueForString(uint32_t id, const std::string& text) const;
    double normalizedToPlain(uint32_t id, double normalized) const;
    double plainToNormalized(uint32_t id, double plain) const;
    double parameterNormalized(uint32_t id) const;
    v3_result setParameterNormalized(uint32_t id, double normalized);

    // IMidiMapping; nothing when unmapped or missing.
    std::optional<uint32_t> midiControllerAssignment(int32_t bus, int16_t channel, int16_t cc) const;
    // IProcessContextRequirements flags; nothing when missing.
    std::optional<uint32_t> processContextRequirements() const;

    // Component state through a memory stream.
    std::optional<std::vector<uint8_t>> getState() const;
    // prefix bytes are placed before the state and the stream positioned after them.
    v3_result setState(const std::vector<uint8_t>& state, size_t prefix = 0) const;

    // Edits received through the component handler since the last clear.
    const std::vector<HandlerEdit>& handlerEdits() const;
    void clearHandlerEdits();

    // The host's side of the conversation (context, component handler); internal.
    struct HostObjects;

private:
    friend class Module;
    Plugin();

    v3_component** mComponent = nullptr;
    v3_audio_processor** mProcessor = nullptr;
    v3_edit_controller** mController = nullptr;
    v3_midi_mapping** mMidiMapping = nullptr;
    v3_process_context_requirements** mContextRequirements = nullptr;
    bool mSingle = true;
    bool mInitialized = false;
    bool mControllerInitialized = false;
    bool mActive = false;
    bool mProcessing = false;
    int32_t mOutChannels = 2;
    double mSampleRate = 44100.0;
    std::unique_ptr<HostObjects> mHost;
};

// Dynamic symbols the module exports (from its ELF dynamic symbol table), for checks.
std::vector<std::string> exportedSymbols(const std::string& soPath, std::string* error = nullptr);
// The .so inside a bundle folder (or the path itself when it is not a folder).
std::string moduleFileOf(const std::string& bundlePath);
}  // namespace vst3host
