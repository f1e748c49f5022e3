#pragma once

// Decoder of cassette-tape recordings of the hardware; its settings are shared by every
// instance in the process.
class TapeReader {
public:
    struct Parameters {
        bool highpassEnabled = false;
        bool lowpassEnabled = false;
        double highpassFrequency = 330;
        double lowpassFrequency = 5000;
        // Peak level in per cent of the recording's mean absolute level.
        double threshold = 50;
    };
    static Parameters parameters;
};
