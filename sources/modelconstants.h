#pragma once

// The engine constants between which "Legacy Mode" switches.
struct ModelConstants {
    double vcfRange;  // whole range of the cutoff modulation, pitch units
    double spare;
    double mgRate;        // rate of the shared modulation generator
    double mgToDCO;       // modulation depth on pitch
    double mgToVCF;       // modulation depth on cutoff
    double chorusOffset;  // clock-step offset of the chorus
    double chorusRate;    // rate of the chorus's own modulation generator
    double chorusDepth;   // the chorus receives 0.2 times this
};

constexpr ModelConstants kLegacyConstants{13825, 0, 0, 0, 0, 0.36, 0.0441, 0.3};
constexpr ModelConstants kCurrentConstants{12289, 0, 0, 0, 0, 0.04, 0.0169, 0.75};
