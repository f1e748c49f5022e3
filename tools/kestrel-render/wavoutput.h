#pragma once
// A two-channel 32-bit float WAV written through the platform's AtomicFile: under a temporary
// name beside its destination, renamed into place once complete, so a failed or interrupted
// render leaves no part of a file; the destination is checked before any rendering starts.
// libsndfile writes to the temporary file's descriptor itself, so a process that may meet a
// file-size limit ignores SIGXFSZ: the write then fails with EFBIG, reported by commit().

#include <sndfile.h>

#include <cstddef>
#include <string>
#include <vector>

#include "AtomicFile.h"

namespace kestrelrender {
class WavOutput {
public:
    WavOutput() = default;
    WavOutput(const WavOutput&) = delete;
    WavOutput& operator=(const WavOutput&) = delete;
    ~WavOutput();

    // Checks the destination (a folder that exists and takes files, not a directory or a
    // device, none of the files in keep) and creates the temporary file.
    bool open(const std::string& path, double rate, const std::vector<std::string>& keep = {},
              std::string* error = nullptr);
    bool write(const float* left, const float* right, size_t frames);
    // Completes the file and renames it over the destination.
    bool commit(std::string* error = nullptr);
    // The temporary file while open ("" otherwise).
    const std::string& temporaryPath() const { return mFile.TemporaryPath(); }

private:
    void discard();

    std::string mPath;
    AtomicFile mFile;
    SNDFILE* mSound = nullptr;
    bool mFailed = false;
    std::vector<float> mInterleaved;
};
}  // namespace kestrelrender
