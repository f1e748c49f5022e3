/*
 * Does the filter's control work: a cutoff becomes a target pitch index, and an index becomes the
 * coefficients that the per-sample code uses. process() moves currentIndex toward the target and
 * calls computeCoefficients() only when the modulated index differs from coeffIndex, so resonance
 * is read only then.
 */
#include "vcf.h"

VCF::VCF() : rates(&RateTables::forRate(44100.0))
{
    index62Hz = rates->index62Hz;
}

void VCF::setSampleRate(double rate)
{
    if (rate != sampleRate) useRate(rate);
    currentIndex = 0;
    coeffIndex = -1;
    gain4 = stageGain = stageFeedback = feedback = outputGain = normalizer = 0.0;
    for (double& s : state) s = 0.0;
}

void VCF::useRate(double rate)
{
    sampleRate = rate;
    rates = &RateTables::forRate(rate);
    index62Hz = rates->index62Hz;
    coeffIndex = -1;
}

void VCF::setLegacyMode(bool legacy)
{
    cutoffScale = legacy ? 0.96 : 1.0;
    feedbackScale = legacy ? 3.9 : 3.6;
    minIndex = legacy ? index62Hz : 0;
    computeTarget();
    currentIndex = targetIndex;
    glideStep = 0;
}

void VCF::setCutoff(double x, bool glide)
{
    cutoff = x;
    computeTarget();
    // Without a glide the index jumps; otherwise only the direction is set here and process() does
    // the stepping.
    if (!glide)
        currentIndex = targetIndex;
    else
        glideStep = targetIndex > currentIndex ? 1 : targetIndex < currentIndex ? -1 : 0;
}

void VCF::computeTarget()
{
    // A cutoff outside 0..1 (or not a number) is read at the nearer end.
    const double x = cutoff >= 1.0 ? 1.0 : cutoff > 0.0 ? cutoff : 0.0;
    targetIndex = minIndex + static_cast<int>(std::floor(x * (kPitchTableSize - minIndex) * cutoffScale));
}

void VCF::computeCoefficients(int index)
{
    coeffIndex = index;
    // Modulation can push the index past either end of the table.
    const double w = rates->freq2rad[index < 0 ? 0 : index > kHighestPitch ? kHighestPitch : index];
    const double g = w / (2.0 + w);
    stageGain = g;
    stageFeedback = (w - 2.0) / (2.0 + w);
    gain4 = g * g * g * g;
    feedback = resonance * feedbackScale;
    outputGain = resonance + 1.0;
    // Solves the feedback loop within the same sample, so ladder() can estimate its output before
    // updating the stages.
    normalizer = 1.0 / (1.0 + feedback * gain4);
}

bool VCF::isOn() const
{
    for (double s : state)
        if (std::fabs(s) >= 1e-12) return true;
    return false;
}
