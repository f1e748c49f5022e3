#include "IPlugPaths.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include <dlfcn.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// Only its address is used: it lies in the same module as this code, so dladdr reports the
// plug-in's file and not the host's.
void anchor() {}

std::string withoutTrailingSlashes(std::string path)
{
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

// An absolute folder path other than the root, without trailing slashes; "" when unusable.
std::string usableFolder(const char* text)
{
    // A relative path would depend on the host's working directory, so it counts as unset.
    if (!text || text[0] != '/') return {};
    const std::string path = withoutTrailingSlashes(text);
    // "/music//" gives "/music", while "///" shrinks to the root and gives "".
    return path == "/" ? std::string() : path;
}

bool isDirectory(const std::string& path)
{
    struct stat info;
    // stat follows symbolic links, so a link to a folder counts as a folder.
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// mkdir -p; true when the folder exists afterwards.
bool makeFolders(const std::string& path)
{
    if (isDirectory(path)) return true;
    // mkdir creates one level at a time: for "/a/b/c" this makes "/a", "/a/b" and then the whole
    // path.
    for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        const std::string part = slash == std::string::npos ? path : path.substr(0, slash);
        if (!part.empty() && ::mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) return false;
        if (slash == std::string::npos) break;
    }
    // EEXIST is also reported when a plain file has the name, so this check decides.
    return isDirectory(path);
}

std::string homeFolder()
{
    WDL_String home;
    return HomePath(home) ? std::string(home.Get()) : std::string();
}

// The XDG_MUSIC_DIR entry of user-dirs.dirs, with $HOME expanded; "" when absent or unusable.
std::string musicFromUserDirs(const std::string& home)
{
    std::string configHome = usableFolder(std::getenv("XDG_CONFIG_HOME"));
    if (configHome.empty()) {
        if (home.empty()) return {};
        configHome = home + "/.config";
    }
    FILE* file = std::fopen((configHome + "/user-dirs.dirs").c_str(), "r");
    if (!file) return {};
    std::string found;
    char line[4096];
    for (;;) {
        // Whether the line filled the buffer is told by the buffer's last byte, not by the text,
        // which a NUL byte in the line ends early.
        line[sizeof line - 1] = '\x7f';
        if (!std::fgets(line, sizeof line, file)) break;
        const bool filled = line[sizeof line - 1] == '\0' && line[sizeof line - 2] != '\n';
        // A line longer than the buffer is skipped whole: its path would be cut.
        if (filled && !std::feof(file)) {
            for (int c = std::fgetc(file); c != EOF && c != '\n';) c = std::fgetc(file);
            continue;
        }
        std::string_view text(line);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
        while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
        constexpr std::string_view name = "XDG_MUSIC_DIR";
        if (text.substr(0, name.size()) != name) continue;
        text.remove_prefix(name.size());
        while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
        if (text.empty() || text.front() != '=') continue;
        text.remove_prefix(1);
        std::string value;
        if (!text.empty() && text.front() == '"') {
            for (size_t i = 1; i < text.size() && text[i] != '"'; ++i) {
                if (text[i] == '\\' && i + 1 < text.size()) ++i;
                value += text[i];
            }
        } else
            value = std::string(text);
        if (value.rfind("$HOME", 0) == 0) {
            if (home.empty()) continue;
            const std::string rest = value.substr(5);
            if (!rest.empty() && rest.front() != '/') continue;
            // "$HOME" alone means the entry is disabled.
            if (withoutTrailingSlashes(rest.empty() ? "/" : rest) == "/") continue;
            value = home + rest;
        }
        found = usableFolder(value.c_str());
    }
    std::fclose(file);
    return found;
}
}  // namespace

bool ModulePath(WDL_String& path, const void* addressInModule)
{
    path.Set("");
    Dl_info info;
    if (!addressInModule || !::dladdr(addressInModule, &info)) return false;
    char resolved[PATH_MAX];
    if (info.dli_fname && info.dli_fname[0]) {
        if (!::realpath(info.dli_fname, resolved)) return false;
    } else {
        // An empty name stands for the main program.
        const ssize_t n = ::readlink("/proc/self/exe", resolved, sizeof resolved - 1);
        if (n <= 0) return false;
        // readlink writes no terminator; the size passed to it left one byte free for this.
        resolved[n] = '\0';
    }
    path.Set(resolved);
    return true;
}

namespace {
// The components of an absolute path, empty ones left out.
std::vector<std::string> components(const std::string& text)
{
    std::vector<std::string> parts;
    for (size_t start = 1; start <= text.size();) {
        size_t end = text.find('/', start);
        if (end == std::string::npos) end = text.size();
        if (end > start) parts.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

// The folders of an absolute module file path above its last `drop` components, as "/a/b/";
// false unless at least `keep` folders are left.
bool folderAbove(WDL_String& path, const char* moduleFile, size_t drop, size_t keep)
{
    path.Set("");
    if (!moduleFile || moduleFile[0] != '/') return false;
    const std::vector<std::string> parts = components(moduleFile);
    if (parts.size() < drop + keep) return false;
    std::string result = "/";
    for (size_t i = 0; i + drop < parts.size(); ++i) result += parts[i] + "/";
    path.Set(result.c_str());
    return true;
}
}  // namespace

bool BundleParentFromModuleFile(WDL_String& path, const char* moduleFile)
{
    // file, its folder (x86_64-linux), Contents, the bundle: four components go. A module
    // outside a bundle (a tool or a test program) is in no bundle's folder.
    path.Set("");
    if (!moduleFile || moduleFile[0] != '/') return false;
    const std::vector<std::string> parts = components(moduleFile);
    const size_t n = parts.size();
    constexpr std::string_view suffix = ".vst3";
    if (n < 4 || parts[n - 3] != "Contents" || parts[n - 4].size() <= suffix.size() || !parts[n - 4].ends_with(suffix))
        return false;
    return folderAbove(path, moduleFile, 4, 0);
}

bool BundleResourcesFromModuleFile(WDL_String& path, const char* moduleFile)
{
    // file and its folder (x86_64-linux) go; Contents stays.
    if (!folderAbove(path, moduleFile, 2, 1)) return false;
    path.Append("Resources/");
    return true;
}

bool PluginPath(WDL_String& path, const void* addressInModule)
{
    path.Set("");
    // Kept apart from path, which the next step clears before it reads the module file's name.
    WDL_String module;
    if (!ModulePath(module, addressInModule)) return false;
    return BundleParentFromModuleFile(path, module.Get());
}

namespace {
std::string& pluginPathForLinkedCode()
{
    static std::string path;
    return path;
}

bool ownPluginPath(WDL_String& path)
{
    const std::string& given = pluginPathForLinkedCode();
    if (given.empty()) return PluginPath(path, reinterpret_cast<const void*>(&anchor));
    path.Set(given.c_str());
    return true;
}
}  // namespace

void SetPluginPathForLinkedCode(const char* bundleParent)
{
    std::string path = bundleParent ? bundleParent : "";
    if (!path.empty() && path.back() != '/') path += '/';
    pluginPathForLinkedCode() = path;
}

bool PluginPath(WDL_String& path, const char*)
{
    return ownPluginPath(path);
}

bool PluginPath(WDL_String& path, std::nullptr_t)
{
    return ownPluginPath(path);
}

bool HomePath(WDL_String& path)
{
    path.Set("");
    std::string home = usableFolder(std::getenv("HOME"));
    if (home.empty()) {
        long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
        // sysconf returns -1 when there is no fixed limit.
        if (size < 1024) size = 16384;
        // The entry's strings point into this buffer, so it must live until the folder has been
        // copied out.
        std::vector<char> buffer(static_cast<size_t>(size));
        struct passwd entry;
        struct passwd* result = nullptr;
        // A user without an entry gives return value 0 and a null result, so both are tested.
        if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &result) == 0 && result)
            home = usableFolder(result->pw_dir);
    }
    if (home.empty()) return false;
    path.Set(home.c_str());
    return true;
}

bool SharedMusicPath(WDL_String& path)
{
    path.Set("");
    std::string music = usableFolder(std::getenv("XDG_MUSIC_DIR"));
    if (!music.empty()) {
        // A folder that was named but cannot be made is a failure; the next source is not tried.
        if (!makeFolders(music)) return false;
    } else {
        // May be empty: the user-dirs file can still give an absolute folder when XDG_CONFIG_HOME
        // is set.
        const std::string home = homeFolder();
        music = musicFromUserDirs(home);
        if (!music.empty()) {
            if (!makeFolders(music)) return false;
        } else {
            // Below an existing home only: a missing home is not created.
            if (home.empty() || !isDirectory(home)) return false;
            music = home + "/Music";
            if (::mkdir(music.c_str(), 0777) != 0 && errno != EEXIST) return false;
            if (!isDirectory(music)) return false;
        }
    }
    path.Set(music.c_str());
    return true;
}
