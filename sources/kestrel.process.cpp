#include <algorithm>
#include <mutex>

#include "denormals.h"
#include "kestrel.h"

namespace {

constexpr int kPlayModeRecord = 2;
constexpr int kLearnableParams = 80;
constexpr double kInvSqrt2 = 0.7071067811865476;

// The cutoff sum may be anything a state or an extreme setting produces; it must become an
// int safely (a closed filter for a value that is not a number).
int cutoffOffset(double v)
{
    if (!(v > -1e6)) return -1000000;
    if (v > 1e6) return 1000000;
    return static_cast<int>(v);
}

// Marks the calling thread as rendering this instance while it holds the engine mutex.
class RenderScope {
public:
    explicit RenderScope(std::atomic<std::thread::id>& thread) : thread(thread)
    {
        thread.store(std::this_thread::get_id(), std::memory_order_relaxed);
    }
    ~RenderScope() { thread.store(std::thread::id(), std::memory_order_relaxed); }
    RenderScope(const RenderScope&) = delete;
    RenderScope& operator=(const RenderScope&) = delete;

private:
    std::atomic<std::thread::id>& thread;
};

}  // namespace

Kestrel::DispatchGuard::DispatchGuard(Kestrel& kestrel, int paramIdx)
{
    if (kestrel.holdsEngineLock()) return;
    if (kestrel.tryEnterEngine()) {
        held = &kestrel;
        kestrel.dispatchPending(paramIdx);
        return;
    }
    const bool audioThread = kestrel.IsProcessThread();
    if (!audioThread && !kestrel.renderWantsEngine()) {
        kestrel.enterEngine();
        held = &kestrel;
        kestrel.dispatchPending(paramIdx);
        return;
    }
    // The parameter keeps its new value; its dispatch follows at the next block.
    kestrel.leavePending(paramIdx);
    isDeferred = true;
    // A block that ended meanwhile has looked for pending dispatches already.
    if (!audioThread && kestrel.tryEnterEngine()) {
        kestrel.dispatchPending();
        kestrel.leaveEngine();
    }
}

Kestrel::DispatchGuard::~DispatchGuard()
{
    if (held) held->leaveEngine();
}

void Kestrel::leavePending(int paramIdx)
{
    if (paramIdx >= 0 && paramIdx < 128)
        pendingDispatch[paramIdx >> 6].fetch_or(uint64_t{1} << (paramIdx & 63), std::memory_order_release);
}

void Kestrel::dispatchPending(int except)
{
    uint64_t bits[2];
    for (int word = 0; word < 2; ++word) bits[word] = pendingDispatch[word].exchange(0, std::memory_order_acq_rel);
    if (except >= 0 && except < 128) bits[except >> 6] &= ~(uint64_t{1} << (except & 63));
    for (int word = 0; word < 2; ++word)
        while (bits[word]) {
            const int bit = __builtin_ctzll(bits[word]);
            bits[word] &= bits[word] - 1;
            OnParamChange(word * 64 + bit);
        }
}

void Kestrel::ProcessMidiMsg(const IMidiMsg& msg)
{
    if (midiThru) SendMidiMsg(msg);
    // A full inbox drops the message: four thousand messages in one block is no playing.
    midiInbox.push_back(msg);
}

void Kestrel::takeInbox()
{
    while (!midiInbox.empty()) {
        const IMidiMsg msg = midiInbox.front();
        midiInbox.pop_front();
        acceptMidiMsg(msg);
    }
}

void Kestrel::queueMidiMsg(const IMidiMsg& msg)
{
    // A full queue drops the message (the platform counts it).
    midiQueue.Add(msg);
}

void Kestrel::acceptMidiMsg(const IMidiMsg& msg)
{
    IMidiMsg copy = msg;
    const auto adjustOffset = [&] {
        // Kept as it always was: controllers and bends beyond the first tick of a block
        // come half a tick late.
        if (copy.mOffset > tickInterval) copy.mOffset += tickInterval / 2;
    };

    switch (copy.StatusMsg()) {
    case IMidiMsg::kNoteOn:
        if (copy.mData2 > 0) {
            if (playMode == kPlayModeRecord) {
                queueMidiMsg(copy);
            } else if (playOnNote && seqWaiting) {
                if (seqTransposeOn) transposeAmount = copy.mData1 - 60;
                seqRun(true);
            } else if (seqRunning && seqTransposeOn) {
                transposeAmount = copy.mData1 - 60;
            } else {
                queueMidiMsg(copy);
            }
            return;
        }
        copy.mStatus = static_cast<uint8_t>(0x80 | (copy.mStatus & 0x0F));
        [[fallthrough]];
    case IMidiMsg::kNoteOff:
        if (playMode != kPlayModeRecord && playOnNote && seqRunning)
            seqRun(false);
        else
            queueMidiMsg(copy);
        return;
    case IMidiMsg::kControlChange: {
        const int cc = copy.mData1;
        if (cc == IMidiMsg::kAllSoundOff || cc == IMidiMsg::kAllNotesOff) {
            allNotesOff();
        } else if (cc >= 120) {
            // The other channel-mode messages mean nothing here.
        } else if (midiLearnActive) {
            setMidiLearnCC(cc);
        } else if (cc == IMidiMsg::kSustainOnOff) {
            queueMidiMsg(copy);
        } else {
            adjustOffset();
            queueMidiMsg(copy);
        }
        return;
    }
    case IMidiMsg::kProgramChange:
        if (!ignoreProgramChange) RestorePreset(copy.mData1);
        return;
    case IMidiMsg::kChannelAftertouch:
    case IMidiMsg::kPitchWheel:
        adjustOffset();
        queueMidiMsg(copy);
        return;
    default: return;  // poly pressure and system messages
    }
}

void Kestrel::handleMidiEvents()
{
    while (!midiQueue.Empty() && midiQueue.Peek().mOffset < tickInterval) {
        IMidiMsg msg = midiQueue.Peek();
        const IMidiMsg::EStatusMsg kind = msg.StatusMsg();
        const bool noteEvent = kind == IMidiMsg::kNoteOn || kind == IMidiMsg::kNoteOff ||
                               (kind == IMidiMsg::kControlChange && msg.mData1 == IMidiMsg::kSustainOnOff);
        if (noteEvent) {
            if (kind == IMidiMsg::kNoteOn && msg.mData2 == 0)
                msg.mStatus = static_cast<uint8_t>(0x80 | (msg.mStatus & 0x0F));
            // With the note queue full the rest waits for the next tick rather than being
            // lost.
            if (!noteQueue.push_back(msg)) break;
        } else if (kind == IMidiMsg::kControlChange) {
            if (msg.mData1 == IMidiMsg::kModWheel) {
                modWheel = msg.mData2 / 127.0;
            } else if (msg.mData1 < 120) {
                const int p = midiCCMap[msg.mData1];
                const double value = msg.mData2 / 127.0;
                IParam* param = p >= 0 && p < kLearnableParams ? GetParam(p) : nullptr;
                if (param && value != param->GetNormalized()) {
                    // The editor hears of it on the main thread; the host through this
                    // process call's output parameter changes.
                    markEditorValue(p);
                    SetParameterValue(p, value);
                }
            }
        } else if (kind == IMidiMsg::kPitchWheel) {
            pitchBend = ((msg.mData2 * 128 + msg.mData1) - 8192) * 0.0001220703125 * bendRange;
        }
        midiQueue.Remove();
    }
    midiQueue.Flush(tickInterval);
}

void Kestrel::dispatchNoteEvent(const IMidiMsg& event)
{
    switch (event.mStatus >> 4) {
    case 0x8: setNoteOff(event.mData1); break;
    case 0x9: setNoteOn(event.mData1, event.mData2); break;
    case 0xB: setSustain(event.mData2 != 0); break;
    default: break;
    }
}

void Kestrel::runControlTick()
{
    if (seqRunning) seqUpdate(tickInterval);
    handleMidiEvents();

    mg.update();
    if (mgDelayRamp < 1) mgDelayRamp = std::min(mgDelayRamp + mgDelayStep, 1.0);
    const double c = mgDelayRamp * mg.sine;

    // The wheel blends the modulation depth toward its maximum (an octave and a unit).
    const double w = modWheelToDCO * modWheel * 1537;
    const double pitchMod = ((1537 - w) * constants->mgToDCO + w) * c + tune;
    const double range = constants->vcfRange;
    const double l = modWheelToVCF * modWheel * range;
    vcfMod = ((range - l) * constants->mgToVCF + l) * c;

    const int n = voicesInUse();
    for (int i = 0; i < n; ++i) voices[i].update(pitchMod, vcfMod);
    chorus.update();
}

void Kestrel::renderSpan(double* left, double* right, int count, int position)
{
    // Between note events nothing changes but what the samples themselves do: such a
    // stretch is rendered voice by voice (or several voices side by side), each voice's state
    // held in registers, and the voices' sums come out as the sample-by-sample loop adds them
    // (0, then each active voice in index order).
    constexpr int kStretch = 128;
    // Dry sums for one voice at a time, or the God-Mode noise for voices side by side.
    constexpr int kDryRoom = 3072;
    double mix[kStretch];
    double dry[kDryRoom];
    const int laneWidth = Voice::laneWidth();

    // Renders up to n samples from l and r on, with the shared envelope's law Run; returns
    // how many.
    const auto stretch = [&]<class Run>(double* l, double* r, int n) {
        const int inUse = voicesInUse();
        int sounding[kMaxVoices];
        int active = 0;
        bool god = false, godNoise = false;
        for (int i = 0; i < inUse; ++i) {
            const Voice& voice = voices[i];
            if (!voice.active) continue;
            sounding[active++] = i;
            god = god || voice.godMode;
            godNoise = godNoise || (voice.godMode && voice.noiseLevel > 0.0);
        }
        // A voice left in God Mode outside it draws noise before the shared stage in each
        // sample: one sample at a time keeps that order.
        if (godNoise && !godMode && noiseLevel > 0) n = 1;
        if (god) n = std::min(n, kDryRoom / active);
        // The God-Mode filters' samples wait on one another: voices side by side hide that.
        const bool lanes = god && laneWidth > 1;

        Run envelope(filterEnvelope);
        const bool ringingVoices = active > 0, godStage = godMode, legacy = legacyMode, bright = brightness,
                   chorusSum = chorusOn, stereo = stereoChorus;
        const double noiseAmount = noiseLevel;
        // The shared stage of sample k, once the voices have summed it into mix[k].
        const auto shared = [&](int k) {
            double s = mix[k];
            if (ringingVoices || (!godStage && vcf.isOn())) {
                if (godStage) {
                    s *= outputGain;
                } else {
                    const double e = envelope.step();
                    const double amount = legacy ? egIntensity * 13825 * 1.01 * e : egIntensity * 12289 * e;
                    if (noiseAmount > 0) {
                        const double g = legacy ? e * velocityGain * (noiseAmount * noiseAmount)
                                                : noiseAmount * (e * e) * velocityGain;
                        s += nextNoise() * g;
                    }
                    s = vcf.process(s, cutoffOffset(vcfMod + kbdOffset + amount)) * outputGain;
                }
                if (bright) s = highPass16.process(s) + 0.66 * highPass500.process(s);
            }
            if (chorusSum) {
                const double d = s * kInvSqrt2;
                const double wet = chorus.process(d);
                l[k] = d + wet;
                r[k] = stereo ? d - wet : d + wet;
            } else {
                l[k] = s;
                r[k] = s;
            }
        };

        if (lanes) {
            Voice* group[kMaxVoices];
            for (int j = 0; j < active; ++j) group[j] = &voices[sounding[j]];
            // The noise is drawn as one voice at a time draws it: in each sample, the voices in
            // order.
            double* noise = dry;
            if (godNoise)
                for (int k = 0; k < n; ++k)
                    for (int j = 0; j < active; ++j) {
                        const Voice& voice = *group[j];
                        noise[k * active + j] = voice.godMode && voice.noiseLevel > 0.0 ? nextNoise() : 0.0;
                    }
            std::fill_n(mix, n, 0.0);
            Voice::addVoices(group, active, mix, n, godNoise ? noise : nullptr);
            for (int k = 0; k < n; ++k) shared(k);
        } else if (!god) {
            std::fill_n(mix, n, 0.0);
            for (int j = 0; j < active; ++j) voices[sounding[j]].addSamples(mix, n);
            for (int k = 0; k < n; ++k) shared(k);
        } else {
            // The God-Mode filters run sample by sample across the voices, where their
            // chains overlap, and the noise is drawn in the order of the voices within each
            // sample.
            for (int j = 0; j < active; ++j) voices[sounding[j]].renderSamples(dry + j * n, n);
            for (int k = 0; k < n; ++k) {
                double s = 0.0;
                for (int j = 0; j < active; ++j) {
                    Voice& voice = voices[sounding[j]];
                    const double x = dry[j * n + k];
                    // The owner's noise is this instance's: drawn here without the call.
                    s += voice.godMode ? voice.processGod(x, voice.noiseLevel > 0.0 ? nextNoise() : 0.0) : x;
                }
                mix[k] = s;
                shared(k);
            }
        }
        envelope.finish();
        return n;
    };

    int k = 0;
    while (k < count) {
        // Off the queue before dispatching: a note may empty the queue (a recording that
        // reaches its last step releases everything).
        while (!noteQueue.empty() && noteQueue.front().mOffset <= position + k) {
            const IMidiMsg event = noteQueue.front();
            noteQueue.pop_front();
            dispatchNoteEvent(event);
        }
        int end = std::min(count, k + kStretch);
        if (!noteQueue.empty()) end = std::min(end, noteQueue.front().mOffset - position);
        if (filterEnvelope.legacy)
            k += stretch.template operator()<DEG::LegacyRun>(left + k, right + k, end - k);
        else
            k += stretch.template operator()<DEG::CurrentRun>(left + k, right + k, end - k);
    }
}

void Kestrel::ProcessBlock(double**, double** outputs, int nFrames)
{
    if (nFrames > 0) {
        std::fill_n(outputs[0], nFrames, 0.0);
        std::fill_n(outputs[1], nFrames, 0.0);
    }

    enterEngineToRender();
    const std::unique_lock lock(engineMutex, std::adopt_lock);
    const RenderScope scope(renderingThread);
    const DenormalScope denormals;

    dispatchPending();
    takeInbox();
    if (hostSync) setupClockFromHost();
    if (nFrames <= 0) return;
    if (tickInterval < 1) {
        // No control tick before the first reset or below 1000 Hz: silence, and nothing
        // is kept for later.
        midiQueue.Clear();
        noteQueue.clear();
        return;
    }

    blockFrames = nFrames;
    flushSeqMidiOut();

    double* left = outputs[0];
    double* right = outputs[1];
    int done = 0;
    while (done < nFrames) {
        const int remaining = nFrames - done;
        int count;
        int position;
        if (samplesToTick > 0) {
            count = std::min(samplesToTick, remaining);
            position = tickInterval - samplesToTick;
            samplesToTick -= count;
        } else {
            tickBlockPosition = done;
            runControlTick();
            count = std::min(tickInterval, remaining);
            position = 0;
            if (tickInterval > remaining) samplesToTick = tickInterval - remaining;
        }
        renderSpan(left + done, right + done, count, position);
        done += count;
    }
}

double Kestrel::getNoise()
{
    return nextNoise();
}
