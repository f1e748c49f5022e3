/*
 * Keeps its text in a std::string whose buffer callers may also write through Get(), so the stored
 * size can run past the first NUL. sync() cuts the size back to that NUL, and members that edit or
 * measure the old text call it first; Set and SetFormattedV replace the whole text instead.
 * Formatting builds a separate string under the C locale before the member is touched.
 */
#include "wdlstring.h"

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <locale.h>

namespace {
// One C locale for the process, made once and never freed.
locale_t cLocale()
{
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

// Formats under the C locale on this thread only, whatever the process's locale is.
std::string formatC(int maxLength, const char* format, va_list args)
{
    if (!format) return {};
    const locale_t c = cLocale();
    // uselocale changes the calling thread alone; the former locale is put back below, since other
    // code on this thread depends on it.
    const locale_t previous = c ? uselocale(c) : static_cast<locale_t>(nullptr);
    char small[256];
    va_list copy;
    // The first pass reads a copy, because a va_list cannot be read twice and long text needs args
    // for the second pass.
    va_copy(copy, args);
    const int n = std::vsnprintf(small, sizeof small, format, copy);
    va_end(copy);
    std::string out;
    if (n > 0) {
        if (static_cast<size_t>(n) < sizeof small)
            out.assign(small, static_cast<size_t>(n));
        else {
            // The terminating NUL needs room: 256 characters do not fit the 256-byte buffer, get
            // 257 bytes here and are then cut back to 256.
            out.resize(static_cast<size_t>(n) + 1);
            std::vsnprintf(out.data(), out.size(), format, args);
            out.resize(static_cast<size_t>(n));
        }
    }
    if (c) uselocale(previous);
    if (maxLength > 0 && out.size() > static_cast<size_t>(maxLength)) out.resize(static_cast<size_t>(maxLength));
    return out;
}

// With a positive limit strnlen reads at most maxLength bytes, so such text need not be
// NUL-terminated; zero or less means no limit.
size_t boundedLength(const char* text, int maxLength)
{
    if (!text) return 0;
    return maxLength > 0 ? strnlen(text, static_cast<size_t>(maxLength)) : std::strlen(text);
}
}  // namespace

WDL_String::WDL_String(int growthStep)
{
    if (growthStep > 0) mText.reserve(static_cast<size_t>(growthStep));
}

// Const readers call this too, hence the mutable mText: "abcdef" with a NUL written at index 3
// shrinks from 6 to 3.
void WDL_String::sync() const
{
    // A NUL written through Get() ends the string there.
    const size_t n = std::strlen(mText.c_str());
    if (n != mText.size()) mText.resize(n);
}

char* WDL_String::Get()
{
    return mText.data();
}

int WDL_String::GetLength() const
{
    sync();
    return static_cast<int>(mText.size());
}

void WDL_String::Set(const char* text, int maxLength)
{
    if (text && text >= mText.data() && text <= mText.data() + mText.size()) {
        // Setting from our own buffer.
        std::string copy(text, boundedLength(text, maxLength));
        mText.swap(copy);
        return;
    }
    mText.assign(text ? text : "", boundedLength(text, maxLength));
}

void WDL_String::Append(const char* text, int maxLength)
{
    sync();
    if (!text) return;
    // The copy lets text point into this string, whose buffer may move when it grows.
    const std::string copy(text, boundedLength(text, maxLength));
    mText.append(copy);
}

void WDL_String::AppendChar(char c)
{
    sync();
    if (c) mText.push_back(c);
}

void WDL_String::Insert(const char* text, int position, int maxLength)
{
    sync();
    if (!text) return;
    const std::string copy(text, boundedLength(text, maxLength));
    const size_t at = position < 0 ? 0 : std::min(static_cast<size_t>(position), mText.size());
    mText.insert(at, copy);
}

void WDL_String::DeleteSub(int position, int length)
{
    sync();
    if (position < 0 || length <= 0 || static_cast<size_t>(position) >= mText.size()) return;
    mText.erase(static_cast<size_t>(position), static_cast<size_t>(length));
}

void WDL_String::SetFormattedV(int maxLength, const char* format, va_list args)
{
    mText = formatC(maxLength, format, args);
}

void WDL_String::AppendFormattedV(int maxLength, const char* format, va_list args)
{
    sync();
    mText.append(formatC(maxLength, format, args));
}

void WDL_String::SetFormatted(int maxLength, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    SetFormattedV(maxLength, format, args);
    va_end(args);
}

void WDL_String::AppendFormatted(int maxLength, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    AppendFormattedV(maxLength, format, args);
    va_end(args);
}

// Growth adds NULs, which the next sync would cut off again, so the caller must fill the new space
// through Get() before calling a member that syncs.
void WDL_String::SetLen(int length, bool resizeDown)
{
    sync();
    if (length < 0) length = 0;
    const size_t n = static_cast<size_t>(length);
    if (n > mText.size())
        mText.resize(n, '\0');
    else if (n < mText.size()) {
        mText.resize(n);
        if (resizeDown) mText.shrink_to_fit();
    }
}

void WDL_String::remove_filepart(bool keepTrailingSlash)
{
    sync();
    const size_t slash = mText.rfind('/');
    if (slash == std::string::npos)
        mText.clear();
    else
        mText.resize(keepTrailingSlash ? slash + 1 : slash);
}

const char* WDL_String::get_filepart() const
{
    sync();
    const size_t slash = mText.rfind('/');
    return mText.c_str() + (slash == std::string::npos ? 0 : slash + 1);
}

// Only the last component is searched, so "a.b/c" has no extension. The pointer is valid only
// until the string changes.
const char* WDL_String::get_fileext() const
{
    const char* file = get_filepart();
    const char* dot = std::strrchr(file, '.');
    return dot ? dot : mText.c_str() + mText.size();
}

bool WDL_String::remove_fileext()
{
    const char* ext = get_fileext();
    if (!*ext) return false;
    // ext points into mText, so the distance is the length to keep: "/x/n.tar.gz" becomes
    // "/x/n.tar".
    mText.resize(static_cast<size_t>(ext - mText.c_str()));
    return true;
}

void WDL_String::remove_trailing_dirchars()
{
    sync();
    while (mText.size() > 1 && mText.back() == '/') mText.pop_back();
}
