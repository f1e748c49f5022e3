#pragma once
// A two-channel 32-bit float WAV written under a temporary name beside its destination and
// renamed into place once complete: a failed or interrupted render leaves no part of a file,
// and the destination is checked before any rendering starts.

#include <sndfile.h>

#include <cstddef>
#include <string>
#include <vector>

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

private:
    void discard();

    std::string mPath, mTarget, mTemp;
    int mFd = -1;
    SNDFILE* mFile = nullptr;
    bool mFailed = false;
    std::vector<float> mInterleaved;
};
}  // namespace kestrelrender
