#pragma once

// Client side of the MTS-ESP microtuning protocol: a plug-in registers a client and asks
// whether a tuning master is present, how it tunes a note, whether it asks that a note be
// ignored and what its scale is called. With no master the answers are those of 12-tone
// equal temperament at A = 440 Hz, no note ignored and an empty scale name.
//
// The query functions take no lock and may be called from the audio thread.

struct MTSClient;

MTSClient* MTS_RegisterClient();
void MTS_DeregisterClient(MTSClient* client);
bool MTS_HasMaster(MTSClient* client);
bool MTS_ShouldFilterNote(MTSClient* client, char midinote, char midichannel);
double MTS_NoteToFrequency(MTSClient* client, char midinote, char midichannel);
const char* MTS_GetScaleName(MTSClient* client);
