// A small instrument on the plug-in base for the host tests.

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "IPlugVST3.h"
#include "Vst3Factory.h"
#include "probe.h"
#include "probe_editor.h"

namespace {
// Constructors of Probe running right now, across the whole process. The failing path and the
// normal end both lower it again, or a later construction would count as an overlap.
std::atomic<int> gConstructing{0};
// Constructions that began while another was still running. SerializeState copies this total into
// the report, so each instance shows the figure for the whole process.
std::atomic<int> gOverlaps{0};

Config probeConfig()
{
    Config c;
    c.nParams = probe::kNumParams;
    c.nPresets = 4;
    c.channelIOStr = "0-1 0-2";
    c.pluginName = "KestrelProbe";
    c.productName = "KestrelProbe";
    c.mfrName = "Kestrel Tests";
    c.vendorVersion = 0x10203;
    c.uniqueID = MakeFourCC('p', 'r', 'b', 'e');
    c.mfrID = MakeFourCC('K', 't', 's', 't');
    c.plugDoesMidiIn = true;
    c.plugDoesMidiOut = true;
    c.plugDoesChunks = true;
    c.plugType = 1;
    c.plugHasUI = true;
    c.plugWidth = probe::kEditorWidth;
    c.plugHeight = probe::kEditorHeight;
    return c;
}

class Probe final : public IPlugVST3 {
public:
    explicit Probe(const InstanceInfo& info) : IPlugVST3(info, probeConfig())
    {
        if (gConstructing.fetch_add(1) > 0) gOverlaps.fetch_add(1);
        // Long enough that two unserialised constructions would overlap.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const char* fail = std::getenv("KESTREL_PROBE_FAIL");
        if (fail && std::strcmp(fail, "1") == 0) {
            gConstructing.fetch_sub(1);
            throw std::runtime_error("probe construction refused");
        }
        GetParam(probe::kGain)->InitDouble("Gain", 0.5, 0.0, 1.0, 0.01);
        GetParam(probe::kSteps)->InitInt("Steps", 3, 0, 10);
        GetParam(probe::kMode)->InitEnum("Mode", 1, {"Low", "Mid", "High"});
        GetParam(probe::kSwitch)->InitBool("Switch", false);
        GetParam(probe::kLearned)->InitDouble("Learned", 0.0, 0.0, 1.0, 0.001, "%");
        // Clears the padding bytes along with the fields, since SerializeState writes the struct
        // out as raw memory.
        std::memset(&mReport, 0, sizeof mReport);
        probe::installEditor(*this);
        gConstructing.fetch_sub(1);
    }

    void OnParamChange(int idx) override
    {
        if (idx < 0 || idx >= probe::kNumParams) return;
        ++mReport.paramChanges[idx];
        mReport.lastDispatched[idx] = GetParam(idx)->Value();
    }

    void OnReset() override
    {
        ++mReport.resets;
        mReport.sampleRate = GetSampleRate();
        mReport.blockSize = GetBlockSize();
    }

    void OnActivate(bool active) override
    {
        ++(active ? mReport.activations : mReport.deactivations);
        IPlugVST3::OnActivate(active);
        // A main-thread edit, the way the front panel makes one.
        const char* edit = std::getenv("KESTREL_PROBE_EDIT_ON_ACTIVATE");
        // The variable is read on each activation, so a test can set it around a single setActive
        // call and leave other activations alone.
        if (active && edit && std::strcmp(edit, "1") == 0) SetParameterValue(probe::kLearned, 0.25);
    }

    void ProcessMidiMsg(const IMidiMsg& msg) override
    {
        ++mReport.midiIn;
        SendMidiMsg(msg);
        if (msg.StatusMsg() == IMidiMsg::kControlChange && msg.mData1 == probe::kLearnController)
            SetParameterValue(probe::kLearned, msg.mData2 / 127.0);
    }

    void ProcessBlock(double**, double** outputs, int nFrames) override
    {
        ++mReport.blocks;
        mReport.frames += nFrames;
        mReport.lastBlockFrames = nFrames;
        mReport.tempo = GetTempo();
        mReport.samplePos = GetSamplePos();
        mReport.ppqPos = GetPPQPos();
        mReport.playing = GetTransportIsRunning() ? 1 : 0;
        const double gain = GetParam(probe::kGain)->Value();
        for (int i = 0; i < nFrames; ++i) {
            // Both channels are written without asking for the channel count, so two buffers must
            // be there even when the host has chosen mono.
            outputs[0][i] = gain;
            outputs[1][i] = -gain;
        }
    }

    // Writes the magic, the parameters and the report, in the order ValidateState and
    // UnserializeState read them. A failed early part does not stop the report from being written,
    // but the result is still false.
    bool SerializeState(IByteChunk& chunk) const override
    {
        const uint32_t magic = probe::kMagic;
        bool ok = chunk.Put(&magic) > 0 && SerializeParams(chunk);
        probe::Report report = mReport;
        report.constructionOverlaps = gOverlaps.load();
        return chunk.PutBytes(&report, sizeof report) > 0 && ok;
    }

    int ValidateState(const IByteChunk& chunk, int startPos) const override
    {
        uint32_t magic = 0;
        const int pos = chunk.Get(&magic, startPos);
        if (pos < 0 || magic != probe::kMagic) return -1;
        // Five float64 parameters take 40 bytes. With doubles aligned to 8 bytes the report takes
        // 136, so 176 bytes must follow the magic.
        const int64_t size = int64_t{8} * probe::kNumParams + int64_t{sizeof(probe::Report)};
        return IByteChunk::Fits(pos, size, chunk.Size()) ? static_cast<int>(pos + size) : -1;
    }

    int UnserializeState(const IByteChunk& chunk, int startPos) override
    {
        uint32_t magic = 0;
        int pos = chunk.Get(&magic, startPos);
        if (pos < 0 || magic != probe::kMagic) return -1;
        pos = UnserializeParams(chunk, pos);
        if (pos < 0) return -1;
        // The stored report is read and dropped: a restore must not overwrite what this instance
        // has counted, yet the returned position has to lie past the whole chunk.
        probe::Report ignored;
        return chunk.GetBytes(&ignored, sizeof ignored, pos);
    }

private:
    probe::Report mReport;
};

Probe* MakePlug(const InstanceInfo& info)
{
    // Held until the constructor returns or throws, which keeps instances built from several
    // threads one after the other.
    WDL_MutexLock lock(InstanceCreationMutex());
    return new Probe(info);
}

FUnknown* createInstance(void*)
{
    IPlugVST3* plug = MakePlug(InstanceInfo{});
    return reinterpret_cast<FUnknown*>(plug->GetAudioProcessorInterface());
}
}  // namespace

extern "C" IPLUG_VST3_EXPORT FUnknown* GetPluginFactory()
{
    try {
        // Covers both the test and the creation; otherwise two first callers could each find no
        // factory and make their own.
        std::lock_guard<std::mutex> lock(PluginFactoryMutex());
        if (gPluginFactory) {
            gPluginFactory->addRef();
            return gPluginFactory->unknown();
        }
        static const PFactoryInfo info("Kestrel Tests", "", "", kFactoryFlagUnicode);
        CPluginFactory* factory = new CPluginFactory(info);
        static const PClassInfo2 record = [] {
            TUID cid;
            // Each 32-bit word is stored with its highest byte first, so 0x10203040 gives 10 20 30
            // 40 in the class id that the module test compares.
            FUID(0x4B505242, 0x10203040, MakeFourCC('K', 't', 's', 't'), MakeFourCC('p', 'r', 'b', 'e')).toTUID(cid);
            return PClassInfo2(cid, kManyInstances, kVstAudioEffectClass, "KestrelProbe", kSimpleModeSupported,
                               "Instrument|Synth", "", "1.2.3", "VST 3.7.3");
        }();
        factory->registerClass(&record, createInstance, nullptr);
        gPluginFactory = factory;
        return factory->unknown();
    } catch (...) {
        // An exception must not cross the C interface into the host, so a failure becomes a null
        // factory.
        return nullptr;
    }
}
