#pragma once
// UTF-8 <-> UTF-16 for the binary interface's fixed-size string fields.

#include <cstddef>
#include <cstdint>
#include <string>

namespace vst3str {
// Writes at most capacity - 1 code units and a terminating 0. Characters outside the basic
// plane and malformed bytes become '?'.
inline void toUtf16(const char* text, int16_t* out, size_t capacity)
{
    if (!out || capacity == 0) return;
    size_t n = 0;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text ? text : "");
    while (*p && n + 1 < capacity) {
        uint32_t c = *p++;
        if (c >= 0x80) {
            int more = (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : -1;
            uint32_t v = more == 1 ? (c & 0x1F) : (c & 0x0F);
            for (int i = 0; i < more; ++i) {
                if ((*p & 0xC0) != 0x80) {
                    more = -1;
                    break;
                }
                v = (v << 6) | (*p++ & 0x3F);
            }
            if (more < 0) {
                while ((*p & 0xC0) == 0x80) ++p;
                v = '?';
            }
            c = v;
        }
        out[n++] = static_cast<int16_t>(static_cast<uint16_t>(c));
    }
    out[n] = 0;
}

// Reads up to the first 0 or maxUnits code units.
inline std::string toUtf8(const int16_t* text, size_t maxUnits)
{
    std::string s;
    if (!text) return s;
    for (size_t i = 0; i < maxUnits && text[i]; ++i) {
        const uint32_t c = static_cast<uint16_t>(text[i]);
        if (c < 0x80)
            s += static_cast<char>(c);
        else if (c < 0x800) {
            s += static_cast<char>(0xC0 | (c >> 6));
            s += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c >= 0xD800 && c < 0xE000)
            s += '?';
        else {
            s += static_cast<char>(0xE0 | (c >> 12));
            s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            s += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return s;
}

// Copies into a zero-filled char field, cut to capacity - 1 bytes.
inline void copyField(char* out, size_t capacity, const char* text)
{
    if (!out || capacity == 0) return;
    size_t n = 0;
    if (text)
        for (; n + 1 < capacity && text[n]; ++n) out[n] = text[n];
    for (; n < capacity; ++n) out[n] = 0;
}
}  // namespace vst3str
