// Vector lanes of the lane kernels: the lane types, loads and stores, selects, widening and
// narrowing, and the sections that run in lanes. Included by the kernels (StereoKernel.h,
// LimiterPeakKernel.h) inside their instruction-set region, so everything here is compiled for
// that region's lanes; it includes nothing itself. Every lane performs the plain path's IEEE
// operations in the plain path's order, whatever the lane width, so all widths give the same
// bits.

#pragma once

#if !defined(ZK_LANES_REGION)
#error "LaneTypes.h is included by the lane kernels only"
#endif

// Generic vectors: the compiler maps them onto the region's widest registers.
typedef float F4 __attribute__((vector_size(16)));
typedef float F8 __attribute__((vector_size(32)));
typedef float F16 __attribute__((vector_size(64)));
typedef double D2 __attribute__((vector_size(16)));
typedef double D4 __attribute__((vector_size(32)));
typedef double D8 __attribute__((vector_size(64)));
typedef int32_t I4 __attribute__((vector_size(16)));
typedef int32_t I8 __attribute__((vector_size(32)));
typedef int32_t I16 __attribute__((vector_size(64)));
typedef int64_t L2 __attribute__((vector_size(16)));
typedef int64_t L8 __attribute__((vector_size(64)));
typedef uint64_t U8 __attribute__((vector_size(64)));

// Lane-wise mask ? a : b, for masks from lane comparisons (all bits set or clear). Written
// with bit operations: the compiler splits those evenly over narrower registers, where it
// takes a wide conditional apart lane by lane.
// (A recurrence carried in lane 0 of a short vector selects without a branch, which a
// data-dependent condition would mispredict.)
inline F4 sel(I4 m, F4 a, F4 b) noexcept {
    return reinterpret_cast<F4>((m & reinterpret_cast<I4>(a)) | (~m & reinterpret_cast<I4>(b)));
}
inline D2 sel(L2 m, D2 a, D2 b) noexcept {
    return reinterpret_cast<D2>((m & reinterpret_cast<L2>(a)) | (~m & reinterpret_cast<L2>(b)));
}
inline F16 sel(I16 m, F16 a, F16 b) noexcept {
    return reinterpret_cast<F16>((m & reinterpret_cast<I16>(a)) | (~m & reinterpret_cast<I16>(b)));
}
inline F8 sel(I8 m, F8 a, F8 b) noexcept {
    return reinterpret_cast<F8>((m & reinterpret_cast<I8>(a)) | (~m & reinterpret_cast<I8>(b)));
}
inline I16 sel(I16 m, I16 a, I16 b) noexcept {
    return (m & a) | (~m & b);
}
inline D8 sel(L8 m, D8 a, D8 b) noexcept {
    return reinterpret_cast<D8>((m & reinterpret_cast<L8>(a)) | (~m & reinterpret_cast<L8>(b)));
}

template <class V> inline V loadv(const void* p) noexcept {
    V v;
    __builtin_memcpy(&v, p, sizeof v);
    return v;
}
template <class V> inline void storev(void* p, const V& v) noexcept {
    __builtin_memcpy(p, &v, sizeof v);
}

// Two floats (one step of both channels) into lanes 0 and 1; lanes 2 and 3 are zero.
inline F4 load2(const float* p) noexcept {
    return reinterpret_cast<F4>(_mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(p))));
}
inline void store2(float* p, F4 v) noexcept {
    _mm_store_sd(reinterpret_cast<double*>(p), _mm_castps_pd(reinterpret_cast<__m128>(v)));
}
inline F4 splat4(float v) noexcept {
    return F4{v, v, v, v};
}
// Lanes 0, 1 of a, then lanes 0, 1 of b.
inline F4 lowHalves(F4 a, F4 b) noexcept {
    return __builtin_shufflevector(a, b, 0, 1, 4, 5);
}
// Lanes 2, 3 of a in lanes 0, 1.
inline F4 highHalf(F4 a) noexcept {
    return __builtin_shufflevector(a, a, 2, 3, 2, 3);
}

// Lanes 0 and 1 widened to double; narrowed back into lanes 0 and 1 (2 and 3 zero).
inline D2 widen2(F4 x) noexcept {
    return reinterpret_cast<D2>(_mm_cvtps_pd(reinterpret_cast<__m128>(x)));
}
inline F4 narrow2(D2 x) noexcept {
    return reinterpret_cast<F4>(_mm_cvtpd_ps(reinterpret_cast<__m128d>(x)));
}

inline D4 widen4(F4 x) noexcept {
#if ZK_LANES_BITS >= 256
    return reinterpret_cast<D4>(_mm256_cvtps_pd(reinterpret_cast<__m128>(x)));
#else
    const D2 lo = widen2(x);
    const D2 hi = widen2(highHalf(x));
    return __builtin_shufflevector(lo, hi, 0, 1, 2, 3);
#endif
}
inline F4 narrow4(D4 x) noexcept {
#if ZK_LANES_BITS >= 256
    return reinterpret_cast<F4>(_mm256_cvtpd_ps(reinterpret_cast<__m256d>(x)));
#else
    const F4 lo = narrow2(__builtin_shufflevector(x, x, 0, 1));
    const F4 hi = narrow2(__builtin_shufflevector(x, x, 2, 3));
    return lowHalves(lo, hi);
#endif
}

inline D8 widen8(F8 x) noexcept {
#if ZK_LANES_BITS >= 512
    // The zero-masked form: GCC 12 warns about the plain one's undefined pass-through.
    return reinterpret_cast<D8>(_mm512_maskz_cvtps_pd(0xFF, reinterpret_cast<__m256>(x)));
#else
    const D4 lo = widen4(__builtin_shufflevector(x, x, 0, 1, 2, 3));
    const D4 hi = widen4(__builtin_shufflevector(x, x, 4, 5, 6, 7));
    return __builtin_shufflevector(lo, hi, 0, 1, 2, 3, 4, 5, 6, 7);
#endif
}
inline F8 narrow8(D8 x) noexcept {
    return __builtin_convertvector(x, F8);
}

// Transposed direct form II sections side by side, one per lane (V is double for one).
template <class V> struct Sections {
    V b0, b1, b2, a1, a2; // coefficients
    V s1, s2;             // state words

    V step(V x) noexcept {
        const V y = b0 * x + s1;
        s1 = (b1 * x - a1 * y) + s2;
        s2 = b2 * x - a2 * y;
        return y;
    }
};

// Sections loaded from and stored back to the engine's Biquads, lane i from q[i].
template <class V, int N> struct SectionLanes {
    Biquad* q[N];
    Sections<V> s;

    explicit SectionLanes(Biquad* const (&sections)[N]) noexcept {
        for (int i = 0; i < N; ++i) {
            q[i] = sections[i];
            set(s.b0, i, q[i]->b0);
            set(s.b1, i, q[i]->b1);
            set(s.b2, i, q[i]->b2);
            set(s.a1, i, q[i]->a1);
            set(s.a2, i, q[i]->a2);
            set(s.s1, i, q[i]->s1);
            set(s.s2, i, q[i]->s2);
        }
    }
    void store() const noexcept {
        for (int i = 0; i < N; ++i) {
            q[i]->s1 = get(s.s1, i);
            q[i]->s2 = get(s.s2, i);
        }
    }

private:
    static void set(V& v, int i, double x) noexcept {
        if constexpr (N == 1)
            v = x;
        else
            v[i] = x;
    }
    static double get(const V& v, int i) noexcept {
        if constexpr (N == 1)
            return v;
        else
            return v[i];
    }
};

// Four six-section allpass chains, one per lane. A section's previous input is the previous
// section's previous output, so a chain keeps its first input and the six outputs only.
struct AllpassQuad {
    F4 c[6]; // coefficients per lane
    F4 in0;  // previous input of the first section
    F4 y[6]; // previous output of each section

    F4 run(F4 x) noexcept {
        F4 prev = in0;
        in0 = x;
        for (int k = 0; k < 6; ++k) {
            const F4 out = (x - y[k]) * c[k] + prev;
            prev = y[k];
            y[k] = out;
            x = out;
        }
        return x;
    }
};

// Lanes: chain A of the left channel, chain B of the left, chain A of the right, B of the
// right; up- or down-sampling chains.
inline AllpassQuad loadQuad(const PerChannel<HalfBandOversampler>& os, bool upward) noexcept {
    const AllpassChain* chains[4] = {
        upward ? &os[0].upA : &os[0].downA, upward ? &os[0].upB : &os[0].downB,
        upward ? &os[1].upA : &os[1].downA, upward ? &os[1].upB : &os[1].downB};
    const std::array<float, 6>* coeffs[4] = {&kHalfBandChainA, &kHalfBandChainB, &kHalfBandChainA,
                                             &kHalfBandChainB};
    AllpassQuad q;
    for (int k = 0; k < 6; ++k) {
        for (int l = 0; l < 4; ++l) {
            q.c[k][l] = (*coeffs[l])[k];
            q.y[k][l] = (*chains[l])[k].yMem;
        }
    }
    for (int l = 0; l < 4; ++l)
        q.in0[l] = (*chains[l])[0].xMem;
    return q;
}

inline void storeQuad(const AllpassQuad& q, PerChannel<HalfBandOversampler>& os,
                      bool upward) noexcept {
    AllpassChain* chains[4] = {
        upward ? &os[0].upA : &os[0].downA, upward ? &os[0].upB : &os[0].downB,
        upward ? &os[1].upA : &os[1].downA, upward ? &os[1].upB : &os[1].downB};
    for (int l = 0; l < 4; ++l) {
        (*chains[l])[0].xMem = q.in0[l];
        for (int k = 0; k < 6; ++k) {
            (*chains[l])[k].yMem = q.y[k][l];
            if (k > 0) (*chains[l])[k].xMem = q.y[k - 1][l];
        }
    }
}

// xorshift32 (13, 17, 5) in every lane.
inline I4 xorshift(I4 s) noexcept {
    __m128i v = reinterpret_cast<__m128i>(s);
    v = _mm_xor_si128(v, _mm_slli_epi32(v, 13));
    v = _mm_xor_si128(v, _mm_srli_epi32(v, 17));
    v = _mm_xor_si128(v, _mm_slli_epi32(v, 5));
    return reinterpret_cast<I4>(v);
}
// Generator words read as signed 32-bit integers, scaled to -1..1.
inline F4 noise4(I4 r) noexcept {
    return __builtin_convertvector(r, F4) * splat4(0x1p-31f);
}
inline F16 noise16(I16 r) noexcept {
    return __builtin_convertvector(r, F16) * 0x1p-31f;
}
