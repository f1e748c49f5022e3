#include "AtomicFile.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>

namespace {
std::string folderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string nameOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Room below the file-size limit for a file that has reached offset; the largest value when
// there is no limit.
unsigned long long roomBelowLimit(unsigned long long offset)
{
    struct rlimit limit;
    if (::getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return ~0ULL;
    const auto most = static_cast<unsigned long long>(limit.rlim_cur);
    return offset >= most ? 0 : most - offset;
}

// A file system that cannot sync (EINVAL) has nothing more to give.
bool synced(int fd)
{
    while (::fsync(fd) != 0) {
        if (errno == EINTR) continue;
        return errno == EINVAL;
    }
    return true;
}
}  // namespace

AtomicFile::~AtomicFile()
{
    Abandon();
}

bool AtomicFile::fail(const std::string& why)
{
    Abandon();
    mError = why;
    return false;
}

void AtomicFile::Abandon()
{
    if (mFd >= 0) ::close(mFd);
    mFd = -1;
    if (!mTemp.empty()) ::unlink(mTemp.c_str());
    mTemp.clear();
}

bool AtomicFile::Open(const char* path)
{
    Abandon();
    mError.clear();
    mWritten = 0;
    mKeepMode = false;
    mTarget = path ? path : "";
    if (mTarget.empty()) return fail("no file name");

    struct stat info;
    if (::lstat(mTarget.c_str(), &info) == 0) {
        if (S_ISLNK(info.st_mode)) {
            const std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(mTarget.c_str(), nullptr),
                                                                       &std::free);
            if (!resolved) {
                const int e = errno;
                return fail(e == ENOENT ? "a symbolic link to nothing" : std::strerror(e));
            }
            mTarget = resolved.get();
            if (::stat(mTarget.c_str(), &info) != 0) return fail(std::strerror(errno));
        }
        // Checked before anything is written: a FIFO or device would take the bytes elsewhere.
        if (S_ISDIR(info.st_mode)) return fail("is a directory");
        if (!S_ISREG(info.st_mode)) return fail("not a regular file");
        // A file its owner made read-only stays as it is, although the folder would let a
        // rename replace it.
        if (::faccessat(AT_FDCWD, mTarget.c_str(), W_OK, AT_EACCESS) != 0)
            return fail(errno == EACCES ? "the file is read-only" : std::strerror(errno));
        mMode = info.st_mode & 07777;
        mKeepMode = true;
    } else if (errno != ENOENT) {
        return fail(std::strerror(errno));
    }

    const std::string folder = folderOf(mTarget);
    if (::stat(folder.c_str(), &info) != 0) return fail("no folder " + folder);
    if (!S_ISDIR(info.st_mode)) return fail(folder + " is not a folder");

    // A hidden name beside the target, unique in this process by its id and a counter; O_EXCL
    // settles the rest. Long names are shortened so that the temporary name still fits.
    static std::atomic<unsigned> counter{0};
    const std::string base = (folder == "/" ? "/." : folder + "/.") + nameOf(mTarget).substr(0, 200) + ".";
    for (int attempt = 0; attempt < 100; ++attempt) {
        const unsigned salt = counter++ ^ (static_cast<unsigned>(std::time(nullptr)) * 2654435761u);
        std::string temp = base + std::to_string(::getpid()) + "-" + std::to_string(salt) + ".tmp";
        // 0666 less the umask for a new file, like any file the user creates.
        const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0) {
            mFd = fd;
            mTemp = std::move(temp);
            break;
        }
        if (errno != EEXIST) return fail(std::strerror(errno));
    }
    if (mFd < 0) return fail("no free temporary name");
    if (mKeepMode && ::fchmod(mFd, static_cast<mode_t>(mMode)) != 0) return fail(std::strerror(errno));
    return true;
}

bool AtomicFile::Write(const void* data, size_t size)
{
    if (mFd < 0) return fail(mError.empty() ? "not open" : mError);
    if (size > roomBelowLimit(mWritten)) return fail("larger than the file-size limit");
    const auto* bytes = static_cast<const char*>(data);
    for (size_t done = 0; done < size;) {
        const ssize_t n = ::write(mFd, bytes + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return fail(std::strerror(errno));
        if (n == 0) return fail("nothing could be written");
        done += static_cast<size_t>(n);
        mWritten += static_cast<unsigned long long>(n);
    }
    return true;
}

bool AtomicFile::Commit()
{
    if (mFd < 0) return fail(mError.empty() ? "not open" : mError);
    // A full disk may show only here.
    if (!synced(mFd)) return fail(std::strerror(errno));
    const int fd = mFd;
    mFd = -1;
    if (::close(fd) != 0) return fail(std::strerror(errno));
    if (::rename(mTemp.c_str(), mTarget.c_str()) != 0) return fail(std::strerror(errno));
    mTemp.clear();
    // The rename itself lasts only once the folder is synced.
    const int folder = ::open(folderOf(mTarget).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) return fail(std::strerror(errno));
    const bool folderSynced = synced(folder);
    const int e = errno;
    ::close(folder);
    if (!folderSynced) return fail(std::strerror(e));
    return true;
}

bool WriteFileAtomically(const char* path, const void* data, size_t size, std::string* error)
{
    AtomicFile file;
    const bool ok = file.Open(path) && file.Write(data, size) && file.Commit();
    if (!ok && error) *error = file.Error();
    return ok;
}
