/*
 * Declares the parameters and carries each change of one into the engine. initParameters builds
 * them from two tables and a few direct calls; OnParamChange then reads the new value, sets the
 * engine fields derived from it and, where voices need it, forwards it to all of them. Legacy and
 * current tunings are kept side by side in two constant sets, both updated on a change, while the
 * constants pointer selects the one in force. DispatchGuard decides whether a change is applied
 * now or left for a later dispatchPending.
 */
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "kestrel.h"

// Zero has no logarithm, so it shows as "-oo"; 0.5 shows as "-6.0".
void setDisplayTextForDB(double value, WDL_String& text)
{
    if (value <= 0.0)
        text.SetFormatted(8, "-oo");
    else
        text.SetFormatted(8, "%.1f", 20.0 * std::log10(value));
}

// The range -1 to 1 shows as -50 to 50. A step of 0.01 is only half a shown unit, so neighbouring
// values can share a text.
void setDisplayTextForTune(double value, WDL_String& text)
{
    text.SetFormatted(8, "%.0f", value * 50.0);
}

namespace {

// A number and nothing after it but blanks.
bool parseNumber(const char* text, double& number)
{
    char* end = nullptr;
    number = std::strtod(text, &end);
    // Fails when strtod consumed nothing, and for "inf", "nan" or a number too large for a double.
    if (end == text || !std::isfinite(number)) return false;
    while (*end == ' ') ++end;
    return *end == '\0';
}

// Reads back what the display functions write, so that accepting the text a field shows keeps
// the value it shows (the display rounds, so the shown text gives back the current value).
IParam::TextToValueFunc textToValue(const IParam& param, double (*fromShown)(double))
{
    // The parameter is captured by reference and must outlive the returned function.
    return [&param, fromShown](const char* text, double& value) {
        WDL_String shown;
        param.GetDisplay(shown);
        // Volume 0.503 shows "-6.0", which would parse to about 0.501; matching the shown text
        // first returns 0.503 unchanged.
        if (std::strcmp(shown.Get(), text) == 0) {
            value = param.Value();
            return true;
        }
        // Only a conversion that maps minus infinity to 0 accepts "-oo": volumeOfDB does, while
        // tuneOfCents stays infinite and the text is then refused as no number.
        if (std::strcmp(text, "-oo") == 0 && fromShown(-HUGE_VAL) == 0.0) {
            value = 0.0;
            return true;
        }
        double number = 0.0;
        if (!parseNumber(text, number)) return false;
        value = fromShown(number);
        return true;
    };
}

// Inverse of the decibel display: -20 gives 0.1.
double volumeOfDB(double dB)
{
    return std::pow(10.0, dB / 20.0);
}

double tuneOfCents(double cents)
{
    return cents / 50.0;
}

struct DoubleRow {
    int index;
    const char* name;
    // The range also sets the 0 to 1 value that OnParamChange works with: "VCF KBD Track" from 0
    // to 2 in steps of 1 arrives as 0, 0.5 or 1. Changing a limit therefore changes the sound of
    // existing settings.
    double defaultValue, minValue, maxValue, step;
};

// The unstepped parameters; every one shows its value with the decimals of its step
// except "Volume" and "Tune", which have display functions.
constexpr DoubleRow kDoubleRows[] = {
    {Param::Volume, "Volume", 0.5, 0, 1, 0.01},
    {Param::Tune, "Tune", 0, -1, 1, 0.01},
    {Param::SeqFrequency, "Seq. Frequency", 120, 1, 240, 1.0 / 240.0},
    {Param::DCO1Waveform, "DCO1 Waveform", 2, 1, 2, 0.01},
    {Param::DCO1Feet16, "DCO1 16'", 1, 0, 1, 0.01},
    {Param::DCO1Feet8, "DCO1 8'", 1, 0, 1, 0.01},
    {Param::DCO1Feet4, "DCO1 4'", 1, 0, 1, 0.01},
    {Param::DCO1Feet2, "DCO1 2'", 1, 0, 1, 0.01},
    {Param::DCO1Level, "DCO1 Level", 31, 0, 31, 1},
    {Param::DCO2Waveform, "DCO2 Waveform", 2, 1, 2, 0.01},
    {Param::DCO2Feet16, "DCO2 16'", 1, 0, 1, 0.01},
    {Param::DCO2Feet8, "DCO2 8'", 1, 0, 1, 0.01},
    {Param::DCO2Feet4, "DCO2 4'", 1, 0, 1, 0.01},
    {Param::DCO2Feet2, "DCO2 2'", 1, 0, 1, 0.01},
    {Param::DCO2Level, "DCO2 Level", 31, 0, 31, 1},
    {Param::DCO2Detune, "DCO2 Detune", 0, 0, 3, 0.01},
    {Param::NoiseLevel, "Noise Level", 0, 0, 15, 1},
    {Param::VCFCutoff, "VCF Cutoff", 99, 0, 99, 1},
    {Param::VCFResonance, "VCF Resonance", 0, 0, 15, 1},
    {Param::VCFKbdTrack, "VCF KBD Track", 0, 0, 2, 1},
    {Param::VCFEGIntensity, "VCF EG Intensity", 0, 0, 15, 1},
    {Param::Chorus, "Chorus", 0, 0, 1, 0.01},
    {Param::DEG1Attack, "DEG1 Attack", 0, 0, 31, 1},
    {Param::DEG1Decay, "DEG1 Decay", 0, 0, 31, 1},
    {Param::DEG1BreakPoint, "DEG1 Break Point", 31, 0, 31, 1},
    {Param::DEG1Slope, "DEG1 Slope", 0, 0, 31, 1},
    {Param::DEG1Sustain, "DEG1 Sustain", 31, 0, 31, 1},
    {Param::DEG1Release, "DEG1 Release", 0, 0, 31, 1},
    {Param::DEG2Attack, "DEG2 Attack", 0, 0, 31, 1},
    {Param::DEG2Decay, "DEG2 Decay", 0, 0, 31, 1},
    {Param::DEG2BreakPoint, "DEG2 Break Point", 31, 0, 31, 1},
    {Param::DEG2Slope, "DEG2 Slope", 0, 0, 31, 1},
    {Param::DEG2Sustain, "DEG2 Sustain", 31, 0, 31, 1},
    {Param::DEG2Release, "DEG2 Release", 0, 0, 31, 1},
    {Param::DEG3Attack, "DEG3 Attack", 0, 0, 31, 1},
    {Param::DEG3Decay, "DEG3 Decay", 0, 0, 31, 1},
    {Param::DEG3BreakPoint, "DEG3 Break Point", 0, 0, 31, 1},
    {Param::DEG3Slope, "DEG3 Slope", 0, 0, 31, 1},
    {Param::DEG3Sustain, "DEG3 Sustain", 0, 0, 31, 1},
    {Param::DEG3Release, "DEG3 Release", 0, 0, 31, 1},
    {Param::MGFrequency, "MG Frequency", 8, 0, 15, 1},
    {Param::MGDelay, "MG Delay", 0, 0, 15, 1},
    {Param::MGDCO, "MG DCO", 0, 0, 15, 1},
    {Param::MGVCF, "MG VCF", 0, 0, 15, 1},
    {Param::ModWheelToDCO, "Mod.Wheel to DCO", 0, 0, 1, 0.001},
    {Param::ModWheelToVCF, "Mod.Wheel to VCF", 0, 0, 1, 0.001},
    {Param::Velocity, "Velocity", 0, 0, 1, 0.001},
    {Param::ChorusRate, "Chorus Rate", 0.13, 0, 1, 0.01},
};

struct IntRow {
    int index;
    const char* name;
    // Two-way switches that run from 1 to 2 reach OnParamChange as 0 and 1 after normalizing.
    int defaultValue, minValue, maxValue;
};

constexpr IntRow kIntRows[] = {
    {Param::Bend, "Bend", 2, 0, 12},
    {Param::DCO1Octave, "DCO1 Octave", 2, 1, 3},
    {Param::DCOMode, "DCO Mode", 1, 1, 2},
    {Param::DCO2Octave, "DCO2 Octave", 2, 1, 3},
    {Param::DCO2Interval, "DCO2 Interval", 0, 0, 12},
    {Param::VCFEGPolarity, "VCF EG Polarity", 2, 1, 2},
    {Param::VCFTrigger, "VCF Trigger", 2, 1, 2},
    {Param::SeqClock, "Seq. Clock", 1, 1, 2},
    {Param::SeqPlayOnNote, "Seq. Play On Note", 0, 0, 1},
    {Param::SeqTranspose, "Seq. Transpose", 0, 0, 1},
};

}  // namespace

void Kestrel::initParameters()
{
    for (const DoubleRow& row : kDoubleRows) {
        // Declared inside the loop so that each row starts with an empty function and only Volume
        // and Tune get one.
        IParam::DisplayFunc display;
        if (row.index == Param::Volume) display = setDisplayTextForDB;
        if (row.index == Param::Tune) display = setDisplayTextForTune;
        GetParam(row.index)->InitDouble(row.name, row.defaultValue, row.minValue, row.maxValue, row.step, "", 0, "",
                                        IParam::ShapeLinear{}, IParam::kUnitCustom, display);
    }
    GetParam(Param::Volume)->SetTextToValueFunc(textToValue(*GetParam(Param::Volume), volumeOfDB));
    GetParam(Param::Tune)->SetTextToValueFunc(textToValue(*GetParam(Param::Tune), tuneOfCents));
    for (const IntRow& row : kIntRows)
        GetParam(row.index)->InitInt(row.name, row.defaultValue, row.minValue, row.maxValue, "", 0, "");

    GetParam(Param::Mode)->InitEnum("Mode", 0, {"Poly", "Chord"}, 0, "");
    GetParam(Param::Voices)->InitEnum("Voices", 0, {"4/8", "64"}, 0, "");
    GetParam(Param::GodMode)->InitEnum("God Mode", 0, {"Off", "On"}, 0, "");
    GetParam(Param::StereoChorus)->InitEnum("Stereo Chorus", 0, {"Off", "On"}, 0, "");
    GetParam(Param::LegacyMode)->InitBool("Legacy Mode", true, "", 0, "", "off", "on");
    GetParam(Param::GainBoost)->InitBool("Gain Boost", true, "", 0, "", "off", "on");
    GetParam(Param::Brightness)->InitBool("Brightness", true, "", 0, "", "off", "on");

    // Reserved slots get a name and range as well; a change to one takes the default case of
    // OnParamChange.
    for (int i = Param::Reserved; i < Param::Count; ++i) GetParam(i)->InitInt("reserved", 0, 0, 1, "", 0, "");
}

void Kestrel::setPolyphony()
{
    // 64 voices take precedence over the oscillator mode; otherwise the second oscillator halves 8
    // voices to 4.
    const int newPolyphony = voices64 ? 64 : dco2On ? 4 : 8;
    // An unchanged count returns here, so switching DCO Mode with 64 voices on does not cut
    // sounding notes.
    if (newPolyphony == polyphony) return;
    polyphony = newPolyphony;
    if (!constructing) allNotesOff();
}

void Kestrel::setGodMode(bool on)
{
    if (on == godMode) return;
    // Notes end while the old mode is still set; the flag changes only afterwards.
    allNotesOff();
    godMode = on;
}

void Kestrel::applyChorusConstants()
{
    // The chorus holds its own copies, so moving the constants pointer alone would not reach it.
    // The 0.2 scale must match the one in the Chorus case.
    chorus.offset = constants->chorusOffset;
    chorus.mg.setRate(constants->chorusRate);
    chorus.depth = 0.2 * constants->chorusDepth;
}

void Kestrel::OnParamReset(EParamSource source)
{
    // Never half a pass for the render call; what was left pending comes first, as it came first.
    const EngineLock lock(*this);
    dispatchPending();
    Synth::OnParamReset(source);
}

void Kestrel::OnParamChange(int paramIdx)
{
    const IParam* param = GetParam(paramIdx);
    if (!param) return;
    // Named so that it lives to the end of the function, as its destructor releases the engine if
    // it was entered here. A deferred change is only marked pending; the later dispatch reads the
    // value current by then, so several deferred changes of one parameter collapse into the last.
    const DispatchGuard guard(*this, paramIdx);
    if (guard.deferred()) return;
    Synth::OnParamChange(paramIdx);

    const double v = param->Value();
    // v is in the parameter's own units and f is constrained and scaled to 0 to 1: a cutoff of
    // 49.5 gives v 49.5 and f 0.5.
    const double f = param->ToNormalized(param->Constrain(v));
    const bool on = f >= 0.5;
    bool toVoices = false;

    switch (paramIdx) {
    case Param::Volume:
        // Kept apart from outputGain so that the GainBoost case can recompute the gain without
        // reading this parameter.
        volume = f;
        outputGain = gainBoost ? f : f * 0.5;
        break;
    case Param::Tune: tune = v * 64; break;
    // A range of 2 gives 256. pitchBend is computed when a wheel message arrives, so a bend
    // already held keeps the old range until the next one.
    case Param::Bend: bendRange = v * 128; break;
    case Param::SeqFrequency:
        seqFrequency = v;
        // Gives 0 to 19, with 19 only at the very top; the default of 120 gives 9. It is set
        // before setSeqClockPeriod runs.
        syncDivision = static_cast<int>(std::floor(f * 19));
        setSeqClockPeriod();
        break;
    case Param::Mode: playMode = on ? 1 : 0; break;
    case Param::DCOMode:
        // Must be set before setPolyphony, which reads it.
        dco2On = f > 0.5;
        setPolyphony();
        toVoices = true;
        break;
    case Param::NoiseLevel:
        noiseLevel = f;
        toVoices = true;
        break;
    case Param::VCFCutoff:
        vcf.setCutoff(f, false);
        toVoices = true;
        break;
    case Param::VCFResonance:
        vcf.resonance = f;
        vcf.coeffIndex = -1;
        toVoices = true;
        break;
    case Param::VCFKbdTrack:
        kbdTrack = f;
        toVoices = true;
        break;
    case Param::VCFEGPolarity:
        egNegative = f < 0.5;
        // fabs makes the result independent of the old sign, so polarity and intensity may arrive
        // in either order or repeatedly.
        egIntensity = egNegative ? -std::fabs(egIntensity) : std::fabs(egIntensity);
        toVoices = true;
        break;
    case Param::VCFEGIntensity:
        egIntensity = egNegative ? -f : f;
        toVoices = true;
        break;
    case Param::VCFTrigger:
        multiTrigger = on;
        toVoices = true;
        break;
    case Param::Chorus:
        chorusOn = f > 0;
        // Both sets are written whichever mode is on, so a later switch of Legacy Mode finds them
        // up to date.
        legacyConstants.chorusDepth = 0.3 * f;
        currentConstants.chorusDepth = f * 0.75;
        chorus.depth = 0.2 * constants->chorusDepth;
        break;
    case Param::DEG3Attack:
        filterEnvelope.setAttack(f);
        toVoices = true;
        break;
    case Param::DEG3Decay:
        filterEnvelope.setDecay(f);
        toVoices = true;
        break;
    case Param::DEG3BreakPoint:
        filterEnvelope.setBreakPoint(f);
        toVoices = true;
        break;
    case Param::DEG3Slope:
        filterEnvelope.setSlope(f);
        toVoices = true;
        break;
    case Param::DEG3Sustain:
        filterEnvelope.setSustain(f);
        toVoices = true;
        break;
    case Param::DEG3Release:
        filterEnvelope.setRelease(f);
        toVoices = true;
        break;
    case Param::MGFrequency:
        // The legacy rate never falls below 0.04, while the current one reaches 0. At the default
        // of 8, f is 0.533 and the rates are about 0.249 and 0.284.
        legacyConstants.mgRate = f * f * 0.8571428571428571 * 0.8571428571428571 + 0.04;
        currentConstants.mgRate = f * f;
        mg.setRate(constants->mgRate);
        break;
    // The added 1 prevents a division by zero: at f 0 the ramp completes in one control tick, at f
    // 1 it takes about 5001.
    case Param::MGDelay: mgDelayStep = 1 / (f * 5 * 1000 + 1); break;
    case Param::MGDCO:
        // At a setting of 3, f is 0.2: the legacy depth is 0.04 and the current one 0.0016.
        legacyConstants.mgToDCO = f * f;
        currentConstants.mgToDCO = (f * f) * (f * f);
        break;
    case Param::MGVCF:
        legacyConstants.mgToVCF = f;
        currentConstants.mgToVCF = (f * f) * (f * f);
        break;
    case Param::SeqClock:
        hostSync = on;
        setSeqClockPeriod();
        break;
    case Param::SeqPlayOnNote: playOnNote = on; break;
    case Param::SeqTranspose: seqTransposeOn = on; break;
    case Param::Voices:
        voices64 = on;
        setPolyphony();
        break;
    case Param::GodMode:
        // Runs before the voices are told, so their notes are stopped before they receive the new
        // mode.
        setGodMode(on);
        toVoices = true;
        break;
    case Param::StereoChorus: stereoChorus = on; break;
    case Param::ModWheelToDCO: modWheelToDCO = f * f; break;
    case Param::ModWheelToVCF: modWheelToVCF = f * f; break;
    case Param::Velocity:
        // Enters velocityGain at the next note-on, not for notes already sounding.
        velocitySens = f;
        toVoices = true;
        break;
    case Param::ChorusRate:
        currentConstants.chorusRate = f * f;
        // At the default of 0.13 the legacy rate is about 0.0441 and the current one 0.0169.
        legacyConstants.chorusRate = (f * 1.6153846153846152) * (f * 1.6153846153846152);
        chorus.mg.setRate(constants->chorusRate);
        break;
    case Param::LegacyMode:
        legacyMode = on;
        // The pointer moves first, because the mg rate and the chorus values below are read
        // through it. The modulation depths need no copying, as runControlTick reads them through
        // the pointer at each tick.
        constants = on ? &legacyConstants : &currentConstants;
        vcf.setLegacyMode(on);
        filterEnvelope.setLegacyMode(on);
        mg.setRate(constants->mgRate);
        applyChorusConstants();
        toVoices = true;
        break;
    case Param::GainBoost:
        gainBoost = on;
        outputGain = gainBoost ? volume : volume * 0.5;
        break;
    case Param::Brightness: brightness = on; break;
    default:
        // The oscillator and envelope parameters, and the reserved ones, concern only voices.
        toVoices = true;
        break;
    }

    // Voices not in use are updated too, so they hold current settings when the polyphony grows.
    if (toVoices)
        for (Voice& voice : voices) voice.setParam(paramIdx, v, f);
    OnIdle();
}
