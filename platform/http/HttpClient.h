#pragma once
// One blocking HTTP GET. Callers see no libcurl type.

#include <cstddef>
#include <string>

namespace http {
// Bounds of one request. The call blocks its thread for at most about totalTimeoutMs.
struct Limits {
    long connectTimeoutMs = 5000;  // name resolution and connection
    long totalTimeoutMs = 15000;   // the whole transfer
    std::size_t maxBodyBytes = 64 * 1024;
};

struct Reply {
    // The bytes of the body received, never more than maxBodyBytes; whatever the HTTP status.
    std::string body;
    // The transfer did not end normally: no connection, time-out, reset, TLS failure, or a
    // body larger than the cap. body still holds what arrived before.
    bool readError = false;
    long status = 0;    // HTTP status, 0 when no status line arrived
    std::string error;  // the failure's description, empty when none
};

// GET over HTTP/1.1 with no added header. https verifies the peer's certificate and name;
// only http and https are allowed, and redirects are not followed.
Reply Get(const std::string& url, const Limits& limits = {});
}  // namespace http
