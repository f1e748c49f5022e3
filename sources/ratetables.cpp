#include "ratetables.h"

#include <cmath>
#include <map>
#include <memory>
#include <mutex>

namespace {

void build(RateTables& t, double sampleRate)
{
    t.sampleRate = sampleRate;
    t.index62Hz = 0;
    for (int i = 0; i < kPitchTableSize; ++i) {
        const double hz = convert2Hz(i);
        const double increment = hz * 134217728.0 / sampleRate;
        // Below 1000 Hz the increments outgrow any integer; they are silent anyway.
        t.freq2PhInc[i] = !(increment < 4294967295.0) ? 4294967295u : static_cast<uint32_t>(increment);
        t.freq2rad[i] = hz * 6.283185307179586 / sampleRate;
        if (hz < 62.0) t.index62Hz = i;
    }
}

}  // namespace

const RateTables& RateTables::forRate(double sampleRate)
{
    // A rate that no host could run at still gets tables, those of the default rate.
    if (!(sampleRate > 0.0) || !std::isfinite(sampleRate)) sampleRate = 44100.0;
    static std::mutex lock;
    static std::map<double, std::unique_ptr<RateTables>> sets;
    std::lock_guard guard(lock);
    auto& set = sets[sampleRate];
    if (!set) {
        set = std::make_unique<RateTables>();
        build(*set, sampleRate);
    }
    return *set;
}
