#pragma once
// The engine's transcendental functions in two flavours with one interface. LibraryMath calls
// the standard library exactly as the plain audio path does (and, in batches, as the vector
// paths do with the library functions); FastMath evaluates the same functions with short
// polynomials, accurate to about a float's rounding (tanh within a few units in the last
// place, the others closer), without library calls, one value at a time. The vector paths'
// own fast batches (one- and two-channel) are in LaneMath.h.

#include <bit>
#include <cmath>
#include <cstdint>
#include <emmintrin.h>

namespace zk {

struct LibraryMath {
    static float log10(float x) noexcept { return std::log10(x); }
    // 10 log10(ratio), rounded to single precision.
    static float powerRatioDb(double ratio) noexcept {
        return static_cast<float>(10.0 * std::log10(ratio));
    }
    static float pow10(float x) noexcept { return std::pow(10.0f, x); }
    // sin(phase) and sin(3 phase + 0.7), each rounded to single precision.
    static void hum(double phase, float& first, float& third) noexcept {
        first = static_cast<float>(std::sin(phase));
        third = static_cast<float>(std::sin(3.0 * phase + 0.7));
    }
    static float tanh(float x) noexcept { return std::tanh(x); }

    // Batches of n values for the vector path's per-step passes.
    static void log10Batch(const float* x, float* out, int n) noexcept {
        for (int i = 0; i < n; ++i)
            out[i] = log10(x[i]);
    }
    static void powerRatioDbBatch(const double* ratio, float* out, int n) noexcept {
        for (int i = 0; i < n; ++i)
            out[i] = powerRatioDb(ratio[i]);
    }
    static void pow10Batch(const float* x, float* out, int n) noexcept {
        for (int i = 0; i < n; ++i)
            out[i] = pow10(x[i]);
    }
    static void humBatch(const double* phase, float* first, float* third, int n) noexcept {
        for (int i = 0; i < n; ++i)
            hum(phase[i], first[i], third[i]);
    }
    static void tanhBatch(float* x, int n) noexcept {
        for (int i = 0; i < n; ++i)
            x[i] = tanh(x[i]);
    }
};

namespace fastmath {

// Natural logarithm of a mantissa m in [sqrt(1/2), sqrt(2)): 2 atanh((m - 1) / (m + 1)).
inline double lnMantissa(double m) noexcept {
    const double t = (m - 1.0) / (m + 1.0);
    const double t2 = t * t;
    return 2.0 * t *
           (1.0 +
            t2 * (1.0 / 3.0 + t2 * (1.0 / 5.0 + t2 * (1.0 / 7.0 + t2 * (1.0 / 9.0 + t2 / 11.0)))));
}

// ln x for finite positive normal x.
inline double ln(double x) noexcept {
    const uint64_t bits = std::bit_cast<uint64_t>(x);
    int64_t e = static_cast<int64_t>(bits >> 52) - 1023;
    double m = std::bit_cast<double>((bits & 0x000FFFFFFFFFFFFFull) | 0x3FF0000000000000ull);
    const bool high = m > 1.4142135623730951;
    m = high ? m * 0.5 : m;
    e += high ? 1 : 0;
    return static_cast<double>(e) * 0.6931471805599453 + lnMantissa(m);
}

// 2^y for |y| below 1000; NaN counts as the lower end.
inline double exp2(double y) noexcept {
    y = y > -1000.0 ? (y < 1000.0 ? y : 1000.0) : -1000.0;
    constexpr double kRound = 6755399441055744.0; // 1.5 * 2^52: adding it rounds to integer
    const double n = (y + kRound) - kRound;
    const double r = (y - n) * 0.6931471805599453; // |r| <= ln2 / 2
    const double p =
        1.0 +
        r * (1.0 + r * (1.0 / 2 +
                        r * (1.0 / 6 +
                             r * (1.0 / 24 +
                                  r * (1.0 / 120 +
                                       r * (1.0 / 720 + r * (1.0 / 5040 + r * (1.0 / 40320))))))));
    const int64_t ni = static_cast<int64_t>(n);
    // Split the scale in two so that neither factor leaves the double range.
    const double s1 = std::bit_cast<double>(static_cast<uint64_t>(ni / 2 + 1023) << 52);
    const double s2 = std::bit_cast<double>(static_cast<uint64_t>(ni - ni / 2 + 1023) << 52);
    return p * s1 * s2;
}

// sin and cos of r in [-pi/2, pi/2] by their Taylor series (error below 1e-11).
inline void sinCosQuarter(double r, double& s, double& c) noexcept {
    const double r2 = r * r;
    s = r * (1.0 +
             r2 * (-1.0 / 6 +
                   r2 * (1.0 / 120 +
                         r2 * (-1.0 / 5040 + r2 * (1.0 / 362880 +
                                                   r2 * (-1.0 / 39916800 +
                                                         r2 * (1.0 / 6227020800.0 +
                                                               r2 * (-1.0 / 1307674368000.0))))))));
    c = 1.0 +
        r2 * (-1.0 / 2 +
              r2 * (1.0 / 24 +
                    r2 * (-1.0 / 720 + r2 * (1.0 / 40320 +
                                             r2 * (-1.0 / 3628800 +
                                                   r2 * (1.0 / 479001600.0 +
                                                         r2 * (-1.0 / 87178291200.0 +
                                                               r2 * (1.0 / 20922789888000.0))))))));
}

// sin and cos of any finite phase.
inline void sinCos(double phase, double& s, double& c) noexcept {
    constexpr double kPi = 3.141592653589793;
    constexpr double kTwoPi = 6.283185307179586;
    constexpr double kRound = 6755399441055744.0;
    const double k = (phase * (1.0 / kTwoPi) + kRound) - kRound;
    const double r = phase - k * kTwoPi; // [-pi, pi]
    // Fold into [-pi/2, pi/2]: sin keeps its value, cos changes sign.
    const bool up = r > kPi / 2;
    const bool down = r < -kPi / 2;
    const double folded = up ? kPi - r : (down ? -kPi - r : r);
    double sq, cq;
    sinCosQuarter(folded, sq, cq);
    s = sq;
    c = (up || down) ? -cq : cq;
}

// e^z for 0 <= z <= 20 in four lanes.
inline __m128 exp4(__m128 z) noexcept {
    const __m128i n = _mm_cvtps_epi32(_mm_mul_ps(z, _mm_set1_ps(1.44269504f)));
    const __m128 nf = _mm_cvtepi32_ps(n);
    __m128 r = _mm_sub_ps(z, _mm_mul_ps(nf, _mm_set1_ps(0.693145751953125f)));
    r = _mm_sub_ps(r, _mm_mul_ps(nf, _mm_set1_ps(1.428606765330187e-06f)));
    __m128 p = _mm_set1_ps(1.0f / 5040.0f);
    p = _mm_add_ps(_mm_mul_ps(p, r), _mm_set1_ps(1.0f / 720.0f));
    p = _mm_add_ps(_mm_mul_ps(p, r), _mm_set1_ps(1.0f / 120.0f));
    p = _mm_add_ps(_mm_mul_ps(p, r), _mm_set1_ps(1.0f / 24.0f));
    p = _mm_add_ps(_mm_mul_ps(p, r), _mm_set1_ps(1.0f / 6.0f));
    p = _mm_add_ps(_mm_mul_ps(p, r), _mm_set1_ps(0.5f));
    p = _mm_add_ps(_mm_mul_ps(p, r), _mm_set1_ps(1.0f));
    p = _mm_add_ps(_mm_mul_ps(p, r), _mm_set1_ps(1.0f));
    const __m128 scale =
        _mm_castsi128_ps(_mm_slli_epi32(_mm_add_epi32(n, _mm_set1_epi32(127)), 23));
    return _mm_mul_ps(p, scale);
}

// tanh in four lanes: an odd Taylor polynomial below 0.5, 1 - 2 / (e^2a + 1) above, the sign
// put back; beyond 9 the result is 1 in single precision. NaN stays NaN.
inline __m128 tanh4(__m128 x) noexcept {
    const __m128 signMask = _mm_set1_ps(-0.0f);
    const __m128 sign = _mm_and_ps(x, signMask);
    const __m128 a = _mm_min_ps(_mm_set1_ps(9.0f), _mm_andnot_ps(signMask, x));
    const __m128 e = exp4(_mm_add_ps(a, a));
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 large = _mm_sub_ps(one, _mm_div_ps(_mm_set1_ps(2.0f), _mm_add_ps(e, one)));
    const __m128 a2 = _mm_mul_ps(a, a);
    __m128 p = _mm_set1_ps(-929569.0f / 638512875.0f);
    p = _mm_add_ps(_mm_mul_ps(p, a2), _mm_set1_ps(21844.0f / 6081075.0f));
    p = _mm_add_ps(_mm_mul_ps(p, a2), _mm_set1_ps(-1382.0f / 155925.0f));
    p = _mm_add_ps(_mm_mul_ps(p, a2), _mm_set1_ps(62.0f / 2835.0f));
    p = _mm_add_ps(_mm_mul_ps(p, a2), _mm_set1_ps(-17.0f / 315.0f));
    p = _mm_add_ps(_mm_mul_ps(p, a2), _mm_set1_ps(2.0f / 15.0f));
    p = _mm_add_ps(_mm_mul_ps(p, a2), _mm_set1_ps(-1.0f / 3.0f));
    const __m128 small = _mm_add_ps(a, _mm_mul_ps(_mm_mul_ps(a, a2), p));
    const __m128 useSmall = _mm_cmplt_ps(a, _mm_set1_ps(0.5f));
    const __m128 t = _mm_or_ps(_mm_and_ps(useSmall, small), _mm_andnot_ps(useSmall, large));
    return _mm_or_ps(t, sign);
}

} // namespace fastmath

struct FastMath {
    static float log10(float x) noexcept {
        return static_cast<float>(fastmath::ln(static_cast<double>(x)) * 0.4342944819032518);
    }
    static float powerRatioDb(double ratio) noexcept {
        return static_cast<float>(fastmath::ln(ratio) * 4.342944819032518);
    }
    static float pow10(float x) noexcept {
        return static_cast<float>(fastmath::exp2(static_cast<double>(x) * 3.321928094887362));
    }
    static void hum(double phase, float& first, float& third) noexcept {
        // sin(3p + 0.7) from sin p and cos p by the triple-angle formulas.
        double s, c;
        fastmath::sinCos(phase, s, c);
        const double s3 = s * (3.0 - 4.0 * s * s);
        const double c3 = c * (4.0 * c * c - 3.0);
        first = static_cast<float>(s);
        third = static_cast<float>(s3 * 0.7648421872844885 + c3 * 0.644217687237691);
    }
    static float tanh(float x) noexcept { return _mm_cvtss_f32(fastmath::tanh4(_mm_set_ss(x))); }
};

} // namespace zk
