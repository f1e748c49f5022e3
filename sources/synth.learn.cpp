#include "synth.h"

namespace {

constexpr int kControllers = 120;
constexpr int kLearnableParams = 80;

bool isController(int cc)
{
    return cc >= 0 && cc < kControllers;
}

}  // namespace

void Synth::doMidiLearn(bool on)
{
    const EngineLock lock(*this);
    midiUnlearnMode = false;
    midiLearnActive = on;
    learnCC = learnParam = -1;
}

void Synth::doMidiUnlearn(bool on)
{
    const EngineLock lock(*this);
    midiUnlearnMode = true;
    midiLearnActive = on;
    learnCC = learnParam = -1;
}

void Synth::setMidiLearnCC(int cc)
{
    // Controllers 120 and above have no entry in the map.
    if (!isController(cc)) return;
    learnCC = cc;
    applyMidiLearn();
}

void Synth::OnParamChange(int paramIdx)
{
    if (!midiLearnActive) return;
    setMidiLearnParam(paramIdx);
}

void Synth::setMidiLearnParam(int paramIdx)
{
    if (paramIdx < 0 || paramIdx >= kLearnableParams) return;
    learnParam = paramIdx;
    applyMidiLearn();
}

void Synth::applyMidiLearn()
{
    if (midiLearnActive) {
        if (midiUnlearnMode) {
            // Unlearn completes on whichever arrives first.
            if (isController(learnCC)) {
                midiCCMap[learnCC] = -1;
            } else if (learnParam >= 0) {
                for (int& entry : midiCCMap)
                    if (entry == learnParam) entry = -1;
            } else {
                return;
            }
            midiLearnActive = false;
            midiUnlearnMode = false;
        } else {
            // Learn needs both; a parameter stays bound to one controller only.
            if (!isController(learnCC) || learnParam < 0) return;
            for (int& entry : midiCCMap)
                if (entry == learnParam) entry = -1;
            midiCCMap[learnCC] = learnParam;
            midiLearnActive = false;
        }
    }
    // Completion may come on the audio thread, which touches no editor control: the
    // editor's idle timer resets the switch.
    learnSwitchResetPending.store(true, std::memory_order_release);
}

void Synth::sendPendingEditorValues()
{
    if (onAudioThread()) return;
    for (int word = 0; word < 2; ++word) {
        uint64_t bits = editorValuesPending[word].exchange(0, std::memory_order_acq_rel);
        while (bits) {
            const int bit = __builtin_ctzll(bits);
            bits &= bits - 1;
            const int paramIdx = word * 64 + bit;
            if (const IParam* param = GetParam(paramIdx))
                SendParameterValueFromDelegate(paramIdx, param->GetNormalized(), true);
        }
    }
}
