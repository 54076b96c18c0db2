#pragma once
// Plain second-order section and its designs, written as literally as possible: every product
// and sum in the order the formulas state, double throughout, one sample narrowed per step.

namespace zkref {

struct Proto {
    double num2, num1, num0, den2, den1, den0;
};

struct Section {
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0; // coefficients
    double s1 = 0.0, s2 = 0.0;                               // state words

    float step(float in) {
        const double x = in;
        const double y = b0 * x + s1;
        s1 = b1 * x - a1 * y + s2;
        s2 = b2 * x - a2 * y;
        return static_cast<float>(y);
    }
    void identity() {
        b0 = 1.0;
        b1 = b2 = a1 = a2 = 0.0;
    }
    void clear() { s1 = s2 = 0.0; }
};

// Magnitude-matched design from an analog prototype (poles by impulse invariance).
void matched(Section& s, const Proto& p, double fs, double fMatch);
// First-order high-pass / low-pass at f for the rate fs, written straight into a section.
void highPass1(Section& s, double f, double fs);
void lowPass1(Section& s, double f, double fs);

} // namespace zkref
