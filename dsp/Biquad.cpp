/*
 * Turns an analog prototype or a corner frequency into digital filter coefficients. The matched
 * design places the poles first, then solves the zeros from squared magnitudes at three
 * frequencies. The first-order designs share one tangent helper that limits the corner. Everything
 * here is a pure function that returns its result by value.
 */
#include "dsp/Biquad.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace zk {
namespace {

// |H(j w)|^2 of the prototype; the denominator is kept away from 0.
double analogMagSq(const Analog2& p, double w) noexcept {
    const double w2 = w * w;
    const double nr = p.num0 - p.num2 * w2;
    const double ni = p.num1 * w;
    const double dr = p.den0 - p.den2 * w2;
    const double di = p.den1 * w;
    return (nr * nr + ni * ni) / std::max(1e-300, dr * dr + di * di);
}

} // namespace

BiquadCoeffs matchedCoeffs(const Analog2& proto, double fs, double fMatch) noexcept {
    constexpr double pi = std::numbers::pi;
    const double T = 1.0 / fs;
    const double w0 = std::sqrt(proto.den0 / proto.den2);
    const double zeta = proto.den1 / (2.0 * proto.den2 * w0);
    // Natural frequency limited to 0.95 of Nyquist; the damping keeps its own value.
    const double wp = std::min(2.9845130209103035 * fs, w0);

    BiquadCoeffs c;
    // Below 1 the poles are a complex pair of radius e; from 1 up they are two real poles, equal
    // at exactly 1.
    if (zeta < 1.0) {
        const double e = std::exp(-zeta * wp * T);
        c.a1 = -2.0 * e * std::cos(std::sqrt(1.0 - zeta * zeta) * wp * T);
        c.a2 = e * e;
    } else {
        const double r = std::sqrt(zeta * zeta - 1.0) * wp;
        const double e1 = std::exp((-zeta * wp + r) * T);
        const double e2 = std::exp((-zeta * wp - r) * T);
        c.a1 = -(e1 + e2);
        c.a2 = e1 * e2;
    }

    // The match point is rounded and clamped in single precision.
    const float nu = std::clamp(static_cast<float>(fMatch / fs), 0.002f, 0.46f);
    const double w = 2.0 * pi * static_cast<double>(nu);
    const double wm = fs * w;

    const double hd = analogMagSq(proto, 0.0);
    const double hn = analogMagSq(proto, pi * fs);
    const double hm = analogMagSq(proto, wm);

    const double s = std::sin(w / 2.0);
    const double phi1 = s * s;
    const double phi0 = 1.0 - phi1;
    const double phi2 = 4.0 * phi0 * phi1;

    const double re = 1.0 + c.a1 * std::cos(w) + c.a2 * std::cos(2.0 * w);
    const double im = c.a1 * std::sin(w) + c.a2 * std::sin(2.0 * w);
    const double A = re * re + im * im;

    const double p0 = 1.0 + c.a1 + c.a2;
    const double p1 = 1.0 - c.a1 + c.a2;
    const double B0 = p0 * p0 * hd;
    const double B1 = p1 * p1 * hn;
    // The clamp on nu keeps phi2 = sin(w)^2 above 0, so this division is defined.
    double B2 = (hm * A - B0 * phi0 - B1 * phi1) / phi2;

    const double r0 = std::sqrt(std::max(0.0, B0));
    const double r1 = std::sqrt(std::max(0.0, B1));
    const double W = (r0 + r1) / 2.0;
    // Keeps the root below real. When this limit acts, the match at fMatch gives way, while 0 Hz
    // and Nyquist still hold: b0 + b2 = W, so b0 + b1 + b2 = r0 and b0 - b1 + b2 = r1.
    B2 = std::max(-(W * W), B2);

    c.b0 = (W + std::sqrt(std::max(0.0, W * W + B2))) / 2.0;
    c.b1 = (r0 - r1) / 2.0;
    c.b2 = c.b0 > 1e-30 ? -B2 / (4.0 * c.b0) : 0.0;
    return c;
}

namespace {

double firstOrderT(double f, double fs) noexcept {
    // A 28 kHz corner at 16 kHz becomes 7.2 kHz and t is about 6.31; unlimited, t would be -1 and
    // t + 1 zero.
    const double corner = std::min(f, kFirstOrderMaxCorner * fs);
    return std::tan(std::numbers::pi * corner / fs);
}

} // namespace

BiquadCoeffs firstOrderHighPassCoeffs(double f, double fs) noexcept {
    const double t = firstOrderT(f, fs);
    const double m = 1.0 / (t + 1.0);
    return {m, -m, 0.0, (t - 1.0) * m, 0.0};
}

// Shares its pole with the high-pass; for equal f and fs the two outputs add up to the input.
BiquadCoeffs firstOrderLowPassCoeffs(double f, double fs) noexcept {
    const double t = firstOrderT(f, fs);
    const double m = 1.0 / (t + 1.0);
    return {t * m, t * m, 0.0, (t - 1.0) * m, 0.0};
}

} // namespace zk
