/*
 * Turns analog prototypes and corner frequencies into the digital coefficients that a section's
 * step() uses. The second-order design places its poles first and then solves for a numerator that
 * matches the analog magnitude at three frequencies; the first-order designs use the bilinear
 * transform. Only coefficients are written, so a section can be redesigned while its state words
 * carry on.
 */
#include "RefBiquad.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace zkref {
namespace {

constexpr double kPi = std::numbers::pi;

// Evaluates the prototype at s = jw, with w in radians per second; the floor avoids division by
// zero.
double squaredMagnitude(const Proto& p, double w) {
    const double w2 = w * w;
    const double nr = p.num0 - p.num2 * w2;
    const double ni = p.num1 * w;
    const double dr = p.den0 - p.den2 * w2;
    const double di = p.den1 * w;
    return (nr * nr + ni * ni) / std::max(1e-300, dr * dr + di * di);
}

} // namespace

// Requires positive den0 and den2, since both the natural frequency and the damping are derived
// from them.
void matched(Section& s, const Proto& p, double fs, double fMatch) {
    const double T = 1.0 / fs;
    const double w0 = std::sqrt(p.den0 / p.den2);
    const double zeta = p.den1 / (2.0 * p.den2 * w0);
    // Limits the pole frequency to 0.95 of Nyquist in radians per second.
    const double wp = std::min(2.9845130209103035 * fs, w0);
    double a1 = 0.0;
    double a2 = 0.0;
    if (zeta < 1.0) {
        const double e = std::exp(-zeta * wp * T);
        a1 = -2.0 * e * std::cos(std::sqrt(1.0 - zeta * zeta) * wp * T);
        a2 = e * e;
    } else {
        // With damping of 1 or more the poles are real and are mapped separately. The 294 Hz bass
        // low-pass, with zeta about 1.064, takes this path.
        const double r = std::sqrt(zeta * zeta - 1.0) * wp;
        const double e1 = std::exp((-zeta * wp + r) * T);
        const double e2 = std::exp((-zeta * wp - r) * T);
        a1 = -(e1 + e2);
        a2 = e1 * e2;
    }
    float nu = static_cast<float>(fMatch / fs);
    // phi2 below vanishes at DC and Nyquist and is a divisor, so the match point must stay away
    // from both. For example, 38 Hz at 96 kHz is 0.0004 and is raised to 0.002, or 192 Hz.
    nu = std::min(std::max(nu, 0.002f), 0.46f);
    const double w = 2.0 * kPi * static_cast<double>(nu);
    const double wm = fs * w;
    const double hd = squaredMagnitude(p, 0.0);
    const double hn = squaredMagnitude(p, kPi * fs);
    const double hm = squaredMagnitude(p, wm);
    const double sh = std::sin(w / 2.0);
    const double phi1 = sh * sh;
    const double phi0 = 1.0 - phi1;
    const double phi2 = 4.0 * phi0 * phi1;
    const double re = 1.0 + a1 * std::cos(w) + a2 * std::cos(2.0 * w);
    const double im = a1 * std::sin(w) + a2 * std::sin(2.0 * w);
    const double A = re * re + im * im;
    const double g0 = 1.0 + a1 + a2;
    const double g1 = 1.0 - a1 + a2;
    // B0, B1 and B2 weight phi0, phi1 and phi2 in the squared numerator magnitude. The first two
    // fix DC and Nyquist, and B2 takes up what remains at the match frequency.
    const double B0 = g0 * g0 * hd;
    const double B1 = g1 * g1 * hn;
    double B2 = (hm * A - B0 * phi0 - B1 * phi1) / phi2;
    const double r0 = std::sqrt(std::max(0.0, B0));
    const double r1 = std::sqrt(std::max(0.0, B1));
    const double W = (r0 + r1) / 2.0;
    // Keeps W * W + B2 from going negative, so the root below stays real.
    B2 = std::max(-(W * W), B2);
    // Solves b0 + b2 = W and b0 * b2 = -B2 / 4. Together with b1, the coefficients then sum to r0
    // at DC and to r1 at Nyquist.
    const double b0 = (W + std::sqrt(std::max(0.0, W * W + B2))) / 2.0;
    s.b0 = b0;
    s.b1 = (r0 - r1) / 2.0;
    s.b2 = b0 > 1e-30 ? -B2 / (4.0 * b0) : 0.0;
    s.a1 = a1;
    s.a2 = a2;
}

// Needs f below fs / 2, where the tangent diverges. At f = fs / 4, t is 1, giving b0 = 0.5, b1 =
// -0.5 and a1 = 0.
void highPass1(Section& s, double f, double fs) {
    const double t = std::tan(kPi * f / fs);
    const double m = 1.0 / (t + 1.0);
    s.b0 = m;
    s.b1 = -m;
    s.b2 = 0.0;
    s.a1 = (t - 1.0) * m;
    s.a2 = 0.0;
}

// Shares its pole with highPass1 at the same f, and the two outputs add up to the input.
void lowPass1(Section& s, double f, double fs) {
    const double t = std::tan(kPi * f / fs);
    const double m = 1.0 / (t + 1.0);
    s.b0 = t * m;
    s.b1 = t * m;
    s.b2 = 0.0;
    s.a1 = (t - 1.0) * m;
    s.a2 = 0.0;
}

} // namespace zkref
