#pragma once
// IByteChunk: a growable byte buffer. Values are appended as raw little-endian bytes one
// after another without alignment; strings as an int32 length followed by the characters
// (no terminator). Every read takes a start position and returns the position after the
// value, or -1 when the position is negative or the value does not lie wholly inside the
// buffer. Bounds are checked in 64-bit arithmetic, so no length or position can wrap.
// Puts return the new size (a size of 0 after a put means the append failed).

#include <bit>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>
#include <vector>

#include "wdlstring.h"

class IByteChunk {
public:
    // growthStep: the buffer reserves room in multiples of this many bytes.
    explicit IByteChunk(int growthStep = 4096);

    template <class T>
    int Put(const T* value)
    {
        static_assert(std::is_trivially_copyable_v<T> && !std::is_pointer_v<T>, "raw values only");
        if constexpr (std::endian::native == std::endian::little || sizeof(T) == 1)
            return PutBytes(value, static_cast<int>(sizeof(T)));
        else {
            unsigned char bytes[sizeof(T)];
            std::memcpy(bytes, value, sizeof(T));
            for (size_t i = 0; i < sizeof(T) / 2; ++i) std::swap(bytes[i], bytes[sizeof(T) - 1 - i]);
            return PutBytes(bytes, static_cast<int>(sizeof(T)));
        }
    }

    template <class T>
    int Get(T* value, int startPos) const
    {
        static_assert(std::is_trivially_copyable_v<T> && !std::is_pointer_v<T>, "raw values only");
        // Any byte other than 0 or 1 read into a bool is undefined behaviour: read a uint8_t.
        static_assert(!std::is_same_v<T, bool>, "read flags as uint8_t");
        const int next = GetBytes(value, static_cast<int>(sizeof(T)), startPos);
        if constexpr (std::endian::native != std::endian::little && sizeof(T) > 1) {
            if (next >= 0) {
                unsigned char bytes[sizeof(T)];
                std::memcpy(bytes, value, sizeof(T));
                for (size_t i = 0; i < sizeof(T) / 2; ++i) std::swap(bytes[i], bytes[sizeof(T) - 1 - i]);
                std::memcpy(value, bytes, sizeof(T));
            }
        }
        return next;
    }

    // int32 length plus the characters; a null string is written as length 0.
    int PutStr(const char* text);
    // Reads an int32 length and that many characters into text. A negative length or one
    // that reaches past the end gives -1 and leaves text unchanged.
    int GetStr(WDL_String& text, int startPos) const;

    int PutBytes(const void* data, int size);
    // Copies size bytes from startPos into out; -1 (and nothing copied) when they do not fit.
    int GetBytes(void* out, int size, int startPos) const;

    // Appends the other chunk's bytes.
    int PutChunk(const IByteChunk* other);

    void Clear() { mBytes.clear(); }
    int Size() const { return static_cast<int>(mBytes.size()); }
    // Grows (new bytes are 0) or cuts the buffer; a negative size gives 0. Returns the size.
    int Resize(int newSize);
    uint8_t* GetData() { return mBytes.data(); }
    const uint8_t* GetData() const { return mBytes.data(); }
    bool IsEqual(const IByteChunk& other) const { return mBytes == other.mBytes; }

    // Whether size bytes at startPos lie inside a buffer of total bytes.
    static bool Fits(int64_t startPos, int64_t size, int64_t total)
    {
        return startPos >= 0 && size >= 0 && startPos <= total && size <= total - startPos;
    }

private:
    bool reserveFor(int64_t newSize);

    std::vector<uint8_t> mBytes;
    int mGrowthStep;
};
