/*
 * Answers tuning questions by forwarding them to functions looked up at run time in the master's
 * shared library, and falls back to equal temperament when the library, a needed function or the
 * master is absent. Registration picks the library under a lock and stores it in the client; the
 * queries read just that stored pointer, so they need no lock. Library records stay allocated
 * until the process ends, so a client's pointer holds even after another library is selected.
 */
#include "libMTSClient.h"

#include <dlfcn.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <mutex>
#include <vector>

#include "mts_test_library.h"

namespace {

constexpr const char* kMasterLibraryPath = "/usr/local/lib/libMTS.so";

// The library's exports; each is optional, a missing one leaves its feature out.
struct MasterLibrary {
    void (*registerClient)() = nullptr;
    void (*deregisterClient)() = nullptr;
    bool (*hasMaster)() = nullptr;
    bool (*shouldFilterNote)(char, char) = nullptr;
    bool (*shouldFilterNoteMultiChannel)(char, char) = nullptr;
    const double* (*getTuningTable)() = nullptr;
    const double* (*getMultiChannelTuningTable)(char) = nullptr;
    bool (*useMultiChannelTuning)(char) = nullptr;
    const char* (*getScaleName)() = nullptr;
};

template <typename Function>
void bind(void* handle, const char* name, Function& function)
{
    // dlsym gives null for a name the library lacks, and that null is what callers test before
    // using the function.
    function = reinterpret_cast<Function>(dlsym(handle, name));
}

// Null when the library cannot be opened. The handle is never closed: a client's table
// pointer must stay valid for as long as the process may read it.
std::unique_ptr<const MasterLibrary> openLibrary(const char* path)
{
    // RTLD_NOW resolves the library's symbols here, so an unresolved one fails the open instead of
    // a later call on the audio thread. RTLD_LOCAL keeps its names out of other libraries'
    // lookups.
    void* handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!handle) return nullptr;
    auto library = std::make_unique<MasterLibrary>();
    bind(handle, "MTS_RegisterClient", library->registerClient);
    bind(handle, "MTS_DeregisterClient", library->deregisterClient);
    bind(handle, "MTS_HasMaster", library->hasMaster);
    bind(handle, "MTS_ShouldFilterNote", library->shouldFilterNote);
    bind(handle, "MTS_ShouldFilterNoteMultiChannel", library->shouldFilterNoteMultiChannel);
    bind(handle, "MTS_GetTuningTable", library->getTuningTable);
    bind(handle, "MTS_GetMultiChannelTuningTable", library->getMultiChannelTuningTable);
    bind(handle, "MTS_UseMultiChannelTuning", library->useMultiChannelTuning);
    bind(handle, "MTS_GetScaleName", library->getScaleName);
    return library;
}

// Libraries once chosen live until the process ends; `current` is the one new clients use.
std::mutex libraryLock;
std::vector<std::unique_ptr<const MasterLibrary>> opened;
const MasterLibrary* current = nullptr;
// Kept apart from `current`, because a null `current` may also mean that a choice was made and
// gave no library.
bool chosen = false;

const MasterLibrary* libraryForNewClient()
{
    std::lock_guard guard(libraryLock);
    if (!chosen) {
        // Set before the attempt, so a failed open is not repeated for each new client.
        chosen = true;
        if (auto library = openLibrary(kMasterLibraryPath)) {
            current = library.get();
            opened.push_back(std::move(library));
        }
    }
    return current;
}

double equalTempered(char midinote)
{
    // Note 69 gives 440 Hz; note 60 gives 440 * 2^(-9/12), about 261.63 Hz.
    return 440.0 * std::exp2((midinote - 69) / 12.0);
}

int tableIndex(char midinote)
{
    // Keeps the index within a table of 128 notes. A char of -1 becomes 255 and then 127, so a
    // negative note cannot read before the table.
    return static_cast<unsigned char>(midinote) & 127;
}

bool isChannel(char midichannel)
{
    return midichannel >= 0 && midichannel < 16;
}

}  // namespace

struct MTSClient {
    const MasterLibrary* library = nullptr;

    // Asked each time: a master that connects later may publish its table only then.
    const double* globalTable() const
    {
        return library && library->getTuningTable ? library->getTuningTable() : nullptr;
    }
    // globalTable() comes first because it also proves that the library pointer is not null.
    bool online() const { return globalTable() && library->hasMaster && library->hasMaster(); }

    // Reads the library without a null check: call it only after online() or a non-null table has
    // shown that there is one.
    bool usesChannelTuning(char channel) const
    {
        return isChannel(channel) && library->useMultiChannelTuning && library->useMultiChannelTuning(channel);
    }
};

MTSClient* MTS_RegisterClient()
{
    auto* client = new MTSClient;
    client->library = libraryForNewClient();
    if (client->library && client->library->registerClient) client->library->registerClient();
    return client;
}

void MTS_DeregisterClient(MTSClient* client)
{
    if (!client) return;
    if (client->library && client->library->deregisterClient) client->library->deregisterClient();
    delete client;
}

bool MTS_HasMaster(MTSClient* client)
{
    return client && client->online();
}

bool MTS_ShouldFilterNote(MTSClient* client, char midinote, char midichannel)
{
    if (!client || !client->online()) return false;
    const MasterLibrary& library = *client->library;
    // The per-channel question is asked only when the master tunes that channel separately;
    // otherwise the global filter decides, and without that function no note is filtered.
    if (client->usesChannelTuning(midichannel) && library.shouldFilterNoteMultiChannel)
        return library.shouldFilterNoteMultiChannel(static_cast<char>(tableIndex(midinote)), midichannel);
    return library.shouldFilterNote && library.shouldFilterNote(static_cast<char>(tableIndex(midinote)), midichannel);
}

double MTS_NoteToFrequency(MTSClient* client, char midinote, char midichannel)
{
    const double* table = client ? client->globalTable() : nullptr;
    if (!table || !client->library->hasMaster || !client->library->hasMaster()) return equalTempered(midinote);
    if (client->usesChannelTuning(midichannel) && client->library->getMultiChannelTuningTable) {
        // A null channel table leaves the global table in use, so the lookup below has a table
        // either way.
        if (const double* channelTable = client->library->getMultiChannelTuningTable(midichannel)) table = channelTable;
    }
    return table[tableIndex(midinote)];
}

const char* MTS_GetScaleName(MTSClient* client)
{
    if (client && client->online() && client->library->getScaleName) {
        if (const char* name = client->library->getScaleName()) return name;
    }
    return "12-TET";
}

bool MTS_TestUseLibrary(const char* path)
{
    std::unique_ptr<const MasterLibrary> library;
    if (path) {
        library = openLibrary(path);
        if (!library) return false;
    }
    // The library is opened before the lock is taken and before any shared state changes, so a
    // failed open leaves the previous choice in place.
    std::lock_guard guard(libraryLock);
    chosen = true;
    current = library.get();
    if (library) opened.push_back(std::move(library));
    return true;
}
