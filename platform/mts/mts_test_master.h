#pragma once

// For tests: a stand-in tuning master in this process, and the count of registered clients.

#include <bitset>
#include <string>

struct MTSTestMaster {
    // The frequency of a note in Hz; null means 12-tone equal temperament at 440 Hz.
    double (*noteToFrequency)(char midinote, char midichannel) = nullptr;
    // Notes the master asks to be ignored, indexed by the note as an unsigned byte.
    std::bitset<256> skip;
    std::string scaleName;
};

// Connects `master` (copied) in place of any present one. Main thread.
void MTS_TestInstallMaster(const MTSTestMaster& master);
// Disconnects the master, if any. Main thread.
void MTS_TestRemoveMaster();
// Clients registered and not yet deregistered.
int MTS_RegisteredClientCount();
