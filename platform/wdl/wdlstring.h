#pragma once
// Growable NUL-terminated text. Get() never returns null; an empty string is "".
// Formatting always uses the C locale for numbers, so "%f" writes a '.' whatever
// the host process has set with setlocale().

#include <cstdarg>
#include <cstddef>
#include <string>
#include <string_view>

class WDL_String {
public:
    WDL_String() = default;
    WDL_String(const char* text, int maxLength = 0) { Set(text, maxLength); }
    // The growth step is a reservation hint only.
    explicit WDL_String(int growthStep);
    WDL_String(const WDL_String&) = default;
    WDL_String(WDL_String&&) noexcept = default;
    WDL_String& operator=(const WDL_String&) = default;
    WDL_String& operator=(WDL_String&&) noexcept = default;
    WDL_String& operator=(const char* text)
    {
        Set(text);
        return *this;
    }

    // maxLength > 0 copies at most that many characters; null text means "".
    void Set(const char* text, int maxLength = 0);
    void Set(const WDL_String* other, int maxLength = 0) { Set(other ? other->Get() : nullptr, maxLength); }
    void Set(std::nullptr_t, int = 0) { Clear(); }
    void Append(const char* text, int maxLength = 0);
    void Append(std::nullptr_t, int = 0) {}
    void Append(const WDL_String* other, int maxLength = 0) { Append(other ? other->Get() : nullptr, maxLength); }
    void AppendChar(char c);
    // Inserts at position (clamped to 0..length).
    void Insert(const char* text, int position, int maxLength = 0);
    void DeleteSub(int position, int length);

    // Formatted text cut to at most maxLength characters (maxLength <= 0: no limit).
    void SetFormatted(int maxLength, const char* format, ...) __attribute__((format(printf, 3, 4)));
    void AppendFormatted(int maxLength, const char* format, ...) __attribute__((format(printf, 3, 4)));
    void SetFormattedV(int maxLength, const char* format, va_list args);
    void AppendFormattedV(int maxLength, const char* format, va_list args);

    // Writable buffer of GetLength() + 1 bytes. Writing a NUL into it shortens the string.
    char* Get();
    const char* Get() const { return mText.c_str(); }
    int GetLength() const;
    // Grows (with NULs) or cuts to length characters.
    void SetLen(int length, bool resizeDown = false);
    void Clear() { mText.clear(); }
    bool empty() const { return GetLength() == 0; }

    // Path helpers ('/' separated).
    // Cuts the last component; keepTrailingSlash leaves the separator in place.
    void remove_filepart(bool keepTrailingSlash = false);
    // Points to the text after the last '/' (the whole text when there is none).
    const char* get_filepart() const;
    // Points to the last '.' of the last component, or to the terminating NUL when there is none.
    const char* get_fileext() const;
    // Cuts the extension (from the last '.' of the last component); true when there was one.
    bool remove_fileext();
    // Cuts trailing '/' characters, keeping a lone "/".
    void remove_trailing_dirchars();

    bool operator==(const WDL_String& other) const { return std::string_view(Get()) == std::string_view(other.Get()); }

private:
    void sync() const;
    mutable std::string mText;
};
