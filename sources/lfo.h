#pragma once

// A single triangle generator, -1..1.
struct LFO {
    double value = 0.0;
    double phase = -1.0;  // -1 <= phase < 1
    double rate = 0.0;    // phase step per update

    void setRate(double x) { rate = 2.0 * x / 1000.0; }
    void update();
};

// Three unipolar triangles a third of a cycle apart.
struct PhaseLFO {
    double value[3] = {};
    double phase[3] = {-1.0, -0.33333333333333337, 0.33333333333333326};
    double rate = 0.0;

    void setRate(double x) { rate = 2.0 * x * 25.0 / 1000.0; }
    void update();
};
