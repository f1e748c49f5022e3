#pragma once

// What a voice asks of the object that owns it: the pitch index of a note (which may follow
// a microtuning master) and noise samples for God Mode.
class VoiceOwner {
public:
    virtual int getFrequency(int note) = 0;
    virtual double getNoise() = 0;

protected:
    ~VoiceOwner() = default;
};
