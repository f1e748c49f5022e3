/*
 * Copies fixed settings from the Config and turns its channel string into the list of output
 * counts on offer and the default one.
 */
#include "IPlugProcessor.h"

#include <cstdlib>

IPlugProcessor::IPlugProcessor(const Config& config)
    : mLatency(config.latency)
    , mPlugType(config.plugType)
    , mMidiIn(config.plugDoesMidiIn)
    , mMidiOut(config.plugDoesMidiOut)
    , mMPE(config.plugDoesMPE)
{
    // "in-out" pairs; only layouts without audio input and with 1 or 2 outputs are offered.
    int n = 0;
    // The last accepted pair sets the default, even when repeated: "0-2 0-1 0-2" allows 2 and 1
    // and starts with 2.
    int last = 0;
    const char* p = config.channelIOStr ? config.channelIOStr : "";
    while (*p) {
        char* end = nullptr;
        const long in = std::strtol(p, &end, 10);
        if (end == p || *end != '-') {
            // Moving on one character steps over separators and stray text without looping
            // forever.
            ++p;
            continue;
        }
        p = end + 1;
        const long out = std::strtol(p, &end, 10);
        if (end == p) continue;
        p = end;
        if (in != 0 || (out != 1 && out != 2)) continue;
        bool known = false;
        for (int i = 0; i < n; ++i) known = known || mAllowedOut[i] == out;
        if (!known && n < 4) mAllowedOut[n++] = static_cast<int>(out);
        last = static_cast<int>(out);
    }
    if (n == 0) {
        mAllowedOut[0] = 2;
        n = 1;
        last = 2;
    }
    mNAllowedOut = n;
    mDefaultOut = last;
    mOutChans = last;
}
