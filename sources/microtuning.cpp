/*
 * Asks the MTS client for pitches, note filtering and the scale name, checking for a master on
 * each call, so one may come or go in between.
 */
#include "microtuning.h"

#include <cstdio>

#include "libMTSClient.h"
#include "pitch.h"

namespace {

// The client takes notes as 8-bit signed values; -1 is no channel in particular.
inline char asNote(int note)
{
    return static_cast<char>(static_cast<signed char>(note));
}

constexpr char kAnyChannel = -1;

}  // namespace

Microtuning::Microtuning() : mtsClient(MTS_RegisterClient()) {}

Microtuning::~Microtuning()
{
    MTS_DeregisterClient(mtsClient);
}

int Microtuning::getFrequency(int note)
{
    // Without a master the tuning is equal steps: note 60 gives 60 x 128 = 7680.
    if (!MTS_HasMaster(mtsClient)) return note * kPitchUnitsPerSemitone;
    return pitchOfFrequency(MTS_NoteToFrequency(mtsClient, asNote(note), kAnyChannel));
}

bool Microtuning::noteShouldBeSkipped(int note)
{
    return MTS_HasMaster(mtsClient) && MTS_ShouldFilterNote(mtsClient, asNote(note), kAnyChannel);
}

const char* Microtuning::getTuningName()
{
    if (!MTS_HasMaster(mtsClient)) return "";
    const char* scale = MTS_GetScaleName(mtsClient);
    // A null scale name prints as empty, and a long one is cut to fit, still null-terminated.
    std::snprintf(tuningName, 255, "Micro Tuning: %s", scale ? scale : "");
    return tuningName;
}

bool Microtuning::hasMTSMaster()
{
    return MTS_HasMaster(mtsClient);
}
