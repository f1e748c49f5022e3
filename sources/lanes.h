#pragma once

// Lanes of doubles: several voices' values side by side, one voice to a lane. Every operation
// is the IEEE operation the one-voice code performs, lane by lane, so a lane computes exactly
// what its voice computes alone (floating-point contraction is off wherever this is used).
//
// The lane types live in an unnamed namespace: each unit built for its own instruction set
// keeps its own copy, so no code built for a wider set can stand in for another unit's.

#include <emmintrin.h>

#include <type_traits>
#ifdef __AVX2__
#include <immintrin.h>
#endif

// What the one-voice code and the lanes share: written once for both, double or a lane type.
namespace lane {

template <class V, class M>
[[gnu::always_inline]] inline V select(M mask, V a, V b)
{
    if constexpr (std::is_same_v<V, double>)
        return mask ? a : b;
    else
        return V::select(mask, a, b);
}

template <class V>
[[gnu::always_inline]] inline auto isNan(V x)
{
    if constexpr (std::is_same_v<V, double>)
        return x != x;
    else
        return V::unordered(x, x);
}

}  // namespace lane

namespace {

// Four 32-bit integers (lanes of two use the first two).
struct LaneInts {
    __m128i v;

    LaneInts() = default;
    explicit LaneInts(__m128i x) : v(x) {}
    explicit LaneInts(int x) : v(_mm_set1_epi32(x)) {}
    static LaneInts load(const int* p) { return LaneInts(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))); }
    void store(int* p) const { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

    friend LaneInts operator+(LaneInts a, LaneInts b) { return LaneInts(_mm_add_epi32(a.v, b.v)); }
    friend LaneInts operator&(LaneInts a, LaneInts b) { return LaneInts(_mm_and_si128(a.v, b.v)); }
    friend LaneInts operator|(LaneInts a, LaneInts b) { return LaneInts(_mm_or_si128(a.v, b.v)); }
    // Logical: the phases are unsigned.
    friend LaneInts operator>>(LaneInts a, int n) { return LaneInts(_mm_srli_epi32(a.v, n)); }
    friend LaneInts operator==(LaneInts a, LaneInts b) { return LaneInts(_mm_cmpeq_epi32(a.v, b.v)); }
    friend LaneInts operator>(LaneInts a, LaneInts b) { return LaneInts(_mm_cmpgt_epi32(a.v, b.v)); }
    friend LaneInts operator<(LaneInts a, LaneInts b) { return LaneInts(_mm_cmpgt_epi32(b.v, a.v)); }
    LaneInts operator~() const { return LaneInts(_mm_xor_si128(v, _mm_set1_epi32(-1))); }
    static LaneInts select(LaneInts mask, LaneInts a, LaneInts b)
    {
        return LaneInts(_mm_or_si128(_mm_and_si128(mask.v, a.v), _mm_andnot_si128(mask.v, b.v)));
    }
    int bits() const { return _mm_movemask_ps(_mm_castsi128_ps(v)); }
};

struct Lanes2 {
    static constexpr int width = 2;
    using Mask = Lanes2;  // all bits of a lane set, or none
    __m128d v;

    Lanes2() = default;
    explicit Lanes2(__m128d x) : v(x) {}
    Lanes2(double x) : v(_mm_set1_pd(x)) {}
    static Lanes2 load(const double* p) { return Lanes2(_mm_loadu_pd(p)); }
    void store(double* p) const { _mm_storeu_pd(p, v); }
    // The lanes' doubles at base[index] each.
    static Lanes2 gather(const double* base, LaneInts index)
    {
        const int i0 = _mm_cvtsi128_si32(index.v);
        const int i1 = _mm_cvtsi128_si32(_mm_srli_si128(index.v, 4));
        return Lanes2(_mm_loadh_pd(_mm_load_sd(base + i0), base + i1));
    }

    friend Lanes2 operator+(Lanes2 a, Lanes2 b) { return Lanes2(_mm_add_pd(a.v, b.v)); }
    friend Lanes2 operator-(Lanes2 a, Lanes2 b) { return Lanes2(_mm_sub_pd(a.v, b.v)); }
    friend Lanes2 operator*(Lanes2 a, Lanes2 b) { return Lanes2(_mm_mul_pd(a.v, b.v)); }
    friend Lanes2 operator/(Lanes2 a, Lanes2 b) { return Lanes2(_mm_div_pd(a.v, b.v)); }
    Lanes2 operator-() const { return Lanes2(_mm_xor_pd(v, _mm_set1_pd(-0.0))); }
    friend Mask operator<(Lanes2 a, Lanes2 b) { return Lanes2(_mm_cmplt_pd(a.v, b.v)); }
    friend Mask operator<=(Lanes2 a, Lanes2 b) { return Lanes2(_mm_cmple_pd(a.v, b.v)); }
    friend Mask operator>(Lanes2 a, Lanes2 b) { return Lanes2(_mm_cmpgt_pd(a.v, b.v)); }
    friend Mask operator>=(Lanes2 a, Lanes2 b) { return Lanes2(_mm_cmpge_pd(a.v, b.v)); }
    friend Mask operator|(Mask a, Mask b) { return Lanes2(_mm_or_pd(a.v, b.v)); }
    friend Mask operator&(Mask a, Mask b) { return Lanes2(_mm_and_pd(a.v, b.v)); }
    static Mask unordered(Lanes2 a, Lanes2 b) { return Lanes2(_mm_cmpunord_pd(a.v, b.v)); }
    static Mask fromInts(LaneInts m) { return Lanes2(_mm_castsi128_pd(_mm_unpacklo_epi32(m.v, m.v))); }
    static Lanes2 select(Mask m, Lanes2 a, Lanes2 b)
    {
        return Lanes2(_mm_or_pd(_mm_and_pd(m.v, a.v), _mm_andnot_pd(m.v, b.v)));
    }
    int bits() const { return _mm_movemask_pd(v); }
    // Toward zero, for values that fit.
    LaneInts truncate() const { return LaneInts(_mm_cvttpd_epi32(v)); }
};

#ifdef __AVX2__
struct Lanes4 {
    static constexpr int width = 4;
    using Mask = Lanes4;
    __m256d v;

    Lanes4() = default;
    explicit Lanes4(__m256d x) : v(x) {}
    Lanes4(double x) : v(_mm256_set1_pd(x)) {}
    static Lanes4 load(const double* p) { return Lanes4(_mm256_loadu_pd(p)); }
    void store(double* p) const { _mm256_storeu_pd(p, v); }
    static Lanes4 gather(const double* base, LaneInts index)
    {
        // Four plain loads: cheaper than the gather instruction on the processors at hand.
        alignas(16) int i[4];
        index.store(i);
        const __m128d lo = _mm_loadh_pd(_mm_load_sd(base + i[0]), base + i[1]);
        const __m128d hi = _mm_loadh_pd(_mm_load_sd(base + i[2]), base + i[3]);
        return Lanes4(_mm256_insertf128_pd(_mm256_castpd128_pd256(lo), hi, 1));
    }

    friend Lanes4 operator+(Lanes4 a, Lanes4 b) { return Lanes4(_mm256_add_pd(a.v, b.v)); }
    friend Lanes4 operator-(Lanes4 a, Lanes4 b) { return Lanes4(_mm256_sub_pd(a.v, b.v)); }
    friend Lanes4 operator*(Lanes4 a, Lanes4 b) { return Lanes4(_mm256_mul_pd(a.v, b.v)); }
    friend Lanes4 operator/(Lanes4 a, Lanes4 b) { return Lanes4(_mm256_div_pd(a.v, b.v)); }
    Lanes4 operator-() const { return Lanes4(_mm256_xor_pd(v, _mm256_set1_pd(-0.0))); }
    friend Mask operator<(Lanes4 a, Lanes4 b) { return Lanes4(_mm256_cmp_pd(a.v, b.v, _CMP_LT_OQ)); }
    friend Mask operator<=(Lanes4 a, Lanes4 b) { return Lanes4(_mm256_cmp_pd(a.v, b.v, _CMP_LE_OQ)); }
    friend Mask operator>(Lanes4 a, Lanes4 b) { return Lanes4(_mm256_cmp_pd(a.v, b.v, _CMP_GT_OQ)); }
    friend Mask operator>=(Lanes4 a, Lanes4 b) { return Lanes4(_mm256_cmp_pd(a.v, b.v, _CMP_GE_OQ)); }
    friend Mask operator|(Mask a, Mask b) { return Lanes4(_mm256_or_pd(a.v, b.v)); }
    friend Mask operator&(Mask a, Mask b) { return Lanes4(_mm256_and_pd(a.v, b.v)); }
    static Mask unordered(Lanes4 a, Lanes4 b) { return Lanes4(_mm256_cmp_pd(a.v, b.v, _CMP_UNORD_Q)); }
    static Mask fromInts(LaneInts m) { return Lanes4(_mm256_castsi256_pd(_mm256_cvtepi32_epi64(m.v))); }
    static Lanes4 select(Mask m, Lanes4 a, Lanes4 b) { return Lanes4(_mm256_blendv_pd(b.v, a.v, m.v)); }
    int bits() const { return _mm256_movemask_pd(v); }
    LaneInts truncate() const { return LaneInts(_mm256_cvttpd_epi32(v)); }
};
#endif

// A lane mask from one flag per lane.
template <class V>
typename V::Mask laneMask(const bool* flags)
{
    double m[V::width];
    for (int i = 0; i < V::width; ++i) m[i] = flags[i] ? -1.0 : 0.0;
    // -1.0 has its sign bit set; the comparison turns it into a whole lane.
    return V::load(m) < V(0.0);
}

}  // namespace
