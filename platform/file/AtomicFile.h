#pragma once
// Saving a file so that it is never lost: the new bytes go to a temporary file in the target's
// folder, which is flushed, synced and renamed over the target, and the folder is synced. A
// reader sees the old file or the new one, never a part; a save that fails anywhere (a short
// write, a full disk, the file-size limit) removes the temporary file and leaves the old file
// as it was.
//
// - A symbolic link is written through: the file it points to is replaced, the link kept.
//   A link to nothing is refused.
// - A target that exists and is not a regular file (a folder, a FIFO, a device) is refused
//   before anything is written, and so is one this process may not write (a read-only file).
// - An existing file keeps its permission bits; a new one gets 0666 less the umask.
// - The file-size limit (RLIMIT_FSIZE) is checked before each write, so a write that would
//   pass it fails with EFBIG and never raises SIGXFSZ, whose default action would end the
//   host. Only a caller that writes through Descriptor() itself must ignore SIGXFSZ (as
//   kestrel-render does).
// - Every function may be called from any thread; one object belongs to one thread.

#include <cstddef>
#include <string>

class AtomicFile {
public:
    AtomicFile() = default;
    // Abandons a file that was not committed.
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // Checks the target and creates the temporary file beside it.
    bool Open(const char* path);
    // Appends size bytes to the temporary file.
    bool Write(const void* data, size_t size);
    // Syncs the temporary file, renames it over the target and syncs the folder.
    bool Commit();
    // Removes the temporary file; the target stays as it was.
    void Abandon();

    // The temporary file's descriptor while open (-1 otherwise), for a writer of its own.
    int Descriptor() const { return mFd; }
    // The temporary file while open ("" otherwise).
    const std::string& TemporaryPath() const { return mTemp; }

    // Why the last call failed ("is a directory", "not a regular file", the system's text for
    // the error); "" while nothing failed.
    const std::string& Error() const { return mError; }

private:
    bool fail(const std::string& why);

    // The file that a commit replaces: the path, or where its symbolic link points.
    std::string mTarget;
    std::string mTemp, mError;
    int mFd = -1;
    unsigned long long mWritten = 0;
    unsigned mMode = 0;
    bool mKeepMode = false;
};

// The whole of data (size bytes) as the file at path, through an AtomicFile. error, when given,
// receives the reason of a failure.
bool WriteFileAtomically(const char* path, const void* data, size_t size, std::string* error = nullptr);
