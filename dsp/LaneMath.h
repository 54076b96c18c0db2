// The vector path's fast transcendental functions over whole batches of steps: logarithms,
// powers, the hum sines and tanh, as short polynomials without library calls, accurate to
// about a float's rounding. Included by StereoKernel.h inside its instruction-set region; it
// includes nothing itself. The functions take one register of the region's lanes (RegD,
// RegF), the batches a register at a time, so that no vector is wider than the registers.
// Each lane computes the same operations whatever the lane width, so every width gives the
// same bits. Batches are whole vectors: callers pad their arrays.

#pragma once

#if !defined(ZK_LANES_REGION)
#error "LaneMath.h is included by the lane kernels only"
#endif

namespace widemath {

// ln x for finite positive normal x: exponent, and 2 atanh((m - 1) / (m + 1)) of the mantissa
// m in [sqrt(1/2), sqrt(2)).
inline RegD ln(RegD x) noexcept {
    const RegU bits = reinterpret_cast<RegU>(x);
    constexpr uint64_t kTwo52Bits = 0x4330000000000000ull; // 2^52 as a double
    RegD e = reinterpret_cast<RegD>((bits >> 52) | kTwo52Bits) - (4503599627370496.0 + 1023.0);
    RegD m = reinterpret_cast<RegD>((bits & 0x000FFFFFFFFFFFFFull) | 0x3FF0000000000000ull);
    const RegL high = lessThan(RegD{} + 1.4142135623730951, m);
    m = sel(high, m * 0.5, m);
    e = e + sel(high, RegD{} + 1.0, RegD{});
    const RegD t = (m - 1.0) / (m + 1.0);
    const RegD t2 = t * t;
    RegD p = t2 * (1.0 / 11.0) + 1.0 / 9.0;
    p = p * t2 + 1.0 / 7.0;
    p = p * t2 + 1.0 / 5.0;
    p = p * t2 + 1.0 / 3.0;
    p = p * t2 + 1.0;
    return e * 0.6931471805599453 + (2.0 * t) * p;
}

// 2^y; y limited to +-700 (NaN counts as the upper end).
inline RegD exp2(RegD y) noexcept {
    y = sel(lessThan(y, RegD{} + 700.0), y, RegD{} + 700.0);
    y = sel(lessThan(RegD{} - 700.0, y), y, RegD{} - 700.0);
    constexpr double kRound = 6755399441055744.0; // 1.5 * 2^52: adding it rounds to integer
    const RegD k = y + kRound;
    const RegD n = k - kRound;
    const RegD r = (y - n) * 0.6931471805599453;
    RegD p = r * (1.0 / 40320) + 1.0 / 5040;
    p = p * r + 1.0 / 720;
    p = p * r + 1.0 / 120;
    p = p * r + 1.0 / 24;
    p = p * r + 1.0 / 6;
    p = p * r + 1.0 / 2;
    p = p * r + 1.0;
    p = p * r + 1.0;
    // k holds n in its low mantissa bits.
    const RegL ni = reinterpret_cast<RegL>(k) - static_cast<int64_t>(0x4338000000000000ll);
    const RegD scale = reinterpret_cast<RegD>((ni + 1023) << 52);
    return p * scale;
}

// sin and cos of phases in [0, 2 pi] (the hum oscillator's range), by Taylor series on the
// phase shifted by pi and folded into [-pi/2, pi/2].
inline void sinCos(RegD phase, RegD& s, RegD& c) noexcept {
    constexpr double pi = 3.141592653589793;
    const RegD r = phase - pi;
    const RegL up = lessThan(RegD{} + pi / 2, r);
    const RegL down = lessThan(r, RegD{} - pi / 2);
    const RegD folded = sel(up, pi - r, sel(down, -pi - r, r));
    const RegD r2 = folded * folded;
    RegD ps = r2 * (-1.0 / 1307674368000.0) + 1.0 / 6227020800.0;
    ps = ps * r2 + -1.0 / 39916800;
    ps = ps * r2 + 1.0 / 362880;
    ps = ps * r2 + -1.0 / 5040;
    ps = ps * r2 + 1.0 / 120;
    ps = ps * r2 + -1.0 / 6;
    ps = ps * r2 + 1.0;
    RegD pc = r2 * (1.0 / 20922789888000.0) + -1.0 / 87178291200.0;
    pc = pc * r2 + 1.0 / 479001600.0;
    pc = pc * r2 + -1.0 / 3628800;
    pc = pc * r2 + 1.0 / 40320;
    pc = pc * r2 + -1.0 / 720;
    pc = pc * r2 + 1.0 / 24;
    pc = pc * r2 + -1.0 / 2;
    pc = pc * r2 + 1.0;
    // Undo the shift by pi (negate both) and the fold (negate cos once more).
    s = -(folded * ps);
    c = sel(up | down, pc, -pc);
}

// e^z for 0 <= z <= 20.
inline RegF exp(RegF z) noexcept {
    constexpr float kRound = 12582912.0f; // 1.5 * 2^23
    const RegF nf = (z * 1.44269504f + kRound) - kRound;
    const RegI n = __builtin_convertvector(nf, RegI);
    RegF r = z - nf * 0.693145751953125f;
    r = r - nf * 1.428606765330187e-06f;
    RegF p = r * (1.0f / 5040.0f) + 1.0f / 720.0f;
    p = p * r + 1.0f / 120.0f;
    p = p * r + 1.0f / 24.0f;
    p = p * r + 1.0f / 6.0f;
    p = p * r + 0.5f;
    p = p * r + 1.0f;
    p = p * r + 1.0f;
    return p * reinterpret_cast<RegF>((n + 127) << 23);
}

// tanh: an odd Taylor polynomial below 0.5, 1 - 2 / (e^2a + 1) above, the sign put back;
// beyond 9 the result is 1 in single precision. NaN stays NaN.
inline RegF tanh(RegF x) noexcept {
    const RegI signBit = reinterpret_cast<RegI>(x) & static_cast<int32_t>(0x80000000u);
    const RegF ax = reinterpret_cast<RegF>(reinterpret_cast<RegI>(x) & 0x7fffffff);
    const RegF a = sel(lessThan(RegF{} + 9.0f, ax), RegF{} + 9.0f, ax);
    const RegF large = 1.0f - 2.0f / (exp(a + a) + 1.0f);
    const RegF a2 = a * a;
    RegF p = a2 * (-929569.0f / 638512875.0f) + 21844.0f / 6081075.0f;
    p = p * a2 + -1382.0f / 155925.0f;
    p = p * a2 + 62.0f / 2835.0f;
    p = p * a2 + -17.0f / 315.0f;
    p = p * a2 + 2.0f / 15.0f;
    p = p * a2 + -1.0f / 3.0f;
    const RegF small = a + (a * a2) * p;
    const RegF t = sel(lessThan(a, RegF{} + 0.5f), small, large);
    return reinterpret_cast<RegF>(reinterpret_cast<RegI>(t) | signBit);
}

} // namespace widemath

// The fast functions as batch operations with LibraryMath's interface. n is a multiple of 16
// for float batches and of 8 for double batches.
struct WideFastMath {
    static void log10Batch(const float* x, float* out, int n) noexcept {
        for (int i = 0; i < n; i += kRegDoubles)
            storeNarrowed(out + i, widemath::ln(loadWidened(x + i)) * 0.4342944819032518);
    }
    static void powerRatioDbBatch(const double* ratio, float* out, int n) noexcept {
        for (int i = 0; i < n; i += kRegDoubles)
            storeNarrowed(out + i, widemath::ln(loadv<RegD>(ratio + i)) * 4.342944819032518);
    }
    static void pow10Batch(const float* x, float* out, int n) noexcept {
        for (int i = 0; i < n; i += kRegDoubles)
            storeNarrowed(out + i, widemath::exp2(loadWidened(x + i) * 3.321928094887362));
    }
    // sin(phase) and sin(3 phase + 0.7), the latter from sin and cos by the triple angle.
    static void humBatch(const double* phase, float* first, float* third, int n) noexcept {
        for (int i = 0; i < n; i += kRegDoubles) {
            RegD s, c;
            widemath::sinCos(loadv<RegD>(phase + i), s, c);
            const RegD s3 = s * (3.0 - 4.0 * (s * s));
            const RegD c3 = c * (4.0 * (c * c) - 3.0);
            const RegD h3 = s3 * 0.7648421872844885 + c3 * 0.644217687237691;
            storeNarrowed(first + i, s);
            storeNarrowed(third + i, h3);
        }
    }
    static void tanhBatch(float* x, int n) noexcept {
        for (int i = 0; i < n; i += kRegFloats)
            storev(x + i, widemath::tanh(loadv<RegF>(x + i)));
    }
};
