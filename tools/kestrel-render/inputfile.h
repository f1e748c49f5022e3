#pragma once
// Reading an input file whole: a regular file of bounded size, or a failure that says what the
// path is instead ("is a directory", "not a regular file", the system's reason).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kestrelrender {
std::optional<std::vector<uint8_t>> readFile(const std::string& path, size_t maxBytes, std::string* error = nullptr);
}  // namespace kestrelrender
