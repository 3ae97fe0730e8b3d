// The chain split into its recursions (envelope; filter states), run sample by sample with
// the channels side by side in the lanes of one vector, and everything else (input sines,
// cutoff coefficient and damping, clipper, gain), run over vectors of MORVEX_VECTOR_BYTES
// bytes on a stack chunk. The chunk's arrays hold the channels interleaved, frame by frame,
// so that a frame of all channels is one load or store for the recursions. Each SIMD
// translation unit includes this once with its own vector width and defines
// MORVEX_KERNEL_NAME and MORVEX_SINE_NAME; every width runs the equations of
// chain_steps.h, lane by lane, so all give the same bits as the sample-by-sample chain.
#pragma once

#include "chain_simd.h"
#include "chain_steps.h"
#include "sine_kernel.h"

#ifndef MORVEX_VECTOR_BYTES
#error "define MORVEX_VECTOR_BYTES before including chain_kernel.h"
#endif

namespace {

constexpr int kLanes = MORVEX_VECTOR_BYTES / 4;
constexpr int kHalfLanes = kLanes / 2;
constexpr int kChunk = 32;  // frames per stack chunk: its arrays stay in L1
// The first chunk of a block has nothing to overlap its vector work with: keep it short.
constexpr int kFirstChunk = 16;
constexpr int kMinChunk = 8;

typedef float VF __attribute__((vector_size(MORVEX_VECTOR_BYTES)));
typedef unsigned VU __attribute__((vector_size(MORVEX_VECTOR_BYTES)));
typedef int VI __attribute__((vector_size(MORVEX_VECTOR_BYTES)));
typedef float VFHalf __attribute__((vector_size(MORVEX_VECTOR_BYTES / 2)));
typedef unsigned VUHalf __attribute__((vector_size(MORVEX_VECTOR_BYTES / 2)));
typedef int VIHalf __attribute__((vector_size(MORVEX_VECTOR_BYTES / 2)));
typedef double VD __attribute__((vector_size(MORVEX_VECTOR_BYTES)));
typedef unsigned long long VQ __attribute__((vector_size(MORVEX_VECTOR_BYTES)));

template <class V>
inline V load(const float* p) {
    V v;
    __builtin_memcpy(&v, p, sizeof v);
    return v;
}
template <class V>
inline void store(float* p, V v) {
    __builtin_memcpy(p, &v, sizeof v);
}

// Float to double, lane by lane, in one instruction where GCC would split the conversion.
inline VD widen(VFHalf v) {
#if defined(__AVX512F__) && MORVEX_VECTOR_BYTES == 64
    return _mm512_maskz_cvtps_pd(0xff, v);  // every lane; see lowerOf
#elif defined(__AVX__) && MORVEX_VECTOR_BYTES == 32
    return _mm256_cvtps_pd(v);
#else
    return __builtin_convertvector(v, VD);
#endif
}

// sin of kHalfLanes values at once, the fast path only: values beyond kSineFastLimit need
// sineLargeArgument instead.
__attribute__((always_inline)) inline VFHalf sineHalf(VFHalf v) {
    const VFHalf value = __builtin_convertvector(sineOfArgument<VD, VQ>(widen(v)), VFHalf);
    return v == 0.0f ? v : value;  // sin(±0) = ±0
}

// out[i] = sin(in[i]) for i < count (a multiple of kHalfLanes).
inline void sineArray(const float* in, float* out, int count) {
    VIHalf large{};
    for (int i = 0; i < count; i += kHalfLanes) {
        const VFHalf v = load<VFHalf>(in + i);
        large |= (__builtin_bit_cast(VUHalf, v) & 0x7fffffffu) > kSineFastLimitBits;
        store(out + i, sineHalf(v));
    }
    bool any = false;
    for (int j = 0; j < kHalfLanes; ++j) any |= large[j] != 0;
    if (any)
        for (int i = 0; i < count; ++i)
            if ((__builtin_bit_cast(unsigned, in[i]) & 0x7fffffffu) > kSineFastLimitBits) out[i] = sineLargeArgument(in[i]);
}


// sin(a) for 0 <= a <= π/2, kHalfLanes values at once.
__attribute__((always_inline)) inline VFHalf sineFirstQuadrantHalf(VFHalf a) {
    return __builtin_convertvector(sineOfFirstQuadrant<VD, VQ>(widen(a)), VFHalf);
}

// Two channels' halves, interleaved value by value, and back.
inline VF zip(VFHalf a, VFHalf b) {
#if MORVEX_VECTOR_BYTES == 16
    return __builtin_shufflevector(a, b, 0, 2, 1, 3);
#elif MORVEX_VECTOR_BYTES == 32
    return __builtin_shufflevector(a, b, 0, 4, 1, 5, 2, 6, 3, 7);
#else
    return __builtin_shufflevector(a, b, 0, 8, 1, 9, 2, 10, 3, 11, 4, 12, 5, 13, 6, 14, 7, 15);
#endif
}
// Lanes First, First + 2, ...: one channel of an interleaved pair.
template <int First>
inline VFHalf everyOtherLane(VF v) {
#if MORVEX_VECTOR_BYTES == 16
    return __builtin_shufflevector(v, v, First, First + 2);
#elif MORVEX_VECTOR_BYTES == 32
    return __builtin_shufflevector(v, v, First, First + 2, First + 4, First + 6);
#else
    return __builtin_shufflevector(v, v, First, First + 2, First + 4, First + 6, First + 8, First + 10, First + 12,
                                   First + 14);
#endif
}

// The recursions keep one channel per lane of a 4-lane vector (lanes past the channel
// count hold zeros): the same operations as one channel at a time, half the instructions.
typedef float R __attribute__((vector_size(16)));
typedef int RI __attribute__((vector_size(16)));
typedef unsigned RU __attribute__((vector_size(16)));
typedef float RPair __attribute__((vector_size(8)));
typedef double RPairAsDouble __attribute__((vector_size(16)));

// Frame i of an interleaved chunk array, and back. The pair travels as one double: a
// single load that clears the upper lanes.
template <int C>
inline R frameAt(const float* a, int i) {
    if (C == 2) {
        double pair;
        __builtin_memcpy(&pair, a + 2 * i, sizeof pair);
        return __builtin_bit_cast(R, RPairAsDouble{pair, 0.0});
    }
    return R{a[i], 0.0f, 0.0f, 0.0f};
}
template <int C>
inline void storeFrame(float* a, int i, R v) {
    if (C == 2) {
        const double pair = __builtin_bit_cast(RPairAsDouble, v)[0];
        __builtin_memcpy(a + 2 * i, &pair, sizeof pair);
    } else {
        a[i] = v[0];
    }
}

// The frames of one slice, from the recursion's vectors (one frame each) into one vector.
template <int C, class Frame>
inline VFHalf slice(const Frame* frames) {
    constexpr int kFrames = kHalfLanes / C;
    if constexpr (C == 2 && kFrames == 1) {
        return __builtin_shufflevector(frames[0], frames[0], 0, 1);
    } else if constexpr (C == 2 && kFrames == 2) {
        return __builtin_shufflevector(frames[0], frames[1], 0, 1, 4, 5);
    } else if constexpr (C == 2 && kFrames == 4) {
        return __builtin_shufflevector(__builtin_shufflevector(frames[0], frames[1], 0, 1, 4, 5),
                                       __builtin_shufflevector(frames[2], frames[3], 0, 1, 4, 5), 0, 1, 2, 3, 4, 5, 6, 7);
    } else {
        VFHalf v;
        for (int k = 0; k < kFrames; ++k)
            for (int c = 0; c < C; ++c) v[k * C + c] = frames[k][c];
        return v;
    }
}

inline int padTo(int n) { return (n + kLanes - 1) / kLanes * kLanes; }

// Non-finite input samples count as 0.
inline VF finiteOrZero(VF v) {
    const VI finite = (__builtin_bit_cast(VU, v) << 1) < 0xff000000u;
    return finite ? v : VF{};
}

// Frames `from`..`from + frames` of the inputs into x, interleaved; zeros up to the padding.
// `largest` keeps the largest magnitude seen in each lane.
template <int C>
inline void loadInput(const float* const* in, int from, float* x, int frames, VF& largest) {
    int i = 0;
    if (C == 2) {
        for (; i + kHalfLanes <= frames; i += kHalfLanes) {
            const VF v = finiteOrZero(zip(load<VFHalf>(in[0] + from + i), load<VFHalf>(in[1] + from + i)));
            store(x + 2 * i, v);
            largest = upperOf(largest, absolute(v));
        }
    } else {
        for (; i + kLanes <= frames; i += kLanes) {
            const VF v = finiteOrZero(load<VF>(in[0] + from + i));
            store(x + i, v);
            largest = upperOf(largest, absolute(v));
        }
    }
    for (; i < frames; ++i)
        for (int c = 0; c < C; ++c) {
            const float v = isFinite(in[c][from + i]) ? in[c][from + i] : 0.0f;
            x[i * C + c] = v;
            largest[0] = upperOf(largest[0], absolute(v));
        }
    for (int k = C * frames; k < padTo(C * frames); ++k) x[k] = 0.0f;
}

// Whether any lane of v exceeds `limit`.
inline bool anyAbove(VF v, float limit) {
    const VI above = v > limit;
#if defined(__AVX512F__) && MORVEX_VECTOR_BYTES == 64
    typedef int V8 __attribute__((vector_size(32)));
    const V8 folded = __builtin_shufflevector(above, above, 0, 1, 2, 3, 4, 5, 6, 7) |
                      __builtin_shufflevector(above, above, 8, 9, 10, 11, 12, 13, 14, 15);
    return _mm256_movemask_ps(__builtin_bit_cast(X86Floats8, folded)) != 0;
#elif defined(__AVX__) && MORVEX_VECTOR_BYTES == 32
    return _mm256_movemask_ps(__builtin_bit_cast(VF, above)) != 0;
#elif defined(__SSE__) && MORVEX_VECTOR_BYTES == 16
    return _mm_movemask_ps(__builtin_bit_cast(VF, above)) != 0;
#else
    bool any = false;
    for (int j = 0; j < kLanes; ++j) any |= above[j] != 0;
    return any;
#endif
}

// Whether lanes 0..count-1 of a comparison's result are all true.
inline bool firstLanesTrue(RI lanes, int count) {
#if defined(__SSE__)
    const int all = (1 << count) - 1;
    return (_mm_movemask_ps(__builtin_bit_cast(R, lanes)) & all) == all;
#else
    bool every = true;
    for (int c = 0; c < count; ++c) every &= lanes[c] != 0;
    return every;
#endif
}

// One chunk's worth of the per-sample values, for C channels, interleaved.
template <int C>
struct Frames {
    alignas(64) float x[C * kChunk];
    alignas(64) float s[C * kChunk];
    alignas(64) float f[C * kChunk];
    alignas(64) float q[C * kChunk];
};

template <int C>
struct Work {
    Frames<C> chunk[2];  // the one being filtered and the next one
    alignas(64) float envelope[C * kChunk];
    alignas(64) float y[C * kChunk];        // the filter's first half-step, then the output
    alignas(64) float ySecond[C * kChunk];  // its second half-step
};

// How many slices the cutoff's work stays behind the envelope it reads, so that the
// envelope's stores have left the store queue.
constexpr int kCutoffLag = 1;

// The vector work of one chunk in slices of kHalfLanes values, spread evenly over the
// recursion loop of the chunk before, whose every step waits on the one before and leaves
// the processor idle enough to do it on the side.
template <int C>
struct ChunkPreparation {
    // Frames per slice of each kind.
    static constexpr int kStep = kHalfLanes / C;

    const ChainBlock& b;
    Frames<C>& fr;
    const float* envelope;
    int slices, shapeDone = 0, cutoffDone = 0;
    int dampedAtOnce = 0;  // leading slices whose damping cutoffSliceAtOnce stored
    // Whether some sine argument of the shaper may be beyond the vector sine's reach.
    bool largeArguments;

    ChunkPreparation(const ChainBlock& block, Frames<C>& frames, const float* env, int n, bool large)
        : b(block), fr(frames), envelope(env), slices(padTo(C * n) / kHalfLanes), largeArguments(large) {}
    // The shaper's sines of one slice, reduced, waiting for their polynomials.
    struct ReducedShape {
        VD r[2], t[2];  // sin(2g), sin(g)
        VFHalf g;
        int at = -1;
    } reduced;

    // Each slice's work in stages a slice apart (the shaper: reduction, then polynomials;
    // the cutoff: coefficient, then damping). Every stage's inputs are then ready when it
    // is issued: long chains of waiting operations would fill the scheduler and hold up
    // the recursions.
    __attribute__((always_inline)) void shapeSlice() {
        shapePolynomials();
        const int k = shapeDone++ * kHalfLanes;
        reduced.g = shaperArgument(b, load<VFHalf>(fr.x + k));
        // 2g in double is g in double doubled, exactly: one conversion serves both sines.
        const VD g = widen(reduced.g);
        const VD arguments[2] = {g + g, g};
#pragma GCC unroll 2
        for (int j = 0; j < 2; ++j) reduced.r[j] = reduceForSine(arguments[j], reduced.t[j]);
        reduced.at = k;
    }
    __attribute__((always_inline)) void shapePolynomials() {
        if (reduced.at < 0) return;
        VFHalf sines[2];
#pragma GCC unroll 2
        for (int j = 0; j < 2; ++j)
            sines[j] = __builtin_convertvector(sineOfReduced<VD, VQ>(reduced.r[j], __builtin_bit_cast(VQ, reduced.t[j])), VFHalf);
        // g = ±0 shapes to ±0 (the signed sines give +0 for -0): the only case to mend.
        const VFHalf g = reduced.g;
        store(fr.s + reduced.at, g == 0.0f ? g : shaperMix(b, sines[0], sines[1]));
        reduced.at = -1;
    }
    // The envelope of the slice's frames must be known.
    __attribute__((always_inline)) void cutoffSlice() {
        const int k = cutoffDone++ * kHalfLanes;
        store(fr.f + k, cutoffCoefficient(b, load<VFHalf>(envelope + k), sineFirstQuadrantHalf));
        if (k > dampedAtOnce * kHalfLanes) store(fr.q + k - kHalfLanes, damping(b, load<VFHalf>(fr.f + k - kHalfLanes)));
    }
    // Once frame i's envelope is stored: the shaper keeps pace with the frames, the cutoff
    // one slice behind the envelope, so that its values have left the store queue.
    __attribute__((always_inline)) void afterFrame(int i) {
        if (shapeDone < slices && shapeDone * kHalfLanes <= (i + 1) * C) shapeSlice();
        if ((cutoffDone + 1 + kCutoffLag) * kHalfLanes <= (i + 1) * C) cutoffSlice();
    }
    // A slice whose envelope is at hand in registers, with nothing beside it to crowd out:
    // the coefficient and the damping at once, with no store of the envelope to wait for.
    __attribute__((always_inline)) void cutoffSliceAtOnce(VFHalf envelopes) {
        const int k = cutoffDone++ * kHalfLanes;
        const VFHalf f = cutoffCoefficient(b, envelopes, sineFirstQuadrantHalf);
        store(fr.f + k, f);
        store(fr.q + k, damping(b, f));
        dampedAtOnce = cutoffDone;
    }
    __attribute__((always_inline)) void finish() {
        while (shapeDone < slices) shapeSlice();
        shapePolynomials();
        while (cutoffDone < slices) cutoffSlice();
        if (slices > dampedAtOnce) store(fr.q + (slices - 1) * kHalfLanes, damping(b, load<VFHalf>(fr.f + (slices - 1) * kHalfLanes)));
        // The values whose arguments were too large for the vector sine, again with the
        // exact one.
        if (largeArguments)
            for (int k = 0; k < slices * kHalfLanes; ++k) fr.s[k] = shaped(b, fr.x[k], chainSine);
    }
};

// Channel c of the chunk's clipped output into out[c], for the channels in `mine`; when
// both outputs are one buffer, the second channel's samples are the ones left there.
template <int C>
inline void writeOutput(const float* z, float* const* out, int at, int frames, const bool* mine) {
    if (C == 2 && mine[0] && mine[1]) {
        int i = 0;
        for (; i + kHalfLanes <= frames; i += kHalfLanes) {
            const VF v = load<VF>(z + 2 * i);
            store(out[0] + at + i, everyOtherLane<0>(v));
            store(out[1] + at + i, everyOtherLane<1>(v));
        }
        for (; i < frames; ++i) out[0][at + i] = z[2 * i], out[1][at + i] = z[2 * i + 1];
        return;
    }
    for (int c = 0; c < C; ++c)
        if (mine[c])
            for (int i = 0; i < frames; ++i) out[c][at + i] = z[i * C + c];
}

// Chunk by chunk: the filter recursion of a chunk runs together with the next chunk's
// envelope recursion (independent chains, so they overlap) and that chunk's vector work;
// then the chunk's clipper. Reading the next chunk's input before writing this chunk's
// output is safe for the buffers the caller lets through.
template <int C, int Mode>
void runChannels(const ChainBlock& block, ChainChannel* const* state, const float* const* in, float* const* out,
                 int frames) {
    const ChainBlock b = block;  // a copy that no store can reach, so its values stay in registers
    Work<C> w;
    const R atk = R{} + b.envAtk, dec = R{} + b.envDec;
    R low{}, band{}, envelope{};  // the envelope recursion runs one chunk ahead of the filter
    for (int c = 0; c < C; ++c) low[c] = state[c]->low, band[c] = state[c]->band, envelope[c] = state[c]->envelope;
    R chunkEnvelope = envelope;  // at the start of the chunk being filtered

    // Short blocks in short chunks: the first chunk's vector work and the last chunk's
    // filtering overlap with nothing, and equal chunks balance the rest.
    const int chunk = frames >= 4 * kChunk ? kChunk : (frames / 4 < kMinChunk ? kMinChunk : (frames / 4 + 3) / 4 * 4);
    const int firstChunk = chunk < kFirstChunk ? chunk : kFirstChunk;
    constexpr int kStep = ChunkPreparation<C>::kStep;
    // Inputs up to this magnitude keep the shaper's arguments, (Pre Amp·8·x)·2, within the
    // vector sine's reach: rounding keeps the order of magnitudes, and the margin covers the
    // rounding of this quotient. Beyond it, a chunk takes the exact sine as well.
    const float safeInput = (kSineFastLimit * 0.5f / b.preAmp8) * (1.0f - 0x1p-20f);
    VF largest{};
    int cur = 0, n = frames < firstChunk ? frames : firstChunk;
    {
        // No filtering yet to overlap with: the vector work goes along with the envelope.
        loadInput<C>(in, 0, w.chunk[cur].x, n, largest);
        for (int k = C * n; k < padTo(C * n); ++k) w.envelope[k] = 0.0f;
        ChunkPreparation<C> first(b, w.chunk[cur], w.envelope, n, anyAbove(largest, safeInput));
        int i = 0;
        for (; i + kStep <= n; i += kStep) {
            R steps[kStep];
            for (int k = 0; k < kStep; ++k) {
                envelope = envelopeStep(envelope, frameAt<C>(w.chunk[cur].x, i + k), atk, dec);
                storeFrame<C>(w.envelope, i + k, envelope);
                steps[k] = envelope;
            }
            first.shapeSlice();
            first.cutoffSliceAtOnce(slice<C>(steps));
        }
        for (; i < n; ++i) {
            envelope = envelopeStep(envelope, frameAt<C>(w.chunk[cur].x, i), atk, dec);
            storeFrame<C>(w.envelope, i, envelope);
            first.afterFrame(i);
        }
        first.finish();
    }

    for (int start = 0; start < frames;) {
        const Frames<C>& now = w.chunk[cur];
        Frames<C>& next = w.chunk[cur ^ 1];
        const int nextStart = start + n;
        const int nextN = frames - nextStart < chunk ? frames - nextStart : chunk;
        loadInput<C>(in, nextStart, next.x, nextN, largest);
        for (int k = C * nextN; k < padTo(C * nextN); ++k) w.envelope[k] = 0.0f;
        ChunkPreparation<C> prepare(b, next, w.envelope, nextN, anyAbove(largest, safeInput));
        const R lowAtStart = low, bandAtStart = band;
        R afterChunk = envelope;  // the envelope at this chunk's end

        const int both = n < nextN ? n : nextN;
        // The recursion alone; the mean of the two half-steps waits for the clipper's vectors.
        auto filterFrame = [&](int j) {
            const R s = frameAt<C>(now.s, j), f = frameAt<C>(now.f, j), q = frameAt<C>(now.q, j);
            storeFrame<C>(w.y, j, filterHalfStep<Mode>(low, band, s, f, q));
            storeFrame<C>(w.ySecond, j, filterHalfStep<Mode>(low, band, s, f, q));
        };
        auto frame = [&](int j) {
            filterFrame(j);
            envelope = envelopeStep(envelope, frameAt<C>(next.x, j), atk, dec);
            storeFrame<C>(w.envelope, j, envelope);
        };
        int i = 0;
        // In whole steps the pace of the vector work is fixed: one slice of each kind.
        for (; i + kStep <= both; i += kStep) {
#pragma GCC unroll 8
            for (int k = 0; k < kStep; ++k) {
                frame(i + k);
                if (k == 0) prepare.shapeSlice();
                if (k == kStep - 1 && i >= kCutoffLag * kStep) prepare.cutoffSlice();
            }
        }
        for (; i < both; ++i) {
            frame(i);
            prepare.afterFrame(i);
        }
        for (int j = i; j < n; ++j) filterFrame(j);
        for (int j = i; j < nextN; ++j) {
            envelope = envelopeStep(envelope, frameAt<C>(next.x, j), atk, dec);
            storeFrame<C>(w.envelope, j, envelope);
            prepare.afterFrame(j);
        }

        for (int k = C * n; k < padTo(C * n); ++k) w.y[k] = w.ySecond[k] = 0.0f;
        for (int k = 0; k < padTo(C * n); k += kLanes)
            store(w.y + k, clipped(b, filterOutput(load<VF>(w.y + k), load<VF>(w.ySecond + k))));
        const RU bits[3] = {__builtin_bit_cast(RU, afterChunk), __builtin_bit_cast(RU, low), __builtin_bit_cast(RU, band)};
        const RI finiteLanes = ((bits[0] << 1) < 0xff000000u) & ((bits[1] << 1) < 0xff000000u) & ((bits[2] << 1) < 0xff000000u);
        if (__builtin_expect(firstLanesTrue(finiteLanes, C), 1)) {
            constexpr bool kEveryChannel[2] = {true, true};
            writeOutput<C>(w.y, out, start, n, kEveryChannel);
        } else {
            bool finite[C];
            for (int c = 0; c < C; ++c) finite[c] = finiteLanes[c] != 0;
            writeOutput<C>(w.y, out, start, n, finite);
            for (int c = 0; c < C; ++c) {
                if (finite[c]) continue;
                // A state that turned non-finite stays so to the chunk's end; the chain then
                // resets at the sample where it happened, which the exact path finds.
                ChainChannel& st = *state[c];
                st = {chunkEnvelope[c], lowAtStart[c], bandAtStart[c]};
                float x[kChunk];
                for (int j = 0; j < n; ++j) x[j] = now.x[j * C + c];
                chainExact(b, st, x, out[c] + start, n);
                low[c] = st.low, band[c] = st.band;
                // The next chunk's envelope, and so its cutoff, start from where the exact path
                // left the envelope.
                afterChunk[c] = st.envelope;
                float e = st.envelope;
                for (int j = 0; j < nextN; ++j) w.envelope[j * C + c] = e = envelopeStep(e, next.x[j * C + c], b.envAtk, b.envDec);
                envelope[c] = e;
                prepare.cutoffDone = 0;
            }
            // One buffer for both outputs keeps the second channel's samples.
            if constexpr (C == 2)
                if (!finite[0] && finite[1] && out[0] == out[1]) writeOutput<C>(w.y, out, start, n, finite);
        }
        prepare.finish();
        chunkEnvelope = afterChunk;
        cur ^= 1;
        start = nextStart;
        n = nextN;
    }

    for (int c = 0; c < C; ++c) *state[c] = {envelope[c], low[c], band[c]};
}

template <int C>
void runMode(const ChainBlock& b, ChainChannel* const* state, const float* const* in, float* const* out,
             int frames) {
    withMode(b.mode, [&](auto mode) { runChannels<C, decltype(mode)::value>(b, state, in, out, frames); });
}

}  // namespace

void MORVEX_SINE_NAME(const float* in, float* out, int count) {
    alignas(64) float a[kChunk], b[kChunk];
    for (int start = 0; start < count; start += kChunk) {
        const int n = count - start < kChunk ? count - start : kChunk;
        const int padded = (n + kLanes - 1) / kLanes * kLanes;
        for (int i = 0; i < padded; ++i) a[i] = i < n ? in[start + i] : 0.0f;
        sineArray(a, b, padded);
        for (int i = 0; i < n; ++i) out[start + i] = b[i];
    }
}

void MORVEX_KERNEL_NAME(const ChainBlock& block, ChainChannel* const* state, const float* const* in,
                        float* const* out, int channels, int frames) {
    if (channels == 2)
        runMode<2>(block, state, in, out, frames);
    else
        runMode<1>(block, state, in, out, frames);
}
