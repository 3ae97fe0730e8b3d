// The chain's per-sample equations, written once over a value type T: float for the
// sample-by-sample path, GCC vectors (one sample per lane) for the kernels. Each line is
// the same IEEE operation in every instantiation, so every path gives the same bits.
//
// Free of namespace std, with internal linkage: the SIMD translation units compile this with
// wider instruction sets, and their copies must stay their own. The processor's intrinsics
// are never emitted out of line, so every translation unit may include them.
#pragma once

#include "chain_simd.h"

#if defined(__SSE__)
#include <immintrin.h>
#endif

namespace {

inline float absolute(float v) { return __builtin_fabsf(v); }
template <class V>
inline V absolute(V v) {
    typedef unsigned U __attribute__((vector_size(sizeof(V))));
    return __builtin_bit_cast(V, __builtin_bit_cast(U, v) & 0x7fffffffu);
}

inline bool isFinite(float v) { return __builtin_bit_cast(unsigned, v) << 1 < 0xff000000u; }

template <class T>
inline T splat(float v) {
    typedef unsigned U __attribute__((vector_size(sizeof(T))));
    return __builtin_bit_cast(T, U{} | __builtin_bit_cast(unsigned, v));
}
template <>
inline float splat<float>(float v) {
    return v;
}

// a < b ? a : b and a > b ? a : b, NaN giving b; x86's own minimum and maximum do exactly
// that, in one instruction where the comparison and the selection take two or three.
template <class T>
inline T lowerOf(T a, T b) {
    return a < b ? a : b;
}
template <class T>
inline T upperOf(T a, T b) {
    return a > b ? a : b;
}
#if defined(__SSE__)
typedef float X86Floats4 __attribute__((vector_size(16)));
inline X86Floats4 lowerOf(X86Floats4 a, X86Floats4 b) { return _mm_min_ps(a, b); }
inline X86Floats4 upperOf(X86Floats4 a, X86Floats4 b) { return _mm_max_ps(a, b); }
#endif
#if defined(__AVX__)
typedef float X86Floats8 __attribute__((vector_size(32)));
inline X86Floats8 lowerOf(X86Floats8 a, X86Floats8 b) { return _mm256_min_ps(a, b); }
inline X86Floats8 upperOf(X86Floats8 a, X86Floats8 b) { return _mm256_max_ps(a, b); }
#endif
#if defined(__AVX512F__)
typedef float X86Floats16 __attribute__((vector_size(64)));
// The zero-masked forms with every lane selected: GCC's unmasked ones start from an
// "undefined" register that its own uninitialised-value warning trips over.
inline X86Floats16 lowerOf(X86Floats16 a, X86Floats16 b) { return _mm512_maskz_min_ps(0xffff, a, b); }
inline X86Floats16 upperOf(X86Floats16 a, X86Floats16 b) { return _mm512_maskz_max_ps(0xffff, a, b); }
#endif

// envelope = envelope + a·(|x| − envelope), a = Env Dec while |x| is below it, else Env Atk
template <class T>
inline T envelopeStep(T envelope, T x, T atk, T dec) {
    const T d = absolute(x) - envelope;
    const T a = d < 0.0f ? dec : atk;
    return envelope + a * d;
}

// s = sin(2g)·Shape + sin(g)·(1 − Shape), g = (Pre Amp·8)·x; split for callers that
// compute the sines in stages.
template <class T>
inline T shaperArgument(const ChainBlock& b, T x) {
    return b.preAmp8 * x;
}
template <class T>
inline T shaperMix(const ChainBlock& b, T sineOfTwice, T sineOfOnce) {
    return sineOfTwice * b.shape + sineOfOnce * b.oneMinusShape;
}
template <class T, class Sine>
__attribute__((always_inline)) inline T shaped(const ChainBlock& b, T x, Sine sine) {
    const T g = shaperArgument(b, x);
    return shaperMix(b, sine(g * 2.0f), sine(g));
}

// f = sin(u·π)·2, u = clamp(((Env·envelope)·2 + Cutoff)·0.25, 0, 0.25). u·π lies in
// 0..π/4, where `sine` needs no argument reduction.
template <class T, class Sine>
__attribute__((always_inline)) inline T cutoffCoefficient(const ChainBlock& b, T envelope, Sine sine) {
    const T u = lowerOf(upperOf(((b.env * envelope) * 2.0f + b.cutoff) * 0.25f, T{}), splat<T>(0.25f));
    return sine(u * 3.1415927f) * 2.0f;
}

// q = fmin(dampingLimit, fmin(2, 2/f − f·0.5)). dampingLimit never exceeds 2, so the
// bound 2 is already in it; and t, with f in 0..√2, is never NaN.
template <class T>
inline T damping(const ChainBlock& b, T f) {
    const T t = 2.0f / f - f * 0.5f;
    return lowerOf(t, splat<T>(b.dampingLimit));
}

// One half-step of the state-variable filter, returning the output the mode takes.
template <int Mode, class T>
__attribute__((always_inline)) inline T filterHalfStep(T& low, T& band, T s, T f, T q) {
    const T notch = s - q * band;  // notch = s − q·band
    low = f * band + low;
    const T high = notch - low;
    band = high * f + band;
    if (Mode == 1) return high;
    if (Mode == 2) return band;
    if (Mode == 3) return notch;
    if (Mode == 4) return low - high;  // peak
    return low;
}

// y = (o1 + o2)·0.5 over the filter's two half-steps per sample
template <class T>
inline T filterOutput(T first, T second) {
    return (first + second) * 0.5f;
}
template <int Mode, class T>
__attribute__((always_inline)) inline T filterStep(T& low, T& band, T s, T f, T q) {
    const T first = filterHalfStep<Mode>(low, band, s, f, q);
    const T second = filterHalfStep<Mode>(low, band, s, f, q);
    return filterOutput(first, second);
}

// z = ((k + |y|)·y) / (((k − 1)·|y| + y·y) + 1), clamped to −1..1, times Post Amp
template <class T>
inline T clipped(const ChainBlock& b, T y) {
    const T ay = absolute(y);
    const T z = ((b.drive + ay) * y) / ((b.driveMinusOne * ay + y * y) + 1.0f);
    return b.postAmp * lowerOf(upperOf(z, splat<T>(-1.0f)), splat<T>(1.0f));
}

// Calls f(ModeTag<m>{}) for the filter mode m, so that each mode gets its own loop.
template <int M>
struct ModeTag {
    static constexpr int value = M;
};
template <class F>
__attribute__((always_inline)) inline void withMode(int mode, F f) {
    switch (mode) {
        case 1: return f(ModeTag<1>{});
        case 2: return f(ModeTag<2>{});
        case 3: return f(ModeTag<3>{});
        case 4: return f(ModeTag<4>{});
        default: return f(ModeTag<0>{});
    }
}

}  // namespace
