#include "synth.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <optional>
#include <string>

#include "profile.h"

#include "AtomicFile.h"
#include "IPlugPaths.h"
#include "pitch.h"

namespace {

constexpr const char* kMakerFolder = "QuillfernMusic";
constexpr const char* kConfigFile = "/kestrel.ini";
// The longest configuration folder path (and legacy folder path) taken. A longer one is
// refused rather than cut: a cut path names some other folder.
constexpr size_t kMaxFolderPath = 1024;

std::optional<std::string> fittingFolder(std::string folder)
{
    if (folder.size() > kMaxFolderPath) return std::nullopt;
    return folder;
}

bool pathExists(const char* path)
{
    struct stat info;
    return stat(path, &info) == 0;
}

// The configuration file of an earlier version, when it is a regular file the profile
// functions would read; anything else (a FIFO, a device, a link to one, a huge file) is left
// alone. Opened non-blocking, so that nothing there can hold the host at start-up.
std::optional<std::string> legacyConfig(const char* path)
{
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return std::nullopt;
    std::string content;
    struct stat info;
    bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size <= kProfileMaxFileSize;
    char buffer[16384];
    while (ok) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        content.append(buffer, static_cast<size_t>(n));
        ok = content.size() <= static_cast<size_t>(kProfileMaxFileSize);
    }
    ::close(fd);
    return ok ? std::optional<std::string>(std::move(content)) : std::nullopt;
}

}  // namespace

double Synth::convert2Hz(int pitchIndex)
{
    return ::convert2Hz(pitchIndex);
}

Synth::Synth(const InstanceInfo& info, const Config& config) : IPlugVST3(info, config)
{
    for (int& entry : midiCCMap) entry = -1;

    PluginPath(pluginPath, GetBundleID());
    HomePath(homePath);
    programPath = homePath;

    // Without a Music folder (no home at all), or with one whose path is too long, the instance
    // runs on its defaults.
    WDL_String music;
    const auto folder =
        SharedMusicPath(music) ? fittingFolder(std::string(music.Get()) + "/" + kMakerFolder) : std::nullopt;
    if (folder) {
        iniPath.Set(folder->c_str());
        if (!pathExists(iniPath.Get()) && mkdir(iniPath.Get(), 0774) == 0)
            chmod(iniPath.Get(), 0774);  // the process's umask stays as it is
        iniPath.Append(kConfigFile);
        if (pathExists(iniPath.Get()))
            loadConfig();
        else
            createConfigFile();
    }
}

void Synth::createConfigFile()
{
    // Only a new regular file in the configuration folder: O_EXCL refuses whatever is there
    // already, a dangling symbolic link included, so nothing is created where a link points.
    const int fd = ::open(iniPath.Get(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) return;
    ::fchmod(fd, 0666);  // shared by every user's instances, whatever the umask
    ::close(fd);

    try {
        const auto legacyFolder =
            fittingFolder(std::string(homePath.Get()) + "/Library/Application Support/" + kMakerFolder);
        // Written whole or not at all (the fresh file then stays empty), keeping its mode.
        if (legacyFolder)
            if (const auto legacy = legacyConfig((*legacyFolder + kConfigFile).c_str()))
                WriteFileAtomically(iniPath.Get(), legacy->data(), legacy->size());
    } catch (...) {
        // Out of memory: the fresh file stays empty.
    }
    loadConfig();
}

Synth::~Synth() = default;

void Synth::ProcessBlock(double**, double**, int) {}

void Synth::enterEngine() const
{
    if (!holdsEngineLock())
        while (renderWaiting.load(std::memory_order_acquire)) std::this_thread::yield();
    engineMutex.lock();
    ownEngine();
}

bool Synth::tryEnterEngine() const
{
    if (!holdsEngineLock() && renderWaiting.load(std::memory_order_acquire)) return false;
    if (!engineMutex.try_lock()) return false;
    ownEngine();
    return true;
}

void Synth::leaveEngine() const
{
    if (--engineDepth == 0) engineOwner.store(std::thread::id(), std::memory_order_relaxed);
    engineMutex.unlock();
}

void Synth::ownEngine() const
{
    if (engineDepth++ == 0) engineOwner.store(std::this_thread::get_id(), std::memory_order_relaxed);
}

void Synth::enterEngineToRender()
{
    if (engineMutex.try_lock()) return;
    // Held for one bounded step of another thread: worth waiting for, never a silent block.
    const auto start = std::chrono::steady_clock::now();
    renderWaiting.store(true, std::memory_order_seq_cst);
    engineMutex.lock();
    renderWaiting.store(false, std::memory_order_release);
    const int64_t waited =
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count();
    engineWaitCount.fetch_add(1, std::memory_order_relaxed);
    // The render call is the only writer.
    if (waited > longestEngineWaitNs.load(std::memory_order_relaxed))
        longestEngineWaitNs.store(waited, std::memory_order_relaxed);
}

void Synth::OnReset()
{
    midiQueue.Resize(GetBlockSize());
    pressedKeys.clear();
    midiLearnActive = false;
    tickInterval = static_cast<int>(GetSampleRate()) / 1000;
    samplesToTick = 0;
}

void Synth::OnActivate(bool active)
{
    if (active) OnParamReset(kHost);
}
