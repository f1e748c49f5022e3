/*
 * Streams stereo blocks through libsndfile into a temporary file and renames it over the
 * destination only in commit. The calls go open, then write once per block, then commit; a failure
 * in open or commit passes through discard, which closes the sound file and abandons the
 * temporary. A failed write is latched in mFailed, so later writes return false and commit reports
 * the error.
 */
#include "wavoutput.h"

#include <sys/stat.h>

#include <cmath>
#include <cstring>

namespace kestrelrender {
namespace {
// Compares device and inode, so links and differently spelled paths to one file match. A path that
// stat cannot find, such as a destination not created yet, matches nothing.
bool sameFile(const std::string& a, const std::string& b)
{
    struct stat sa, sb;
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}
}  // namespace

WavOutput::~WavOutput()
{
    discard();
}

void WavOutput::discard()
{
    if (mSound) sf_close(mSound);
    mSound = nullptr;
    mFile.Abandon();
}

bool WavOutput::open(const std::string& path, double rate, const std::vector<std::string>& keep, std::string* error)
{
    discard();
    mPath = path;
    mFailed = false;
    const auto refuse = [&](const std::string& why) {
        if (error) *error = "cannot write " + path + ": " + why;
        discard();
        return false;
    };
    for (const std::string& input : keep)
        if (!input.empty() && sameFile(path, input)) return refuse("it is the input file " + input);
    if (!mFile.Open(path.c_str())) return refuse(mFile.Error());

    SF_INFO info;
    std::memset(&info, 0, sizeof info);
    info.samplerate = static_cast<int>(std::lround(rate));
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    // SF_FALSE keeps sf_close from closing the descriptor, which stays with mFile.
    mSound = sf_open_fd(mFile.Descriptor(), SFM_WRITE, &info, SF_FALSE);
    if (!mSound) return refuse(sf_strerror(nullptr));
    // The peak chunk carries a time stamp: without it, equal renders give equal files.
    sf_command(mSound, SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
    return true;
}

bool WavOutput::write(const float* left, const float* right, size_t frames)
{
    if (!mSound || mFailed) return false;
    mInterleaved.resize(frames * 2);
    for (size_t i = 0; i < frames; ++i) {
        mInterleaved[2 * i] = left[i];
        mInterleaved[2 * i + 1] = right[i];
    }
    const auto n = static_cast<sf_count_t>(frames);
    mFailed = sf_writef_float(mSound, mInterleaved.data(), n) != n;
    return !mFailed;
}

bool WavOutput::commit(std::string* error)
{
    const auto failed = [&](const std::string& why) {
        if (error) *error = "cannot write " + mPath + ": " + why;
        discard();
        return false;
    };
    if (!mSound) return failed("not open");
    if (mFailed) return failed(sf_strerror(mSound));
    // Closing comes before the rename because sf_close finishes the header and can itself fail.
    // mSound is cleared before the result is tested, or discard would close it twice.
    const int closed = sf_close(mSound);
    mSound = nullptr;
    if (closed != 0) return failed(sf_error_number(closed));
    if (!mFile.Commit()) return failed(mFile.Error());
    return true;
}
}  // namespace kestrelrender
