// Vector lanes of the lane kernels: the lane types and those of one register of the region
// (RegF, RegD, ...: what the batches run on), loads and stores, selects, widening and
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
typedef int64_t L4 __attribute__((vector_size(32)));
typedef int64_t L8 __attribute__((vector_size(64)));
typedef uint64_t U2 __attribute__((vector_size(16)));
typedef uint64_t U4 __attribute__((vector_size(32)));
typedef uint64_t U8 __attribute__((vector_size(64)));

// One register of the region's lanes. Batches run a register at a time: GCC 12 keeps a
// generic vector wider than the registers in memory, passes it to functions through memory
// and takes its masks apart lane by lane.
#if ZK_LANES_BITS >= 512
typedef F16 RegF;
typedef I16 RegI;
typedef D8 RegD;
typedef L8 RegL;
typedef U8 RegU;
#elif ZK_LANES_BITS >= 256
typedef F8 RegF;
typedef I8 RegI;
typedef D4 RegD;
typedef L4 RegL;
typedef U4 RegU;
#else
typedef F4 RegF;
typedef I4 RegI;
typedef D2 RegD;
typedef L2 RegL;
typedef U2 RegU;
#endif
constexpr int kRegFloats = static_cast<int>(sizeof(RegF) / sizeof(float));   // 16, 8 or 4
constexpr int kRegDoubles = static_cast<int>(sizeof(RegD) / sizeof(double)); // 8, 4 or 2

// Halves of wide vectors, and wide vectors from halves.
inline F4 lowHalf(F8 v) noexcept {
    return __builtin_shufflevector(v, v, 0, 1, 2, 3);
}
inline F4 highHalf(F8 v) noexcept {
    return __builtin_shufflevector(v, v, 4, 5, 6, 7);
}
inline D2 lowHalf(D4 v) noexcept {
    return __builtin_shufflevector(v, v, 0, 1);
}
inline D2 highHalf(D4 v) noexcept {
    return __builtin_shufflevector(v, v, 2, 3);
}
inline I4 lowHalf(I8 v) noexcept {
    return __builtin_shufflevector(v, v, 0, 1, 2, 3);
}
inline I4 highHalf(I8 v) noexcept {
    return __builtin_shufflevector(v, v, 4, 5, 6, 7);
}
inline I8 join(I4 a, I4 b) noexcept {
    return __builtin_shufflevector(a, b, 0, 1, 2, 3, 4, 5, 6, 7);
}
inline L4 join(L2 a, L2 b) noexcept {
    return __builtin_shufflevector(a, b, 0, 1, 2, 3);
}

// Lane comparisons as masks (all bits set where true), through the region's own compare
// instructions, split into register-wide pieces: GCC 12 takes generic comparisons wider than
// the registers, and any select on their result, apart lane by lane with branches. NaN
// compares false, as in scalar code.
inline I4 lessThan(F4 a, F4 b) noexcept {
    return reinterpret_cast<I4>(
        _mm_cmplt_ps(reinterpret_cast<__m128>(a), reinterpret_cast<__m128>(b)));
}
inline I4 lessEqual(F4 a, F4 b) noexcept {
    return reinterpret_cast<I4>(
        _mm_cmple_ps(reinterpret_cast<__m128>(a), reinterpret_cast<__m128>(b)));
}
inline L2 lessThan(D2 a, D2 b) noexcept {
    return reinterpret_cast<L2>(
        _mm_cmplt_pd(reinterpret_cast<__m128d>(a), reinterpret_cast<__m128d>(b)));
}
inline I4 greaterThan(I4 a, I4 b) noexcept {
    return reinterpret_cast<I4>(
        _mm_cmpgt_epi32(reinterpret_cast<__m128i>(a), reinterpret_cast<__m128i>(b)));
}
#if ZK_LANES_BITS >= 256
inline I8 lessThan(F8 a, F8 b) noexcept {
    return reinterpret_cast<I8>(
        _mm256_cmp_ps(reinterpret_cast<__m256>(a), reinterpret_cast<__m256>(b), _CMP_LT_OQ));
}
inline I8 lessEqual(F8 a, F8 b) noexcept {
    return reinterpret_cast<I8>(
        _mm256_cmp_ps(reinterpret_cast<__m256>(a), reinterpret_cast<__m256>(b), _CMP_LE_OQ));
}
inline L4 lessThan(D4 a, D4 b) noexcept {
    return reinterpret_cast<L4>(
        _mm256_cmp_pd(reinterpret_cast<__m256d>(a), reinterpret_cast<__m256d>(b), _CMP_LT_OQ));
}
inline I8 greaterThan(I8 a, I8 b) noexcept {
    return reinterpret_cast<I8>(
        _mm256_cmpgt_epi32(reinterpret_cast<__m256i>(a), reinterpret_cast<__m256i>(b)));
}
#else
inline I8 lessThan(F8 a, F8 b) noexcept {
    return join(lessThan(lowHalf(a), lowHalf(b)), lessThan(highHalf(a), highHalf(b)));
}
inline I8 lessEqual(F8 a, F8 b) noexcept {
    return join(lessEqual(lowHalf(a), lowHalf(b)), lessEqual(highHalf(a), highHalf(b)));
}
inline L4 lessThan(D4 a, D4 b) noexcept {
    return join(lessThan(lowHalf(a), lowHalf(b)), lessThan(highHalf(a), highHalf(b)));
}
inline I8 greaterThan(I8 a, I8 b) noexcept {
    return join(greaterThan(lowHalf(a), lowHalf(b)), greaterThan(highHalf(a), highHalf(b)));
}
#endif
#if ZK_LANES_BITS >= 512
inline I16 lessThan(F16 a, F16 b) noexcept {
    return reinterpret_cast<I16>(_mm512_movm_epi32(
        _mm512_cmp_ps_mask(reinterpret_cast<__m512>(a), reinterpret_cast<__m512>(b), _CMP_LT_OQ)));
}
inline I16 lessEqual(F16 a, F16 b) noexcept {
    return reinterpret_cast<I16>(_mm512_movm_epi32(
        _mm512_cmp_ps_mask(reinterpret_cast<__m512>(a), reinterpret_cast<__m512>(b), _CMP_LE_OQ)));
}
inline L8 lessThan(D8 a, D8 b) noexcept {
    return reinterpret_cast<L8>(_mm512_movm_epi64(_mm512_cmp_pd_mask(
        reinterpret_cast<__m512d>(a), reinterpret_cast<__m512d>(b), _CMP_LT_OQ)));
}
inline I16 greaterThan(I16 a, I16 b) noexcept {
    return reinterpret_cast<I16>(_mm512_movm_epi32(
        _mm512_cmpgt_epi32_mask(reinterpret_cast<__m512i>(a), reinterpret_cast<__m512i>(b))));
}
#endif

// Lane-wise mask ? a : b, for masks from the comparisons above (all bits set or clear).
// (A recurrence carried in lane 0 of a short vector selects without a branch, which a
// data-dependent condition would mispredict.)
#if ZK_LANES_BITS == 256
// In AVX2 one blend by the masks' sign bits, where the bit logic takes three operations
// (AVX-512 has those in one).
inline F4 sel(I4 m, F4 a, F4 b) noexcept {
    return reinterpret_cast<F4>(_mm_blendv_ps(
        reinterpret_cast<__m128>(b), reinterpret_cast<__m128>(a), reinterpret_cast<__m128>(m)));
}
inline D2 sel(L2 m, D2 a, D2 b) noexcept {
    return reinterpret_cast<D2>(_mm_blendv_pd(
        reinterpret_cast<__m128d>(b), reinterpret_cast<__m128d>(a), reinterpret_cast<__m128d>(m)));
}
inline D4 sel(L4 m, D4 a, D4 b) noexcept {
    return reinterpret_cast<D4>(_mm256_blendv_pd(
        reinterpret_cast<__m256d>(b), reinterpret_cast<__m256d>(a), reinterpret_cast<__m256d>(m)));
}
inline F8 sel(I8 m, F8 a, F8 b) noexcept {
    return reinterpret_cast<F8>(_mm256_blendv_ps(
        reinterpret_cast<__m256>(b), reinterpret_cast<__m256>(a), reinterpret_cast<__m256>(m)));
}
#else
inline F4 sel(I4 m, F4 a, F4 b) noexcept {
    return reinterpret_cast<F4>((m & reinterpret_cast<I4>(a)) | (~m & reinterpret_cast<I4>(b)));
}
inline D2 sel(L2 m, D2 a, D2 b) noexcept {
    return reinterpret_cast<D2>((m & reinterpret_cast<L2>(a)) | (~m & reinterpret_cast<L2>(b)));
}
inline D4 sel(L4 m, D4 a, D4 b) noexcept {
    return reinterpret_cast<D4>((m & reinterpret_cast<L4>(a)) | (~m & reinterpret_cast<L4>(b)));
}
inline F8 sel(I8 m, F8 a, F8 b) noexcept {
    return reinterpret_cast<F8>((m & reinterpret_cast<I8>(a)) | (~m & reinterpret_cast<I8>(b)));
}
#endif
inline I4 sel(I4 m, I4 a, I4 b) noexcept {
    return (m & a) | (~m & b);
}
inline I8 sel(I8 m, I8 a, I8 b) noexcept {
    return (m & a) | (~m & b);
}
// 512-bit operations only where they fill one register: below that the batches run on
// narrower registers (RegF, RegD), and wider vectors would leave them.
#if ZK_LANES_BITS >= 512
inline F16 sel(I16 m, F16 a, F16 b) noexcept {
    return reinterpret_cast<F16>((m & reinterpret_cast<I16>(a)) | (~m & reinterpret_cast<I16>(b)));
}
inline I16 sel(I16 m, I16 a, I16 b) noexcept {
    return (m & a) | (~m & b);
}
inline D8 sel(L8 m, D8 a, D8 b) noexcept {
    return reinterpret_cast<D8>((m & reinterpret_cast<L8>(a)) | (~m & reinterpret_cast<L8>(b)));
}
#endif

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
inline F4 upperPair(F4 a) noexcept {
    return __builtin_shufflevector(a, a, 2, 3, 2, 3);
}

// Square roots, correctly rounded as std::sqrt's.
inline RegF sqrtReg(RegF x) noexcept {
#if ZK_LANES_BITS >= 512
    // The zero-masked form: GCC 12 warns about the plain one's undefined pass-through.
    return reinterpret_cast<F16>(_mm512_maskz_sqrt_ps(0xFFFF, reinterpret_cast<__m512>(x)));
#elif ZK_LANES_BITS >= 256
    return reinterpret_cast<F8>(_mm256_sqrt_ps(reinterpret_cast<__m256>(x)));
#else
    return reinterpret_cast<F4>(_mm_sqrt_ps(reinterpret_cast<__m128>(x)));
#endif
}

// base[index] in every lane.
inline RegF gatherReg(const float* base, RegI index) noexcept {
#if ZK_LANES_BITS >= 512
    // The masked form: GCC 12 warns about the plain one's undefined pass-through.
    return reinterpret_cast<F16>(_mm512_mask_i32gather_ps(
        _mm512_setzero_ps(), 0xFFFF, reinterpret_cast<__m512i>(index), base, sizeof(float)));
#elif ZK_LANES_BITS >= 256
    return reinterpret_cast<F8>(
        _mm256_i32gather_ps(base, reinterpret_cast<__m256i>(index), sizeof(float)));
#else
    return F4{base[index[0]], base[index[1]], base[index[2]], base[index[3]]};
#endif
}

// Whether every lane of a mask is set.
inline bool allSet(RegI m) noexcept {
#if ZK_LANES_BITS >= 512
    const L8 all = reinterpret_cast<L8>(m);
    return (all[0] & all[1] & all[2] & all[3] & all[4] & all[5] & all[6] & all[7]) == -1;
#elif ZK_LANES_BITS >= 256
    return _mm256_movemask_ps(reinterpret_cast<__m256>(m)) == 0xFF;
#else
    return _mm_movemask_ps(reinterpret_cast<__m128>(m)) == 0xF;
#endif
}

// 0, 1, 2, ... in the lanes of a register.
inline RegI laneNumbers() noexcept {
#if ZK_LANES_BITS >= 512
    return I16{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
#elif ZK_LANES_BITS >= 256
    return I8{0, 1, 2, 3, 4, 5, 6, 7};
#else
    return I4{0, 1, 2, 3};
#endif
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
    const D2 hi = widen2(upperPair(x));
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

#if ZK_LANES_BITS >= 512
inline D8 widen8(F8 x) noexcept {
    // The zero-masked form: GCC 12 warns about the plain one's undefined pass-through.
    return reinterpret_cast<D8>(_mm512_maskz_cvtps_pd(0xFF, reinterpret_cast<__m256>(x)));
}
inline F8 narrow8(D8 x) noexcept {
    return __builtin_convertvector(x, F8);
}
#endif

// kRegDoubles floats at p widened to double; a register of doubles narrowed and stored there.
inline RegD loadWidened(const float* p) noexcept {
#if ZK_LANES_BITS >= 512
    return widen8(loadv<F8>(p));
#elif ZK_LANES_BITS >= 256
    return widen4(loadv<F4>(p));
#else
    return widen2(load2(p));
#endif
}
inline void storeNarrowed(float* p, RegD x) noexcept {
#if ZK_LANES_BITS >= 512
    storev(p, narrow8(x));
#elif ZK_LANES_BITS >= 256
    storev(p, narrow4(x));
#else
    store2(p, narrow2(x));
#endif
}

// kRegDoubles 32-bit masks (0 or -1) at p as 64-bit masks; 64-bit masks stored as 32-bit ones.
inline RegL loadMaskWidened(const int32_t* p) noexcept {
#if ZK_LANES_BITS >= 512
    return __builtin_convertvector(loadv<I8>(p), L8);
#elif ZK_LANES_BITS >= 256
    return __builtin_convertvector(loadv<I4>(p), L4);
#else
    // A mask word twice is the same mask in 64 bits.
    const I4 m = reinterpret_cast<I4>(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
    return reinterpret_cast<L2>(__builtin_shufflevector(m, m, 0, 0, 1, 1));
#endif
}
inline void storeMaskNarrowed(int32_t* p, RegL m) noexcept {
#if ZK_LANES_BITS >= 512
    storev(p, __builtin_convertvector(m, I8));
#elif ZK_LANES_BITS >= 256
    const I8 words = reinterpret_cast<I8>(m);
    storev(p, __builtin_shufflevector(words, words, 0, 2, 4, 6));
#else
    const I4 words = reinterpret_cast<I4>(m);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(p),
                     reinterpret_cast<__m128i>(__builtin_shufflevector(words, words, 0, 2, 0, 2)));
#endif
}

// The kRegFloats / 2 values at p, each twice: both channels of as many steps.
inline RegF loadTwice(const float* p) noexcept {
#if ZK_LANES_BITS >= 512
    const F8 v = loadv<F8>(p);
    return __builtin_shufflevector(v, v, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7);
#elif ZK_LANES_BITS >= 256
    const F4 v = loadv<F4>(p);
    return __builtin_shufflevector(v, v, 0, 0, 1, 1, 2, 2, 3, 3);
#else
    const F4 v = load2(p);
    return __builtin_shufflevector(v, v, 0, 0, 1, 1);
#endif
}

// The even lanes of a, then of b; the odd lanes likewise (of channel pairs: left, right).
inline RegF evenLanes(RegF a, RegF b) noexcept {
#if ZK_LANES_BITS >= 512
    return __builtin_shufflevector(a, b, 0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30);
#elif ZK_LANES_BITS >= 256
    return __builtin_shufflevector(a, b, 0, 2, 4, 6, 8, 10, 12, 14);
#else
    return __builtin_shufflevector(a, b, 0, 2, 4, 6);
#endif
}
inline RegF oddLanes(RegF a, RegF b) noexcept {
#if ZK_LANES_BITS >= 512
    return __builtin_shufflevector(a, b, 1, 3, 5, 7, 9, 11, 13, 15, 17, 19, 21, 23, 25, 27, 29, 31);
#elif ZK_LANES_BITS >= 256
    return __builtin_shufflevector(a, b, 1, 3, 5, 7, 9, 11, 13, 15);
#else
    return __builtin_shufflevector(a, b, 1, 3, 5, 7);
#endif
}

// The lanes of a and b in turns: a0, b0, a1, b1, ... from the first half of each, then from
// the second half.
inline RegF interleaveLow(RegF a, RegF b) noexcept {
#if ZK_LANES_BITS >= 512
    return __builtin_shufflevector(a, b, 0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23);
#elif ZK_LANES_BITS >= 256
    return __builtin_shufflevector(a, b, 0, 8, 1, 9, 2, 10, 3, 11);
#else
    return __builtin_shufflevector(a, b, 0, 4, 1, 5);
#endif
}
inline RegF interleaveHigh(RegF a, RegF b) noexcept {
#if ZK_LANES_BITS >= 512
    return __builtin_shufflevector(a, b, 8, 24, 9, 25, 10, 26, 11, 27, 12, 28, 13, 29, 14, 30, 15,
                                   31);
#elif ZK_LANES_BITS >= 256
    return __builtin_shufflevector(a, b, 4, 12, 5, 13, 6, 14, 7, 15);
#else
    return __builtin_shufflevector(a, b, 2, 6, 3, 7);
#endif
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

// A step of the lanes that `active` marks (all bits set); the others keep their state.
template <class V, class M> V stepWhere(Sections<V>& s, V x, M active) noexcept {
    const V y = s.b0 * x + s.s1;
    const V s1 = (s.b1 * x - s.a1 * y) + s.s2;
    const V s2 = s.b2 * x - s.a2 * y;
    s.s1 = sel(active, s1, s.s1);
    s.s2 = sel(active, s2, s.s2);
    return y;
}

// Sections loaded from and stored back to the engine's Biquads, lane i from q[i].
template <class V, int N> struct SectionLanes {
    Biquad* q[N];
    Sections<V> s;

    // Each word's lanes are put together in a register and stored whole: a kernel's vector
    // loads of the words then take them straight from those stores, where loads of lanes
    // stored one by one would wait for every lane to reach the cache (once per call, before
    // the first step can start).
    explicit SectionLanes(Biquad* const (&sections)[N]) noexcept {
        for (int i = 0; i < N; ++i)
            q[i] = sections[i];
        const auto lanes = [&sections](double Biquad::*word) {
            V v{};
            for (int i = 0; i < N; ++i)
                set(v, i, sections[i]->*word);
            return v;
        };
        s = Sections<V>{lanes(&Biquad::b0), lanes(&Biquad::b1), lanes(&Biquad::b2),
                        lanes(&Biquad::a1), lanes(&Biquad::a2), lanes(&Biquad::s1),
                        lanes(&Biquad::s2)};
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
    // Whole registers, for the reason SectionLanes gives.
    AllpassQuad q;
    for (int k = 0; k < 6; ++k) {
        q.c[k] = F4{(*coeffs[0])[k], (*coeffs[1])[k], (*coeffs[2])[k], (*coeffs[3])[k]};
        q.y[k] = F4{(*chains[0])[k].yMem, (*chains[1])[k].yMem, (*chains[2])[k].yMem,
                    (*chains[3])[k].yMem};
    }
    q.in0 =
        F4{(*chains[0])[0].xMem, (*chains[1])[0].xMem, (*chains[2])[0].xMem, (*chains[3])[0].xMem};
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
    const __m128i x = reinterpret_cast<__m128i>(s);
#if ZK_LANES_BITS >= 512
    // The three shift-and-xor stages expanded into eight shifted (and masked) copies of the
    // input, xor-ed by three-input logic: 4 operations deep instead of 6, on the generators'
    // serial chain. Same bits: x ^ x<<13 ^ x>>17 ^ (x<<13)>>17, then that ^ itself << 5.
    const __m128i m4 = _mm_set1_epi32(0x00007FFF);  // (x << 13) >> 17 = (x >> 4) & m4
    const __m128i m20 = _mm_set1_epi32(0x000FFFE0); // the same and x >> 17, shifted << 5
    constexpr int kXor3 = 0x96;                     // a ^ b ^ c
    constexpr int kXorAnd = 0x78;                   // a ^ (b & c)
    const __m128i a =
        _mm_ternarylogic_epi32(x, _mm_slli_epi32(x, 13), _mm_srli_epi32(x, 17), kXor3);
    const __m128i c =
        _mm_ternarylogic_epi32(_mm_slli_epi32(x, 5), _mm_srli_epi32(x, 4), m4, kXorAnd);
    const __m128i d =
        _mm_ternarylogic_epi32(_mm_slli_epi32(x, 18), _mm_srli_epi32(x, 12), m20, kXorAnd);
    const __m128i e = _mm_ternarylogic_epi32(a, _mm_slli_epi32(x, 1), m20, kXorAnd);
    return reinterpret_cast<I4>(_mm_ternarylogic_epi32(e, c, d, kXor3));
#else
    __m128i v = x;
    v = _mm_xor_si128(v, _mm_slli_epi32(v, 13));
    v = _mm_xor_si128(v, _mm_srli_epi32(v, 17));
    v = _mm_xor_si128(v, _mm_slli_epi32(v, 5));
    return reinterpret_cast<I4>(v);
#endif
}
// Generator words read as signed 32-bit integers, scaled to -1..1.
inline F4 noise4(I4 r) noexcept {
    return __builtin_convertvector(r, F4) * splat4(0x1p-31f);
}
inline RegF noiseReg(RegI r) noexcept {
    return __builtin_convertvector(r, RegF) * 0x1p-31f;
}
