/*
 * Writes stereo float audio to a temporary file in the destination's folder and moves it into
 * place only when it is complete. The order is open, any number of writes, then commit. The
 * descriptor, the sound file handle and the temporary name are the state all of them share, and
 * discard releases whichever of these is still held, after a refusal, on a new open or in the
 * destructor.
 */
#include "wavoutput.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace kestrelrender {
namespace {
// Comparing device and inode also catches links and different spellings of one path. An output
// that does not exist yet matches nothing.
bool sameFile(const std::string& a, const std::string& b)
{
    struct stat sa, sb;
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

// "a.wav" gives ".", "/a.wav" gives "/" and "/x/a.wav" gives "/x".
std::string folderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The mode an ordinarily created file would get: a mask of 022 gives 0644. umask can only be read
// by setting it, hence the second call.
mode_t creationMode()
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}
}  // namespace

WavOutput::~WavOutput()
{
    discard();
}

// Can be called in any state, since each member is reset once released. After a successful commit
// mTemp is empty, so the finished file stays.
void WavOutput::discard()
{
    if (mFile) sf_close(mFile);
    mFile = nullptr;
    if (mFd >= 0) ::close(mFd);
    mFd = -1;
    if (!mTemp.empty()) ::unlink(mTemp.c_str());
    mTemp.clear();
}

bool WavOutput::open(const std::string& path, double rate, const std::vector<std::string>& keep, std::string* error)
{
    discard();
    mPath = mTarget = path;
    mFailed = false;
    const auto refuse = [&](const std::string& why) {
        // The text is complete before discard runs, whose system calls could change errno.
        if (error) *error = "cannot write " + path + ": " + why;
        discard();
        return false;
    };
    for (const std::string& input : keep)
        if (!input.empty() && sameFile(path, input)) return refuse("it is the input file " + input);

    mode_t mode = creationMode();
    struct stat st;
    // lstat does not follow a link, so the link itself is seen here.
    if (::lstat(path.c_str(), &st) == 0) {
        if (S_ISLNK(st.st_mode)) {
            // A link is kept and the file it points to replaced.
            char resolved[PATH_MAX];
            if (!::realpath(path.c_str(), resolved)) return refuse("a symbolic link to nothing");
            mTarget = resolved;
            if (::stat(mTarget.c_str(), &st) != 0) return refuse(std::strerror(errno));
        }
        if (S_ISDIR(st.st_mode)) return refuse("is a directory");
        if (!S_ISREG(st.st_mode)) return refuse("not a regular file");
        // Renaming needs write permission on the folder only, so without this test a read-only
        // file would be replaced.
        if (::access(mTarget.c_str(), W_OK) != 0) return refuse("the file is read-only");
        mode = st.st_mode & 07777;
    } else if (errno != ENOENT) {
        return refuse(std::strerror(errno));
    }
    const std::string folder = folderOf(mTarget);
    if (::stat(folder.c_str(), &st) != 0) return refuse("no folder " + folder);
    if (!S_ISDIR(st.st_mode)) return refuse(folder + " is not a folder");

    const size_t slash = mTarget.rfind('/');
    // "/x/a.wav" becomes "/x/.a.wav.XXXXXX", and mkostemp fills in the X's. Being in the same
    // folder keeps the rename within one file system.
    std::string pattern = folder + "/." + mTarget.substr(slash == std::string::npos ? 0 : slash + 1) + ".XXXXXX";
    mFd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (mFd < 0) return refuse(std::strerror(errno));
    mTemp = pattern;
    // mkostemp creates the file for its owner alone; this gives it the replaced file's mode or the
    // usual one.
    if (::fchmod(mFd, mode) != 0) return refuse(std::strerror(errno));

    SF_INFO info;
    std::memset(&info, 0, sizeof info);
    info.samplerate = static_cast<int>(std::lround(rate));
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    // SF_FALSE leaves the descriptor open after sf_close, because commit still has to sync it.
    mFile = sf_open_fd(mFd, SFM_WRITE, &info, SF_FALSE);
    if (!mFile) return refuse(sf_strerror(nullptr));
    // The peak chunk carries a time stamp: without it, equal renders give equal files.
    sf_command(mFile, SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
    return true;
}

bool WavOutput::write(const float* left, const float* right, size_t frames)
{
    if (!mFile || mFailed) return false;
    mInterleaved.resize(frames * 2);
    for (size_t i = 0; i < frames; ++i) {
        mInterleaved[2 * i] = left[i];
        mInterleaved[2 * i + 1] = right[i];
    }
    const auto n = static_cast<sf_count_t>(frames);
    // A failure sticks: later writes return at once and commit refuses.
    mFailed = sf_writef_float(mFile, mInterleaved.data(), n) != n;
    return !mFailed;
}

bool WavOutput::commit(std::string* error)
{
    const auto failed = [&](const std::string& why) {
        if (error) *error = "cannot write " + mPath + ": " + why;
        discard();
        return false;
    };
    if (!mFile) return failed("not open");
    if (mFailed) return failed(sf_strerror(mFile));
    const int closed = sf_close(mFile);
    // Cleared before the result is checked, so that discard does not close the handle twice; mFd
    // is treated likewise below.
    mFile = nullptr;
    if (closed != 0) return failed(sf_error_number(closed));
    // The data must reach the disk before the rename makes it visible under the final name.
    if (::fsync(mFd) != 0) return failed(std::strerror(errno));
    const int fd = mFd;
    mFd = -1;
    if (::close(fd) != 0) return failed(std::strerror(errno));
    if (::rename(mTemp.c_str(), mTarget.c_str()) != 0) return failed(std::strerror(errno));
    mTemp.clear();
    return true;
}
}  // namespace kestrelrender
