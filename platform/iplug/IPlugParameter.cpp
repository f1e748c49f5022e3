/*
 * Sets up a parameter's definition and converts between its plain value, its normalised value and
 * text. The Init methods for each kind end up in init, which clears display texts and functions,
 * so those must be set afterwards. Constrain is the common gate: defaults, values to be shown and
 * values read from text pass through it. Only the current value is atomic; the other fields are
 * plain members that must not change while another thread reads them.
 */
#include "IPlugParameter.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string_view>

namespace {
bool equalsNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        // Lowered by hand so that the result does not depend on the locale; bytes outside A-Z must
        // match exactly.
        auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// Returns a narrower view without copying, so the text behind it must outlive the result.
std::string_view trim(std::string_view s)
{
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return s;
}
}  // namespace

IParam::IParam(const IParam& other)
{
    *this = other;
}

IParam& IParam::operator=(const IParam& other)
{
    if (this == &other) return *this;
    // Fields are copied one by one because the atomic rules out a defaulted assignment; a new
    // field has to be added here or copies lose it.
    mType = other.mType;
    mUnit = other.mUnit;
    mName = other.mName;
    mLabel = other.mLabel;
    mGroup = other.mGroup;
    mFlags = other.mFlags;
    mMin = other.mMin;
    mMax = other.mMax;
    mStep = other.mStep;
    mDefault = other.mDefault;
    mDisplayPrecision = other.mDisplayPrecision;
    mValue.store(other.Value(), std::memory_order_relaxed);
    mDisplayTexts = other.mDisplayTexts;
    mDisplayFunc = other.mDisplayFunc;
    mTextToValueFunc = other.mTextToValueFunc;
    return *this;
}

int IParam::precisionForStep(double step)
{
    // A step of 0 or NaN says nothing about decimals, so the most are shown.
    if (!(step > 0.0) || !std::isfinite(step)) return kMaxDisplayPrecision;
    double scaled = step;
    for (int decimals = 0; decimals < kMaxDisplayPrecision; ++decimals) {
        // The tolerance absorbs rounding from the repeated multiplication. A step of 0.25 goes
        // 0.25, 2.5, 25 and gives 2 decimals.
        if (std::fabs(scaled - std::round(scaled)) <= 1e-9 * std::max(1.0, std::fabs(scaled))) return decimals;
        scaled *= 10.0;
    }
    return kMaxDisplayPrecision;
}

void IParam::init(EParamType type, const char* name, double defaultValue, double minValue, double maxValue, double step,
                  const char* label, int flags, const char* group, EParamUnit unit)
{
    mType = type;
    mUnit = unit;
    mName = name ? name : "";
    mLabel = label ? label : "";
    mGroup = group ? group : "";
    mFlags = flags;
    mStep = (step > 0.0 && std::isfinite(step)) ? step : 0.0;
    mMin = std::isfinite(minValue) ? minValue : 0.0;
    mMax = std::isfinite(maxValue) ? maxValue : mMin;
    // Keeps max from falling below min, which std::clamp requires: min 5, max 3 and step 1 give a
    // max of 6. mStep must already be cleaned of negative and non-finite values.
    mMax = std::max(mMax, mMin + mStep);
    mDisplayPrecision = precisionForStep(mStep);
    mDisplayTexts.clear();
    mDisplayFunc = nullptr;
    mTextToValueFunc = nullptr;
    // Constrain reads the flags, step and range, so this has to follow them.
    mDefault = Constrain(defaultValue);
    mValue.store(mDefault, std::memory_order_relaxed);
}

void IParam::InitDouble(const char* name, double defaultValue, double minValue, double maxValue, double step,
                        const char* label, int flags, const char* group, const ShapeLinear&, EParamUnit unit,
                        DisplayFunc displayFunc)
{
    init(kTypeDouble, name, defaultValue, minValue, maxValue, step, label, flags, group, unit);
    // Set after init, which would clear it.
    mDisplayFunc = std::move(displayFunc);
}

void IParam::InitInt(const char* name, int defaultValue, int minValue, int maxValue, const char* label, int flags,
                     const char* group)
{
    init(kTypeInt, name, defaultValue, minValue, maxValue, 1.0, label, flags | kFlagStepped, group, kUnitCustom);
}

void IParam::InitEnum(const char* name, int defaultValue, int nEnums, const char* label, int flags, const char* group)
{
    // Four entries give 0..3; a single one gives 0..1, because init keeps the range at least one
    // step wide.
    init(kTypeEnum, name, defaultValue, 0.0, nEnums - 1, 1.0, label, flags | kFlagStepped, group, kUnitCustom);
}

void IParam::InitEnum(const char* name, int defaultValue, std::initializer_list<const char*> texts, int flags,
                      const char* group)
{
    // Comes before the texts, since init empties the list.
    InitEnum(name, defaultValue, static_cast<int>(texts.size()), "", flags, group);
    int k = 0;
    for (const char* text : texts) SetDisplayText(k++, text);
}

void IParam::InitBool(const char* name, bool defaultValue, const char* label, int flags, const char* group,
                      const char* offText, const char* onText)
{
    init(kTypeBool, name, defaultValue ? 1.0 : 0.0, 0.0, 1.0, 1.0, label, flags | kFlagStepped, group, kUnitCustom);
    SetDisplayText(0.0, offText);
    SetDisplayText(1.0, onText);
}

void IParam::SetDisplayText(double value, const char* text)
{
    const std::string t = text ? text : "";
    // Matches exactly and stores the value as given. GetDisplayText constrains what it looks up,
    // so a text set for a value outside the range is not found.
    for (DisplayText& entry : mDisplayTexts)
        if (entry.value == value) {
            entry.text = t;
            return;
        }
    mDisplayTexts.push_back({value, t});
}

double IParam::Constrain(double value) const
{
    if (std::isnan(value)) value = 0.0;
    // Multiples count from 0, not from min: with min 1 and step 2, 4.8 becomes 4. Rounding can
    // overshoot the range, so the clamp follows it; an infinity skips it and ends at min or max.
    if (GetStepped() && mStep > 0.0 && std::isfinite(value)) value = std::round(value / mStep) * mStep;
    // + 0.0 turns -0 into 0.
    return std::clamp(value, mMin, mMax) + 0.0;
}

double IParam::ToNormalized(double plainValue) const
{
    const double range = mMax - mMin;
    // An unstepped parameter may have min equal to max, which would divide by zero.
    if (!(range > 0.0) || std::isnan(plainValue)) return 0.0;
    return std::clamp((plainValue - mMin) / range, 0.0, 1.0);
}

double IParam::FromNormalized(double normalizedValue) const
{
    // std::clamp would let NaN through, as its comparisons are all false.
    if (std::isnan(normalizedValue)) normalizedValue = 0.0;
    normalizedValue = std::clamp(normalizedValue, 0.0, 1.0);
    return mMin + normalizedValue * (mMax - mMin);
}

int IParam::NSteps() const
{
    if (!GetStepped() || !(mStep > 0.0)) return 0;
    // Rounded because 0.3 / 0.1 comes out just below 3 and a cast would give 2.
    return static_cast<int>(std::lround((mMax - mMin) / mStep));
}

const char* IParam::GetDisplayText(double value) const
{
    // The comparison has a tolerance since 3 x 0.1 is not exactly 0.3. The returned pointer holds
    // only until the texts change.
    const double v = Constrain(value);
    for (const DisplayText& entry : mDisplayTexts)
        if (std::fabs(entry.value - v) <= 1e-9 * std::max(1.0, std::fabs(v))) return entry.text.c_str();
    return nullptr;
}

const char* IParam::GetDisplayTextAtIdx(int idx, double* value) const
{
    if (idx < 0 || idx >= NDisplayTexts()) return nullptr;
    if (value) *value = mDisplayTexts[static_cast<size_t>(idx)].value;
    return mDisplayTexts[static_cast<size_t>(idx)].text.c_str();
}

void IParam::GetDisplay(double value, bool normalized, WDL_String& text, bool withDisplayText) const
{
    // FromNormalized does not step, so Constrain runs after it: 0.33 on 0..10 with step 1 shows as
    // 3.
    double v = Constrain(normalized ? FromNormalized(value) : value);
    if (withDisplayText)
        if (const char* t = GetDisplayText(v)) {
            text.Set(t);
            return;
        }
    if (mDisplayFunc) {
        // Emptied first so that a function that writes nothing does not leave the old text. It
        // receives v before any negation, and the sign flag does not apply to it.
        text.Set("");
        mDisplayFunc(v, text);
        return;
    }
    if (mFlags & kFlagNegateDisplay) v = -v + 0.0;
    const int precision = (mType == kTypeDouble) ? mDisplayPrecision : 0;
    // Room for the longest fixed form: 309 digits, a sign, the point and 6 decimals.
    char buffer[400];
    char* p = buffer;
    // Tested after the negation, so -3 with both flags shows as +3; zero gets no sign.
    if ((mFlags & kFlagSignDisplay) && v > 0.0) *p++ = '+';
    auto result = std::to_chars(p, buffer + sizeof buffer - 1, v, std::chars_format::fixed, precision);
    if (result.ec != std::errc()) result = std::to_chars(p, buffer + sizeof buffer - 1, v);
    *result.ptr = '\0';
    text.Set(buffer);
}

bool IParam::StringToValue(const char* text, double& value) const
{
    if (!text) return false;
    const std::string_view t = trim(text);
    // Texts come before numbers, so an entry labelled "10" gives its own value and not 10. Blank
    // input matches no entry.
    for (const DisplayText& entry : mDisplayTexts)
        if (equalsNoCase(trim(entry.text), t) && !t.empty()) {
            value = Constrain(entry.value);
            return true;
        }
    if (mTextToValueFunc) {
        double v = 0.0;
        // The trimmed view need not end in a zero byte, hence the copy. When the function refuses
        // the text, number parsing still follows.
        if (mTextToValueFunc(std::string(t).c_str(), v)) {
            value = Constrain(v);
            return true;
        }
    }
    std::string_view number = t;
    // from_chars does not accept a leading plus, which GetDisplay writes under kFlagSignDisplay.
    if (!number.empty() && number.front() == '+') number.remove_prefix(1);
    double v = 0.0;
    // Parsing stops at the first character that does not belong to the number, so "12.5 dB" gives
    // 12.5.
    const auto result = std::from_chars(number.data(), number.data() + number.size(), v, std::chars_format::general);
    if (result.ec != std::errc() || number.empty()) return false;
    // Undoes the negation in GetDisplay: a shown 3 is read back as -3.
    if (mFlags & kFlagNegateDisplay) v = -v;
    value = Constrain(v);
    return true;
}
