#pragma once

// Client side of the MTS-ESP microtuning protocol: a plug-in registers a client and asks
// whether a tuning master is present, how it tunes a note, whether it asks that a note be
// ignored and what its scale is called.
//
// Masters publish their tuning through the shared library that they install
// (/usr/local/lib/libMTS.so). It is opened once per process, on the first registration, and
// never closed. Without it, or while no master is connected, the answers are those of
// 12-tone equal temperament at A = 440 Hz, no note ignored and the scale "12-TET".
//
// The query functions take no lock and may be called from the audio thread.

struct MTSClient;

// Main thread.
MTSClient* MTS_RegisterClient();
void MTS_DeregisterClient(MTSClient* client);

bool MTS_HasMaster(MTSClient* client);
// A channel of 0..15 asks for that channel's tuning when the master keeps one per channel;
// any other channel asks for the master's global tuning.
bool MTS_ShouldFilterNote(MTSClient* client, char midinote, char midichannel);
double MTS_NoteToFrequency(MTSClient* client, char midinote, char midichannel);
const char* MTS_GetScaleName(MTSClient* client);
