#pragma once
// Second-order filter section run in double precision, its analog prototype, and the pure
// design functions that fill it: the magnitude-matched design and the first-order sections.

namespace zk {

// H(s) = (num2 s^2 + num1 s + num0) / (den2 s^2 + den1 s + den0), s in rad/s.
struct Analog2 {
    double num2 = 0.0; // numerator s^2 coefficient
    double num1 = 0.0; // numerator s coefficient
    double num0 = 1.0; // numerator constant
    double den2 = 1.0; // denominator s^2 coefficient, never 0
    double den1 = 0.0; // denominator s coefficient
    double den0 = 1.0; // denominator constant, > 0
};

// The five coefficients of a section, as the pure design functions return them.
struct BiquadCoeffs {
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
};

// Magnitude-matched design: impulse-invariant poles, zeros chosen so that the digital
// magnitude equals the prototype's at 0 Hz, at fs/2 and at fMatch (clamped to 0.002..0.46 fs).
BiquadCoeffs matchedCoeffs(const Analog2& proto, double fs, double fMatch) noexcept;

// Highest corner the first-order designs accept, as a share of their sample rate. Below the
// rate's Nyquist frequency with a margin, so that a 28 kHz corner stays a stable low-pass
// even when the engine runs at 16 kHz (host 8 kHz).
inline constexpr double kFirstOrderMaxCorner = 0.45;

// First-order sections with t = tan(pi f / fs), m = 1 / (t + 1); f is limited to
// kFirstOrderMaxCorner * fs (no change for any corner already below that).
BiquadCoeffs firstOrderHighPassCoeffs(double f, double fs) noexcept;
BiquadCoeffs firstOrderLowPassCoeffs(double f, double fs) noexcept;

// Transposed direct form II section. Default-constructed it is the identity.
struct Biquad {
    double b0 = 1.0; // gain of x[n]
    double b1 = 0.0; // gain of x[n-1]
    double b2 = 0.0; // gain of x[n-2]
    double a1 = 0.0; // feedback of y[n-1]
    double a2 = 0.0; // feedback of y[n-2]
    double s1 = 0.0; // first state word
    double s2 = 0.0; // second state word

    // One sample in, one out; narrowed back to single precision.
    float processSample(float in) noexcept {
        const double x = in;
        const double y = b0 * x + s1;
        s1 = b1 * x - a1 * y + s2;
        s2 = b2 * x - a2 * y;
        return static_cast<float>(y);
    }

    // Coefficient writers never touch the state words: a running section may be redesigned.
    void setCoeffs(const BiquadCoeffs& c) noexcept {
        b0 = c.b0;
        b1 = c.b1;
        b2 = c.b2;
        a1 = c.a1;
        a2 = c.a2;
    }
    BiquadCoeffs coeffs() const noexcept { return {b0, b1, b2, a1, a2}; }
    void setIdentity() noexcept { setCoeffs(BiquadCoeffs{}); }
    void clear() noexcept {
        s1 = 0.0;
        s2 = 0.0;
    }

    void designMatched(const Analog2& proto, double fs, double fMatch) noexcept {
        setCoeffs(matchedCoeffs(proto, fs, fMatch));
    }
    void designHighPass1(double f, double fs) noexcept {
        setCoeffs(firstOrderHighPassCoeffs(f, fs));
    }
    void designLowPass1(double f, double fs) noexcept { setCoeffs(firstOrderLowPassCoeffs(f, fs)); }
};

} // namespace zk
