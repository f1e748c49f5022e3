#include "inputfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace kestrelrender {
std::optional<std::vector<uint8_t>> readFile(const std::string& path, size_t maxBytes, std::string* error)
{
    const auto failed = [&](const std::string& why) {
        if (error) *error = "cannot read " + path + ": " + why;
        return std::nullopt;
    };
    // Non-blocking, so that a FIFO or a device cannot hold the open; only a regular file is read.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return failed(errno == ENOENT ? "no such file" : std::strerror(errno));
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st;
    if (::fstat(fd, &st) != 0) return failed(std::strerror(errno));
    if (S_ISDIR(st.st_mode)) return failed("is a directory");
    if (!S_ISREG(st.st_mode)) return failed("not a regular file");
    if (static_cast<uint64_t>(st.st_size) > maxBytes)
        return failed("larger than " + std::to_string(maxBytes >> 20) + " MiB");

    std::vector<uint8_t> bytes(static_cast<size_t>(st.st_size));
    size_t done = 0;
    for (;;) {
        if (done == bytes.size()) {
            // The file may have grown since the size was taken: read on, up to the limit.
            if (bytes.size() >= maxBytes + 1) return failed("larger than " + std::to_string(maxBytes >> 20) + " MiB");
            bytes.resize(std::min(maxBytes + 1, bytes.size() + 65536));
        }
        const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return failed(std::strerror(errno));
        if (n == 0) break;
        done += static_cast<size_t>(n);
    }
    bytes.resize(done);
    return bytes;
}
}  // namespace kestrelrender
