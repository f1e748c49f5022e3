/*
 * Backs the chunk's non-template calls. Appends end in PutBytes, which secures room through
 * reserveFor before it touches the vector, and reads check their range before copying or handing
 * out text. reserveFor turns an allocation failure into false, so an append reports it by
 * returning 0 with the existing bytes unchanged.
 */
#include "IPlugStructs.h"

#include <algorithm>
#include <climits>
#include <exception>
#include <new>

IByteChunk::IByteChunk(int growthStep) : mGrowthStep(growthStep > 0 ? growthStep : 4096) {}

bool IByteChunk::reserveFor(int64_t newSize)
{
    if (newSize < 0 || newSize > INT_MAX) return false;
    if (static_cast<size_t>(newSize) <= mBytes.capacity()) return true;
    // Grow in whole steps, at least doubling, so appends stay amortised O(1).
    int64_t capacity = (newSize + mGrowthStep - 1) / mGrowthStep * mGrowthStep;
    // With a step of 4096, a need of 5000 rounds up to 8192. At a capacity of 8192, a need of 8193
    // rounds up to 12288 and doubling raises that to 16384.
    capacity = std::max<int64_t>(capacity, static_cast<int64_t>(mBytes.capacity()) * 2);
    capacity = std::min<int64_t>(capacity, INT_MAX);
    try {
        mBytes.reserve(static_cast<size_t>(capacity));
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

int IByteChunk::PutBytes(const void* data, int size)
{
    if (size <= 0) return Size();
    if (!data) return 0;
    const int64_t newSize = static_cast<int64_t>(mBytes.size()) + size;
    if (!reserveFor(newSize)) return 0;
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    mBytes.insert(mBytes.end(), bytes, bytes + size);
    return Size();
}

int IByteChunk::GetBytes(void* out, int size, int startPos) const
{
    if (!Fits(startPos, size, Size())) return -1;
    if (size > 0) {
        if (!out) return -1;
        std::memcpy(out, mBytes.data() + startPos, static_cast<size_t>(size));
    }
    return startPos + size;
}

int IByteChunk::PutStr(const char* text)
{
    const size_t length = text ? std::strlen(text) : 0;
    if (length > static_cast<size_t>(INT_MAX - 4)) return 0;
    const int32_t n = static_cast<int32_t>(length);
    // Room for the length and the text is secured together, so a failed append cannot leave a
    // length without its characters.
    if (!reserveFor(static_cast<int64_t>(mBytes.size()) + 4 + n)) return 0;
    Put(&n);
    return n ? PutBytes(text, n) : Size();
}

int IByteChunk::GetStr(WDL_String& text, int startPos) const
{
    int32_t n = 0;
    const int next = Get(&n, startPos);
    if (next < 0 || !Fits(next, n, Size())) return -1;
    // The text ends at an embedded NUL; the position moves past all n bytes.
    if (n == 0)
        text.Set("");
    else
        text.Set(reinterpret_cast<const char*>(mBytes.data() + next), n);
    return next + n;
}

int IByteChunk::PutChunk(const IByteChunk* other)
{
    if (!other) return Size();
    if (other == this) {
        // Appending may move the vector's storage, so its own bytes are copied before they serve
        // as the source.
        const std::vector<uint8_t> copy(mBytes);
        return copy.empty() ? Size() : PutBytes(copy.data(), static_cast<int>(copy.size()));
    }
    return other->Size() ? PutBytes(other->GetData(), other->Size()) : Size();
}

int IByteChunk::Resize(int newSize)
{
    if (newSize < 0) newSize = 0;
    // Without room the buffer keeps its old size, which the caller sees in the returned value.
    if (newSize > Size() && !reserveFor(newSize)) return Size();
    try {
        mBytes.resize(static_cast<size_t>(newSize), 0);
    } catch (const std::exception&) {
    }
    return Size();
}
