#pragma once

// Second-order (biquad) filter at Q = 1/sqrt(2), direct form I. The two kinds differ only
// in how `init` designs the coefficients; owners hold them by value.
class Filter {
public:
    // Clears the history and designs the coefficients for a corner at `frequency` Hz.
    virtual void init(double sampleRate, double frequency) = 0;

    double process(double input);

    double feedback1 = 0.0;  // of y[n-1]
    double feedback2 = 0.0;  // of y[n-2]
    double b0 = 0.0;         // of x[n] and x[n-2]
    double b1 = 0.0;         // of x[n-1]
    double x1 = 0.0, x2 = 0.0;
    double y1 = 0.0, y2 = 0.0;
    double denormalOffset = 1e-13;  // sign flips every sample

protected:
    // Never deleted through the base: no virtual destructor needed.
    ~Filter() = default;

    // Clears the history, sets the feedback of the corner at `frequency` Hz (kept in
    // 0..0.45 x rate: at and above half the rate the design is unstable) and returns
    // cos w and 1 / (1 + alpha), from which each kind makes its feed-forward coefficients.
    struct Design {
        double cosW;
        double d;
    };
    Design restart(double sampleRate, double frequency);
};

class LowPass final : public Filter {
public:
    void init(double sampleRate, double frequency) override;
};

class HighPass final : public Filter {
public:
    void init(double sampleRate, double frequency) override;
};
