#include "libMTSClient.h"

#include <atomic>
#include <cmath>
#include <memory>
#include <mutex>
#include <vector>

#include "mts_test_master.h"

struct MTSClient {};

namespace {

std::atomic<int> clientCount{0};

// The connected master, published whole so that a query never sees half of one.
std::atomic<const MTSTestMaster*> master{nullptr};

// A master once published may still be read by a query in flight on another thread, so
// it is kept until the process ends rather than freed when replaced.
std::mutex retiredLock;
std::vector<std::unique_ptr<const MTSTestMaster>>& retired()
{
    static std::vector<std::unique_ptr<const MTSTestMaster>> masters;
    return masters;
}

double equalTempered(char midinote)
{
    return 440.0 * std::exp2((midinote - 69) / 12.0);
}

}  // namespace

MTSClient* MTS_RegisterClient()
{
    clientCount.fetch_add(1, std::memory_order_relaxed);
    return new MTSClient;
}

void MTS_DeregisterClient(MTSClient* client)
{
    if (!client) return;
    delete client;
    clientCount.fetch_sub(1, std::memory_order_relaxed);
}

bool MTS_HasMaster(MTSClient* client)
{
    return client && master.load(std::memory_order_acquire);
}

bool MTS_ShouldFilterNote(MTSClient* client, char midinote, char)
{
    const MTSTestMaster* m = client ? master.load(std::memory_order_acquire) : nullptr;
    return m && m->skip[static_cast<unsigned char>(midinote)];
}

double MTS_NoteToFrequency(MTSClient* client, char midinote, char midichannel)
{
    const MTSTestMaster* m = client ? master.load(std::memory_order_acquire) : nullptr;
    if (m && m->noteToFrequency) return m->noteToFrequency(midinote, midichannel);
    return equalTempered(midinote);
}

const char* MTS_GetScaleName(MTSClient* client)
{
    const MTSTestMaster* m = client ? master.load(std::memory_order_acquire) : nullptr;
    return m ? m->scaleName.c_str() : "";
}

void MTS_TestInstallMaster(const MTSTestMaster& next)
{
    auto copy = std::make_unique<const MTSTestMaster>(next);
    std::lock_guard guard(retiredLock);
    master.store(copy.get(), std::memory_order_release);
    retired().push_back(std::move(copy));
}

void MTS_TestRemoveMaster()
{
    master.store(nullptr, std::memory_order_release);
}

int MTS_RegisteredClientCount()
{
    return clientCount.load(std::memory_order_relaxed);
}
