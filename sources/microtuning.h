#pragma once

struct MTSClient;

// The bridge to a microtuning master: one registered client per instance, the pitch a
// note plays at, the master's requests to skip notes and the name of its scale.
class Microtuning {
public:
    Microtuning();
    ~Microtuning();
    Microtuning(const Microtuning&) = delete;
    Microtuning& operator=(const Microtuning&) = delete;

    // The pitch index for MIDI note `note`: note x 128 without a master, else the pitch
    // whose frequency is nearest the master's. Audio thread; no allocation.
    int getFrequency(int note);
    // True when the master asks that the note not be played. Audio thread.
    bool noteShouldBeSkipped(int note);
    // "Micro Tuning: <scale>" while a master is present, else "". Main thread.
    const char* getTuningName();
    bool hasMTSMaster();

protected:
    MTSClient* mtsClient;
    char tuningName[256] = {};
};
