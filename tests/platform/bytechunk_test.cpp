/*
 * Checks the byte layout and the bounds rules of IByteChunk, a growing buffer that values are
 * appended to and read from at a position the caller keeps. Appending returns the new size;
 * reading returns the position after the value, so reads are chained by passing each result to the
 * next. A read that does not fit returns -1 and leaves its target as it was, which the tests show
 * by filling the target beforehand. Strings are stored as a 4-byte length and then their bytes, so
 * a damaged length is the main case to guard against.
 */
#include <climits>
#include <cstdint>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "IPlugStructs.h"

namespace {
// Makes a chunk of exactly 4 bytes, in which 0 is the one position an int can be read from.
IByteChunk withInt(int32_t value)
{
    IByteChunk chunk;
    chunk.Put(&value);
    return chunk;
}
}  // namespace

TEST(IByteChunk, ValuesAreRawLittleEndianBackToBack)
{
    IByteChunk chunk;
    // Four different bytes make the byte order visible in the buffer.
    const int32_t i = 0x01020304;
    const double d = 1.5;
    const uint8_t b = 0xFF;
    EXPECT_EQ(chunk.Put(&i), 4);
    EXPECT_EQ(chunk.Put(&b), 5);
    EXPECT_EQ(chunk.Put(&d), 13);
    EXPECT_EQ(chunk.PutStr("abcd"), 21);
    // Nothing is padded: the double starts at offset 5, right after the single byte, and ends in
    // F8 3F, the top bytes of 1.5. The string has its length first and no terminator, so the total
    // is 4 + 1 + 8 + 4 + 4 = 21.
    const std::vector<uint8_t> expected = {0x04, 0x03, 0x02, 0x01, 0xFF, 0, 0,   0,   0,   0,  0,
                                           0xF8, 0x3F, 4,    0,    0,    0, 'a', 'b', 'c', 'd'};
    ASSERT_EQ(chunk.Size(), static_cast<int>(expected.size()));
    EXPECT_EQ(std::vector<uint8_t>(chunk.GetData(), chunk.GetData() + chunk.Size()), expected);

    int32_t i2 = 0;
    uint8_t b2 = 0;
    double d2 = 0;
    WDL_String s;
    int pos = chunk.Get(&i2, 0);
    EXPECT_EQ(pos, 4);
    pos = chunk.Get(&b2, pos);
    pos = chunk.Get(&d2, pos);
    pos = chunk.GetStr(s, pos);
    EXPECT_EQ(pos, chunk.Size());
    EXPECT_EQ(i2, i);
    EXPECT_EQ(b2, b);
    EXPECT_EQ(d2, d);
    EXPECT_STREQ(s.Get(), "abcd");
}

TEST(IByteChunk, ReadsOutsideTheBufferGiveMinusOneAndChangeNothing)
{
    const IByteChunk chunk = withInt(42);
    struct Case {
        int pos;
        int expected;
    };
    // Position 1 fails because 1 + 4 exceeds the size of 4. At INT_MAX - 2 adding 4 would overflow
    // an int, so a wrapped sum could pass for a small one.
    const Case cases[] = {{0, 4},   {1, -1},       {3, -1},       {4, -1},          {5, -1},
                          {-1, -1}, {INT_MIN, -1}, {INT_MAX, -1}, {INT_MAX - 2, -1}};
    for (const Case& c : cases) {
        int32_t v = 7;
        EXPECT_EQ(chunk.Get(&v, c.pos), c.expected) << "pos " << c.pos;
        if (c.expected < 0) {
            EXPECT_EQ(v, 7);
        }
    }
    // A zero-byte read at the end is inside; past it is not.
    uint8_t none = 0;
    // The size comes before the position: this reads 0 bytes at 4, and the last of the three calls
    // asks for -1 bytes at 0.
    EXPECT_EQ(chunk.GetBytes(&none, 0, 4), 4);
    EXPECT_EQ(chunk.GetBytes(&none, 0, 5), -1);
    EXPECT_EQ(chunk.GetBytes(&none, -1, 0), -1);

    const IByteChunk empty;
    int32_t v = 0;
    EXPECT_EQ(empty.Get(&v, 0), -1);
}

TEST(IByteChunk, StringLengthsAreNeverTrustedBeyondTheEnd)
{
    struct Case {
        int32_t length;
        const char* bytes;
        int expected;
    };
    // A good read ends at 4 + length. INT32_MAX - 3 is the smallest length for which that sum no
    // longer fits in 32 bits.
    const Case cases[] = {
        {3, "abc", 7},    // exactly fits
        {0, "", 4},       // empty string
        {4, "abc", -1},   // one byte short
        {10, "abc", -1},  // truncated
        {-1, "abc", -1},  // negative
        {INT32_MIN, "abc", -1},
        {INT32_MAX, "abc", -1},  // huge: would wrap in 32-bit arithmetic
        {INT32_MAX - 3, "abc", -1},
    };
    for (const Case& c : cases) {
        IByteChunk chunk;
        // Length and bytes are put separately, since PutStr would write a length that matches.
        chunk.Put(&c.length);
        chunk.PutBytes(c.bytes, static_cast<int>(std::strlen(c.bytes)));
        WDL_String s("unchanged");
        EXPECT_EQ(chunk.GetStr(s, 0), c.expected) << "length " << c.length;
        if (c.expected < 0) {
            EXPECT_STREQ(s.Get(), "unchanged");
        }
    }
    // A length field cut in half.
    IByteChunk cut;
    const uint8_t half[2] = {3, 0};
    cut.PutBytes(half, 2);
    WDL_String s;
    EXPECT_EQ(cut.GetStr(s, 0), -1);
}

TEST(IByteChunk, StringWithEmbeddedNulMovesPastAllItsBytes)
{
    IByteChunk chunk;
    const int32_t n = 5;
    chunk.Put(&n);
    // The literal holds five bytes with a NUL in the middle, so the size is given by hand; strlen
    // would stop at 2.
    chunk.PutBytes("ab\0cd", 5);
    const int32_t after = 9;
    chunk.Put(&after);
    WDL_String s;
    const int pos = chunk.GetStr(s, 0);
    // The position advances by the stored length, 4 + 5 = 9, and not by the 2 characters visible
    // in the string. Otherwise the next value would be read from the wrong place.
    EXPECT_EQ(pos, 9);
    EXPECT_STREQ(s.Get(), "ab");
    int32_t v = 0;
    EXPECT_EQ(chunk.Get(&v, pos), 13);
    EXPECT_EQ(v, 9);
}

TEST(IByteChunk, ResizeClearAndPutChunk)
{
    // The constructor's number is not content: the chunk of 4096 below ends at exactly 40000 bytes
    // after 10000 ints.
    IByteChunk chunk(16);
    EXPECT_EQ(chunk.Resize(6), 6);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(chunk.GetData()[i], 0);
    chunk.GetData()[0] = 9;
    EXPECT_EQ(chunk.Resize(2), 2);
    EXPECT_EQ(chunk.Resize(4), 4);
    EXPECT_EQ(chunk.GetData()[0], 9);
    EXPECT_EQ(chunk.GetData()[2], 0);  // regrown bytes are zero
    // A negative size is taken as 0.
    EXPECT_EQ(chunk.Resize(-5), 0);

    IByteChunk a = withInt(1), b = withInt(2);
    EXPECT_EQ(a.PutChunk(&b), 8);
    // Source and target are the same buffer, which may move as it grows. The 8 bytes must be
    // doubled once, giving 1, 2, 1, 2 with the last int at position 12.
    EXPECT_EQ(a.PutChunk(&a), 16);  // appending itself
    int32_t v = 0;
    EXPECT_EQ(a.Get(&v, 12), 16);
    EXPECT_EQ(v, 2);
    EXPECT_FALSE(a.IsEqual(b));
    a.Clear();
    EXPECT_EQ(a.Size(), 0);
    EXPECT_EQ(a.PutChunk(nullptr), 0);
    EXPECT_EQ(a.PutStr(nullptr), 4);  // null string is length 0

    // Many appends keep every byte.
    IByteChunk big(4096);
    for (int32_t i = 0; i < 10000; ++i) big.Put(&i);
    int32_t last = 0;
    EXPECT_EQ(big.Get(&last, 4 * 9999), 40000);
    EXPECT_EQ(last, 9999);
}

TEST(IByteChunk, FitsUses64BitArithmetic)
{
    EXPECT_TRUE(IByteChunk::Fits(0, 0, 0));
    EXPECT_TRUE(IByteChunk::Fits(2, 2, 4));
    EXPECT_FALSE(IByteChunk::Fits(3, 2, 4));
    // In 32 bits this sum would wrap to -2 and seem to fit into 100.
    EXPECT_FALSE(IByteChunk::Fits(INT_MAX, INT_MAX, 100));
    // The sum alone is 0 and would pass, so each of the first two numbers must also be checked for
    // being negative.
    EXPECT_FALSE(IByteChunk::Fits(1, -1, 4));
    EXPECT_FALSE(IByteChunk::Fits(-1, 1, 4));
}
