// A stand-in for the library that tuning masters install: the exports that clients look up,
// and test-only controls that play the master's part. Built twice; the partial build lacks
// the filter, multi-channel, scale-name and deregistration exports.

#include <atomic>

#define EXPORT extern "C" __attribute__((visibility("default")))

namespace {
double globalTable[128];
double channelTables[16][128];
bool channelTableUsed[16];
bool filtered[128];
std::atomic<bool> masterPresent{false};
std::atomic<int> clients{0};
const char* scaleName = "";

[[maybe_unused]] bool inRange(char value, int size)
{
    return value >= 0 && value < size;
}
}  // namespace

EXPORT void MTS_RegisterClient()
{
    clients.fetch_add(1);
}
EXPORT bool MTS_HasMaster()
{
    return masterPresent.load();
}
EXPORT const double* MTS_GetTuningTable()
{
    return globalTable;
}

#ifndef FAKE_MTS_PARTIAL
EXPORT void MTS_DeregisterClient()
{
    clients.fetch_sub(1);
}
EXPORT bool MTS_ShouldFilterNote(char note, char)
{
    return inRange(note, 128) && filtered[static_cast<int>(note)];
}
// Per channel the master filters the note a semitone above the global one.
EXPORT bool MTS_ShouldFilterNoteMultiChannel(char note, char channel)
{
    return inRange(note, 128) && inRange(channel, 16) && note > 0 && filtered[note - 1];
}
EXPORT const double* MTS_GetMultiChannelTuningTable(char channel)
{
    return inRange(channel, 16) ? channelTables[static_cast<int>(channel)] : nullptr;
}
EXPORT bool MTS_UseMultiChannelTuning(char channel)
{
    return inRange(channel, 16) && channelTableUsed[static_cast<int>(channel)];
}
EXPORT const char* MTS_GetScaleName()
{
    return scaleName;
}
#endif

// The master's side.
EXPORT void FakeMTS_SetMaster(bool present)
{
    masterPresent.store(present);
}
EXPORT void FakeMTS_SetTable(const double* frequencies)
{
    for (int i = 0; i < 128; ++i) globalTable[i] = frequencies[i];
}
EXPORT void FakeMTS_SetChannelTable(int channel, const double* frequencies)
{
    channelTableUsed[channel] = frequencies != nullptr;
    if (frequencies)
        for (int i = 0; i < 128; ++i) channelTables[channel][i] = frequencies[i];
}
EXPORT void FakeMTS_SetFiltered(int note, bool filter)
{
    filtered[note] = filter;
}
EXPORT void FakeMTS_SetScaleName(const char* name)
{
    scaleName = name;
}
EXPORT int FakeMTS_ClientCount()
{
    return clients.load();
}
