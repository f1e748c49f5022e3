#pragma once
// Number syntax of the configuration file, fixed to the C locale whatever LC_NUMERIC the
// host process has set.

#include <array>
#include <cfloat>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>

namespace ConfigText {

// The integer at the start of the text: an optional sign, then decimal digits up to the
// first other character (no digits give 0). Empty when the number does not fit an int,
// so an overlong value is refused rather than wrapped.
inline std::optional<int> leadingInt(const char* text)
{
    const char* p = text;
    const bool negative = *p == '-';
    if (*p == '+' || *p == '-') ++p;
    long long magnitude = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        magnitude = magnitude * 10 + (*p - '0');
        if (magnitude > static_cast<long long>(INT_MAX) + 1) return std::nullopt;
    }
    const long long value = negative ? -magnitude : magnitude;
    if (value < INT_MIN || value > INT_MAX) return std::nullopt;
    return static_cast<int>(value);
}

// A decimal number at the start of the text; text that is no finite number (also "inf",
// "nan" or beyond float range) gives 0.
inline float parseScale(const char* text)
{
    const char* p = text;
    if (p[0] == '+' && p[1] != '-') ++p;
    double value = 0.0;
    const auto result = std::from_chars(p, p + std::strlen(p), value, std::chars_format::general);
    if (result.ec != std::errc() || !std::isfinite(value) || std::fabs(value) > FLT_MAX) return 0.0f;
    return static_cast<float>(value);
}

// "%f": six decimals and a '.'.
inline std::string scaleText(float scale)
{
    std::array<char, 64> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), static_cast<double>(scale),
                                      std::chars_format::fixed, 6);
    if (result.ec != std::errc()) return "0.000000";
    return std::string(buffer.data(), result.ptr);
}

// "%i" of a double: truncated toward zero; values beyond int saturate, NaN gives 0.
inline std::string truncatedText(double value)
{
    if (std::isnan(value)) return "0";
    if (value >= static_cast<double>(INT_MAX)) return std::to_string(INT_MAX);
    if (value <= static_cast<double>(INT_MIN)) return std::to_string(INT_MIN);
    return std::to_string(static_cast<int>(value));
}

}  // namespace ConfigText
