/*
 * Builds an instrument instance and prepares its engine for the host's sample rate. MakePlug lets
 * one construction run at a time and turns an exception into null. The constructor hands the
 * configuration to Synth, then sets up voices, parameters and the editor's layout before it loads
 * any sounds. OnReset works under the engine lock and goes past the base class's reset only when
 * the rate differs from the stored one, which starts at -1.
 */
#include "kestrel.h"

#include <mutex>
#include <new>

#include "kestrelversion.h"

namespace {

Config kestrelConfig()
{
    Config config;
    config.nParams = Param::Count;
    config.nPresets = 64;
    config.channelIOStr = "0-1 0-2";
    config.pluginName = "Kestrel";
    config.productName = "Kestrel";
    config.mfrName = "Quillfern Music";
    config.vendorVersion = kKestrelVersionCode;
    config.uniqueID = MakeFourCC('k', 's', 't', 'l');
    config.mfrID = MakeFourCC('Q', 'l', 'f', 'n');
    config.latency = 0;
    config.plugDoesMidiIn = true;
    config.plugDoesMidiOut = true;
    config.plugDoesMPE = true;
    config.plugDoesChunks = true;
    config.plugType = 1;
    config.plugHasUI = true;
    config.plugWidth = 1054;
    config.plugHeight = 600;
    // The limits are about a third of the normal size and three times it: 1054 gives 351 and 3162,
    // 600 gives 200 and 1800.
    config.plugMinWidth = 351;
    config.plugMaxWidth = 3162;
    config.plugMinHeight = 200;
    config.plugMaxHeight = 1800;
    config.plugHostResize = false;
    config.bundleID = KESTREL_BUNDLE_ID;
    config.appGroupID = KESTREL_APP_GROUP_ID;
    return config;
}

}  // namespace

Kestrel::Kestrel(const InstanceInfo& info) : Synth(info, kestrelConfig())
{
    loadConfig();
    tickInterval = 0;
    for (Voice& voice : voices) voice.setKestrel(this);
    initParameters();
    createGraphics();
    // If the startup bank cannot be loaded, its path is dropped and the factory sounds take its
    // place.
    if (!LoadBankFromFXB(startupFxbPath.Get())) {
        startupFxbPath.Set("");
        restoreFactorySounds(true);
    }
    seqRun(false);
    constructing = false;
}

Kestrel::~Kestrel() = default;

void Kestrel::OnReset()
{
    const EngineLock lock(*this);
    Synth::OnReset();
    const double rate = GetSampleRate();
    if (sampleRate == rate) return;
    sampleRate = rate;

    bankHold = false;
    firstDigitPending = false;
    seqRecordEnabled = false;
    sequencePresent = false;
    seqWaiting = false;
    seqRunning = false;
    firstDigit = -1;
    // Whole samples per millisecond, rounded down: 44100 gives 44.
    tickInterval = static_cast<int>(rate) / 1000;
    noteCounter = 0;
    pitchBend = 0;
    modWheel = 0;
    kbdOffset = 0;

    for (Voice& voice : voices) {
        voice.pitchBendSource = &pitchBend;
        voice.setSampleRate(rate);
    }
    vcf.useRate(rate);
    filterEnvelope.setSampleRate(rate);
    mg.setRate(constants->mgRate);
    mgDelayRamp = 1.0;
    mgDelayStep = 1.0;
    chorus.init(rate, 0.04);
    chorus.offset = constants->chorusOffset;
    chorus.depth = 0.2 * constants->chorusDepth;
    chorus.mg.setRate(constants->chorusRate);
    highPass16.init(rate, 16);
    highPass500.init(rate, 500);
}

Kestrel* MakePlug(const InstanceInfo& info)
{
    // Construction reads and writes the shared configuration file and builds process-wide
    // tables: one instance at a time.
    static std::mutex constructionLock;
    std::lock_guard guard(constructionLock);
    try {
        return new Kestrel(info);
    } catch (...) {
        return nullptr;
    }
}
