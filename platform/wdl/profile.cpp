#include "profile.h"

#include "AtomicFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
constexpr off_t kMaxFileSize = kProfileMaxFileSize;

std::mutex& profileLock()
{
    static std::mutex lock;
    return lock;
}

// ---- text helpers -------------------------------------------------------------------

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

std::string_view trim(std::string_view s)
{
    while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
    return s;
}

char lowerAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equalsNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (lowerAscii(a[i]) != lowerAscii(b[i])) return false;
    return true;
}

bool hasLineBreak(std::string_view s)
{
    return s.find_first_of("\r\n") != std::string_view::npos;
}

bool isQuote(char c)
{
    return c == '"' || c == '\'';
}

// The stored text (already trimmed) as the reader sees it: one pair of enclosing quotes off.
std::string_view decode(std::string_view raw)
{
    if (raw.size() >= 2 && isQuote(raw.front()) && raw.front() == raw.back()) return raw.substr(1, raw.size() - 2);
    return raw;
}

// The text to store so that decode(trim(text)) gives the value back.
std::string encode(std::string_view value)
{
    const bool needsQuotes =
        !value.empty() && (isBlank(value.front()) || isBlank(value.back()) ||
                           (value.size() >= 2 && isQuote(value.front()) && value.front() == value.back()));
    if (!needsQuotes) return std::string(value);
    std::string out;
    out.reserve(value.size() + 2);
    out += '"';
    out += value;
    out += '"';
    return out;
}

bool validSection(std::string_view section)
{
    return !hasLineBreak(section) && section.find(']') == std::string_view::npos;
}

bool validKey(std::string_view key)
{
    key = trim(key);
    return !key.empty() && !hasLineBreak(key) && key.find('=') == std::string_view::npos && key.front() != '[' &&
           key.front() != ';' && key.front() != '#';
}

// ---- the file as lines ----------------------------------------------------------------

struct Ini {
    std::vector<std::string> lines;

    static Ini parse(const std::string& text)
    {
        Ini ini;
        size_t start = 0;
        while (start < text.size()) {
            size_t end = text.find('\n', start);
            if (end == std::string::npos) end = text.size();
            std::string line = text.substr(start, end - start);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            ini.lines.push_back(std::move(line));
            start = end + 1;
        }
        return ini;
    }

    std::string text() const
    {
        std::string out;
        for (const std::string& line : lines) {
            out += line;
            out += '\n';
        }
        return out;
    }

    static bool header(std::string_view line, std::string_view& name)
    {
        line = trim(line);
        if (line.empty() || line.front() != '[') return false;
        const size_t close = line.find(']');
        if (close == std::string_view::npos) return false;
        name = trim(line.substr(1, close - 1));
        return true;
    }

    static bool keyLine(std::string_view line, std::string_view& key, std::string_view& raw)
    {
        std::string_view name;
        if (header(line, name)) return false;
        const std::string_view t = trim(line);
        if (t.empty() || t.front() == ';' || t.front() == '#') return false;
        const size_t eq = line.find('=');
        if (eq == std::string_view::npos) return false;
        key = trim(line.substr(0, eq));
        raw = trim(line.substr(eq + 1));
        return !key.empty();
    }

    // Index of the first header of this section, or -1.
    long findSection(std::string_view section) const
    {
        for (size_t i = 0; i < lines.size(); ++i) {
            std::string_view name;
            if (header(lines[i], name) && equalsNoCase(name, section)) return static_cast<long>(i);
        }
        return -1;
    }

    // One past the section's last line (the next header or the end).
    size_t sectionEnd(long headerIndex) const
    {
        size_t i = static_cast<size_t>(headerIndex) + 1;
        std::string_view name;
        while (i < lines.size() && !header(lines[i], name)) ++i;
        return i;
    }

    // One past the section's last non-blank line.
    size_t contentEnd(long headerIndex) const
    {
        size_t end = sectionEnd(headerIndex);
        while (end > static_cast<size_t>(headerIndex) + 1 && trim(lines[end - 1]).empty()) --end;
        return end;
    }

    long findKey(long headerIndex, std::string_view key) const
    {
        const size_t end = sectionEnd(headerIndex);
        for (size_t i = static_cast<size_t>(headerIndex) + 1; i < end; ++i) {
            std::string_view k, raw;
            if (keyLine(lines[i], k, raw) && equalsNoCase(k, key)) return static_cast<long>(i);
        }
        return -1;
    }

    // Appends a new section header at the end, after a blank line when the file has text.
    long appendSection(std::string_view section)
    {
        if (!lines.empty() && !trim(lines.back()).empty()) lines.emplace_back();
        std::string header;
        header.reserve(section.size() + 2);
        header.append(1, '[').append(section).append(1, ']');
        lines.push_back(std::move(header));
        return static_cast<long>(lines.size() - 1);
    }

    void eraseSection(long headerIndex)
    {
        size_t begin = static_cast<size_t>(headerIndex);
        const size_t end = sectionEnd(headerIndex);
        lines.erase(lines.begin() + static_cast<long>(begin), lines.begin() + static_cast<long>(end));
        // Drop the blank line that separated it from the section before.
        while (begin > 0 && begin == lines.size() && trim(lines[begin - 1]).empty()) {
            lines.pop_back();
            --begin;
        }
    }
};

// Where each key of each section is: the first header of a section and, inside that block,
// the first line of each key (what the linear searches of Ini find), for lookups in constant time.
class IniIndex {
public:
    explicit IniIndex(const Ini& ini)
    {
        std::string current;
        bool first = false;
        for (size_t i = 0; i < ini.lines.size(); ++i) {
            std::string_view name, key, raw;
            if (Ini::header(ini.lines[i], name)) {
                current = lower(name);
                first = mSections.emplace(current, static_cast<long>(i)).second;
            } else if (first && Ini::keyLine(ini.lines[i], key, raw)) {
                mKeys.emplace(current + '\0' + lower(key), static_cast<long>(i));
            }
        }
    }

    // The line of the key, or -1.
    long find(std::string_view section, std::string_view key) const
    {
        const auto it = mKeys.find(lower(section) + '\0' + lower(key));
        return it == mKeys.end() ? -1 : it->second;
    }

private:
    static std::string lower(std::string_view s)
    {
        std::string out(s);
        for (char& c : out) c = lowerAscii(c);
        return out;
    }

    std::unordered_map<std::string, long> mSections;
    std::unordered_map<std::string, long> mKeys;
};

// ---- file access ----------------------------------------------------------------------

enum class Load { Ok, Missing, Bad };

Load readFile(const char* path, std::string& content, struct stat& info)
{
    content.clear();
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return (errno == ENOENT || errno == ENOTDIR) ? Load::Missing : Load::Bad;
    Load result = Load::Ok;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > kMaxFileSize)
        result = Load::Bad;
    else {
        content.reserve(static_cast<size_t>(info.st_size));
        char buffer[16384];
        for (;;) {
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                result = Load::Bad;
                break;
            }
            if (n == 0) break;
            content.append(buffer, static_cast<size_t>(n));
            if (content.size() > static_cast<size_t>(kMaxFileSize)) {
                result = Load::Bad;
                break;
            }
        }
    }
    ::close(fd);
    return result;
}

bool sameTime(const struct timespec& a, const struct timespec& b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// The file as last read, parsed and indexed, so that the keys of one load cost one read
// and one parse. Every call still checks the file: another inode, size or change time means
// it is read again. A file whose change time was still close to the time of reading may be
// changed again within the same tick of the file system's clock without its times moving, so
// such a copy is trusted only after its bytes are compared with the file's once more.
class Snapshot {
public:
    // The parsed file at path, or null when it is missing or no file to read.
    const Snapshot* refresh(const char* path)
    {
        struct stat now;
        if (matches(path) && mSettled && ::stat(path, &now) == 0 && sameFile(now)) return this;

        struct timespec readStart;
        ::clock_gettime(CLOCK_REALTIME, &readStart);
        std::string content;
        struct stat info;
        if (readFile(path, content, info) != Load::Ok) {
            clear();
            return nullptr;
        }
        if (!matches(path) || content != mContent) {
            clear();  // a failure below leaves no copy that is half the new file
            Ini ini = Ini::parse(content);
            auto index = std::make_unique<IniIndex>(ini);
            mIni = std::move(ini);
            mIndex = std::move(index);
            mContent = std::move(content);
            mPath = path;
        }
        mInfo = info;
        mSettled = settledBefore(info, readStart);
        return this;
    }

    void clear()
    {
        mPath.clear();
        mContent.clear();
        mIni.lines.clear();
        mIndex.reset();
    }

    const Ini& ini() const { return mIni; }
    long find(std::string_view section, std::string_view key) const { return mIndex->find(section, key); }

private:
    bool matches(const char* path) const { return mIndex && mPath == path; }

    bool sameFile(const struct stat& now) const
    {
        return now.st_dev == mInfo.st_dev && now.st_ino == mInfo.st_ino && now.st_size == mInfo.st_size &&
               sameTime(now.st_mtim, mInfo.st_mtim) && sameTime(now.st_ctim, mInfo.st_ctim);
    }

    // Whether the file's last change lay well before the read began (several clock ticks).
    static bool settledBefore(const struct stat& info, const struct timespec& readStart)
    {
        constexpr int64_t kMarginNs = 100'000'000;
        const auto ns = [](const struct timespec& t) {
            return static_cast<int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
        };
        return std::max(ns(info.st_mtim), ns(info.st_ctim)) < ns(readStart) - kMarginNs;
    }

    std::string mPath;
    std::string mContent;
    struct stat mInfo {};
    bool mSettled = false;
    Ini mIni;
    std::unique_ptr<IniIndex> mIndex;
};

// Guarded by profileLock().
Snapshot& snapshot()
{
    static Snapshot cached;
    return cached;
}

// Loads the file (a missing one is empty), lets edit change the lines, and writes the
// result when the text changed. edit returns false to refuse.
template <class Edit>
bool modify(const char* path, Edit edit)
{
    std::string content;
    struct stat info;
    const Load load = readFile(path, content, info);
    if (load == Load::Bad) return false;
    Ini ini = Ini::parse(content);
    bool changed = false;
    if (!edit(ini, changed)) return false;
    if (!changed) return true;
    const std::string text = ini.text();
    if (load == Load::Ok && text == content) return true;
    // A file the reader would refuse is never written: it would lose every setting.
    if (text.size() > static_cast<size_t>(kMaxFileSize)) return false;
    snapshot().clear();
    return WriteFileAtomically(path, text.data(), text.size());
}
}  // namespace

int GetPrivateProfileString(const char* section, const char* key, const char* defaultValue, char* out, int outSize,
                            const char* path)
{
    if (!out || outSize <= 0) return 0;
    out[0] = '\0';
    try {
        std::string value = defaultValue ? defaultValue : "";
        if (section && key && path) {
            std::lock_guard<std::mutex> guard(profileLock());
            if (const Snapshot* file = snapshot().refresh(path)) {
                const long k = file->find(trim(section), trim(key));
                if (k >= 0) {
                    std::string_view name, raw;
                    Ini::keyLine(file->ini().lines[static_cast<size_t>(k)], name, raw);
                    value = std::string(decode(raw));
                }
            }
        }
        const size_t n = std::min(value.size(), static_cast<size_t>(outSize - 1));
        std::memcpy(out, value.data(), n);
        out[n] = '\0';
        return static_cast<int>(n);
    } catch (...) {
        out[0] = '\0';
        return 0;
    }
}

bool WritePrivateProfileString(const char* section, const char* key, const char* value, const char* path)
{
    if (!section || !path) return false;
    const std::string_view sectionName = trim(section);
    if (!validSection(sectionName)) return false;
    if (key && !validKey(key)) return false;
    if (value && hasLineBreak(value)) return false;
    try {
        std::lock_guard<std::mutex> guard(profileLock());
        return modify(path, [&](Ini& ini, bool& changed) {
            const long s = ini.findSection(sectionName);
            if (!key) {
                if (s >= 0) {
                    ini.eraseSection(s);
                    changed = true;
                }
                return true;
            }
            const std::string_view keyName = trim(key);
            const long k = s < 0 ? -1 : ini.findKey(s, keyName);
            if (!value) {
                if (k >= 0) {
                    ini.lines.erase(ini.lines.begin() + k);
                    changed = true;
                }
                return true;
            }
            if (k >= 0) {
                std::string_view storedKey, raw;
                Ini::keyLine(ini.lines[static_cast<size_t>(k)], storedKey, raw);
                if (decode(raw) == value) return true;
                ini.lines[static_cast<size_t>(k)] = std::string(storedKey) + "=" + encode(value);
            } else {
                const long header = s >= 0 ? s : ini.appendSection(sectionName);
                const size_t at = ini.contentEnd(header);
                ini.lines.insert(ini.lines.begin() + static_cast<long>(at), std::string(keyName) + "=" + encode(value));
            }
            changed = true;
            return true;
        });
    } catch (...) {
        return false;
    }
}

bool WritePrivateProfileSection(const char* section, const char* entries, const char* path)
{
    if (!section || !path) return false;
    const std::string_view sectionName = trim(section);
    if (!validSection(sectionName)) return false;
    try {
        std::vector<std::string> newLines;
        if (entries) {
            for (const char* entry = entries; *entry; entry += std::strlen(entry) + 1) {
                const std::string_view text(entry);
                const size_t eq = text.find('=');
                if (eq == std::string_view::npos || !validKey(text.substr(0, eq)) || hasLineBreak(text)) return false;
                newLines.emplace_back(text);
            }
        }

        std::lock_guard<std::mutex> guard(profileLock());
        return modify(path, [&](Ini& ini, bool& changed) {
            long s = ini.findSection(sectionName);
            if (!entries) {
                if (s >= 0) {
                    ini.eraseSection(s);
                    changed = true;
                }
                return true;
            }
            if (s < 0) s = ini.appendSection(sectionName);
            const size_t begin = static_cast<size_t>(s) + 1;
            const size_t end = ini.contentEnd(s);
            ini.lines.erase(ini.lines.begin() + static_cast<long>(begin), ini.lines.begin() + static_cast<long>(end));
            ini.lines.insert(ini.lines.begin() + static_cast<long>(begin), newLines.begin(), newLines.end());
            changed = true;
            return true;
        });
    } catch (...) {
        return false;
    }
}
