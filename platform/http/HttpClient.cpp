/*
 * Performs one blocking GET through a fresh libcurl handle and gathers the body in the Reply. Get
 * initialises the library, sets the options and runs the transfer, during which libcurl hands each
 * chunk to collect; the Sink carries the size cap in and the overflow flag out. Failures come back
 * in the Reply, along with any body already received.
 */
#include "HttpClient.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>

namespace http {
namespace {
struct Sink {
    std::string* body;
    std::size_t cap;
    bool overflow = false;
};

// The body never exceeds the cap, so room can't wrap below zero. With a cap of 65536 and 65000
// bytes held, a chunk of 1000 adds its first 536 and sets overflow.
size_t collect(char* data, size_t size, size_t count, void* user)
{
    auto* sink = static_cast<Sink*>(user);
    const size_t bytes = size * count;
    const size_t room = sink->cap - sink->body->size();
    if (bytes > room) {
        sink->body->append(data, room);
        sink->overflow = true;
        return 0;  // any count other than bytes makes libcurl end the transfer with a write error
    }
    sink->body->append(data, bytes);
    return bytes;
}

bool globalInit()
{
    // Concurrent first calls wait for one initialisation, and its result, failure included, holds
    // for the whole process.
    static std::once_flag once;
    static bool ok = false;
    std::call_once(once, [] { ok = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; });
    return ok;
}

struct EasyDeleter {
    void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
}  // namespace

Reply Get(const std::string& url, const Limits& limits)
{
    Reply reply;
    auto fail = [&](const char* why) {
        reply.readError = true;
        reply.error = why;
        return reply;
    };
    if (!globalInit()) return fail("HTTP client initialisation failed");
    // Declared before the handle, so that it outlives the handle's clean-up.
    char errorText[CURL_ERROR_SIZE] = {};
    Sink sink{&reply.body, limits.maxBodyBytes};
    std::unique_ptr<CURL, EasyDeleter> curl(curl_easy_init());
    if (!curl) return fail("HTTP client initialisation failed");

    CURL* c = curl.get();
    // The address and the protocol restriction are the options that must take effect; if either is
    // refused, no transfer is started.
    bool ok = curl_easy_setopt(c, CURLOPT_URL, url.c_str()) == CURLE_OK;
    ok = ok && curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK;
    // No SIGALRM for resolver time-outs: the host process runs many threads.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(c, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, limits.connectTimeoutMs);
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, limits.totalTimeoutMs);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &sink);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorText);
    if (!ok) return fail("HTTP request could not be set up");

    const CURLcode code = curl_easy_perform(c);
    // Read even after a failure, so a reply cut short can still carry its HTTP status.
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &reply.status);
    // Tested first, since libcurl would report the overflow only as a write error.
    if (sink.overflow) {
        reply.readError = true;
        reply.error = "reply larger than " + std::to_string(limits.maxBodyBytes) + " bytes";
    } else if (code != CURLE_OK) {
        reply.readError = true;
        // The buffer can be empty on failure, and then the code's general text is used.
        reply.error = errorText[0] ? errorText : curl_easy_strerror(code);
    }
    return reply;
}
}  // namespace http
