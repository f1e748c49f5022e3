#pragma once
// IParam: one plug-in parameter: its definition (name, kind, range, step, texts, display
// function) and its plain value, which is held atomically so that the audio thread and
// the main thread may read and set it at once. The normalised value is derived from the
// plain one on the linear shape: normalised n is min + n x (max - min).
//
// Setting a value: NaN becomes 0; a stepped parameter is moved to the nearest multiple of
// its step (halves away from zero); then the value is clamped to min..max.
// The definitions are set once, before the parameter is shared between threads.

#include <atomic>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "wdlstring.h"

class IParam {
public:
    enum EParamType { kTypeNone, kTypeBool, kTypeInt, kTypeEnum, kTypeDouble };

    enum EParamUnit {
        kUnitPercentage,
        kUnitSeconds,
        kUnitMilliseconds,
        kUnitSamples,
        kUnitDB,
        kUnitLinearGain,
        kUnitPan,
        kUnitPhase,
        kUnitDegrees,
        kUnitMeters,
        kUnitRate,
        kUnitRatio,
        kUnitFrequency,
        kUnitOctaves,
        kUnitCents,
        kUnitAbsCents,
        kUnitSemitones,
        kUnitMIDINote,
        kUnitMIDICtrlNum,
        kUnitBPM,
        kUnitBeats,
        kUnitCustom
    };

    enum EFlags {
        kFlagsNone = 0,
        kFlagCannotAutomate = 0x1,
        kFlagStepped = 0x2,
        kFlagNegateDisplay = 0x4,
        kFlagSignDisplay = 0x8,
        kFlagMeta = 0x10
    };

    // The only shape: normalised values map linearly onto min..max.
    struct ShapeLinear {};

    // Writes the text for a plain value.
    using DisplayFunc = std::function<void(double value, WDL_String& text)>;
    // Reads a plain value from text; false when the text is not understood.
    using TextToValueFunc = std::function<bool(const char* text, double& value)>;

    // The most decimals shown.
    static constexpr int kMaxDisplayPrecision = 6;

    IParam() = default;
    // Copies the definition and the current value.
    IParam(const IParam& other);
    IParam& operator=(const IParam& other);

    // Not stepped unless flags has kFlagStepped. max is raised to min + step when smaller.
    void InitDouble(const char* name, double defaultValue, double minValue, double maxValue, double step,
                    const char* label = "", int flags = 0, const char* group = "",
                    const ShapeLinear& shape = ShapeLinear{}, EParamUnit unit = kUnitCustom,
                    DisplayFunc displayFunc = nullptr);
    // Step 1, stepped.
    void InitInt(const char* name, int defaultValue, int minValue, int maxValue, const char* label = "", int flags = 0,
                 const char* group = "");
    // Count form: values 0..nEnums - 1, stepped; texts come from SetDisplayText.
    void InitEnum(const char* name, int defaultValue, int nEnums, const char* label = "", int flags = 0,
                  const char* group = "");
    // List form: text k for value k.
    void InitEnum(const char* name, int defaultValue, std::initializer_list<const char*> texts, int flags = 0,
                  const char* group = "");
    // Values 0 and 1, stepped, with their two texts.
    void InitBool(const char* name, bool defaultValue, const char* label = "", int flags = 0, const char* group = "",
                  const char* offText = "off", const char* onText = "on");

    // Text shown for exactly this (stepped) value; replaces an earlier text for it.
    void SetDisplayText(double value, const char* text);
    void SetDisplayFunc(DisplayFunc func) { mDisplayFunc = std::move(func); }
    // Inverse of the display function, used by StringToValue before numeric parsing.
    void SetTextToValueFunc(TextToValueFunc func) { mTextToValueFunc = std::move(func); }
    void SetLabel(const char* label) { mLabel = label ? label : ""; }

    // Values.
    double Value() const { return mValue.load(std::memory_order_relaxed); }
    bool Bool() const { return Value() >= 0.5; }
    int Int() const { return static_cast<int>(Value()); }
    double GetNormalized() const { return ToNormalized(Value()); }
    // Stepped (when stepped) and clamped, then stored.
    void Set(double value) { mValue.store(Constrain(value), std::memory_order_relaxed); }
    void SetNormalized(double normalized) { Set(FromNormalized(normalized)); }
    void SetToDefault() { Set(mDefault); }

    // NaN to 0, stepped when stepped, clamped.
    double Constrain(double value) const;
    // (value - min) / (max - min), clamped to 0..1 (NaN gives 0).
    double ToNormalized(double plainValue) const;
    // min + n x (max - min) with n clamped to 0..1 (NaN gives 0); not stepped.
    double FromNormalized(double normalizedValue) const;

    // Definition.
    const char* GetName() const { return mName.c_str(); }
    const char* GetLabel() const { return mLabel.c_str(); }
    const char* GetGroup() const { return mGroup.c_str(); }
    EParamType Type() const { return mType; }
    EParamUnit Unit() const { return mUnit; }
    int GetFlags() const { return mFlags; }
    bool GetStepped() const { return (mFlags & kFlagStepped) != 0; }
    bool GetCanAutomate() const { return (mFlags & kFlagCannotAutomate) == 0; }
    // The default as stored by Init (stepped and clamped); normalised when asked.
    double GetDefault(bool normalized = false) const { return normalized ? ToNormalized(mDefault) : mDefault; }
    double GetMin() const { return mMin; }
    double GetMax() const { return mMax; }
    double GetRange() const { return mMax - mMin; }
    double GetStep() const { return mStep; }
    // Number of steps across the range for a stepped parameter ((max - min) / step,
    // rounded); 0 for an unstepped one.
    int NSteps() const;
    int GetDisplayPrecision() const { return mDisplayPrecision; }
    bool HasDisplayFunc() const { return static_cast<bool>(mDisplayFunc); }

    int NDisplayTexts() const { return static_cast<int>(mDisplayTexts.size()); }
    // The text for this value (after Constrain), or null when there is none.
    const char* GetDisplayText(double value) const;
    // The idx-th text in the order they were set, and its value; null when out of range.
    const char* GetDisplayTextAtIdx(int idx, double* value = nullptr) const;

    // Text of the current value.
    void GetDisplay(WDL_String& text, bool withDisplayText = true) const
    {
        GetDisplay(Value(), false, text, withDisplayText);
    }
    // Text of a value (constrained first): its display text when withDisplayText and one is
    // set, else the display function's text, else the number with the display precision
    // (locale-independent, '.' as decimal point).
    void GetDisplay(double value, bool normalized, WDL_String& text, bool withDisplayText = true) const;
    // The host's view: text of a normalised value, display texts included.
    void GetDisplayForHost(double normalizedValue, WDL_String& text) const
    {
        GetDisplay(normalizedValue, true, text, true);
    }

    // Text to plain value (constrained) for the host: a display text (ASCII case ignored),
    // then the text-to-value function when one is set, then a decimal number
    // (locale-independent; surrounding blanks and trailing text such as a unit allowed).
    // False when nothing matches; value is then unchanged.
    bool StringToValue(const char* text, double& value) const;

private:
    struct DisplayText {
        double value;
        std::string text;
    };

    void init(EParamType type, const char* name, double defaultValue, double minValue, double maxValue, double step,
              const char* label, int flags, const char* group, EParamUnit unit);
    static int precisionForStep(double step);

    EParamType mType = kTypeNone;
    EParamUnit mUnit = kUnitCustom;
    std::string mName;
    std::string mLabel;
    std::string mGroup;
    int mFlags = 0;
    double mMin = 0.0;
    double mMax = 1.0;
    double mStep = 1.0;
    double mDefault = 0.0;
    int mDisplayPrecision = 0;
    std::atomic<double> mValue{0.0};
    std::vector<DisplayText> mDisplayTexts;
    DisplayFunc mDisplayFunc;
    TextToValueFunc mTextToValueFunc;
};
