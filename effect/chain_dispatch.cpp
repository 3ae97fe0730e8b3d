#include <atomic>
#include <limits>

#include <time.h>

#include "chain_simd.h"
#include "chain_steps.h"
#include "denormal_guard.h"
#include "sine_kernel.h"

#if defined(__aarch64__)
// Every 64-bit ARM processor has NEON: one kernel, nothing to pick.
void chainKernel_neon(const ChainBlock&, ChainChannel* const*, const float* const*, float* const*, int, int);
void chainSine_neon(const float*, float*, int);
#else
void chainKernel_sse2(const ChainBlock&, ChainChannel* const*, const float* const*, float* const*, int, int);
void chainKernel_avx2(const ChainBlock&, ChainChannel* const*, const float* const*, float* const*, int, int);
void chainKernel_avx512(const ChainBlock&, ChainChannel* const*, const float* const*, float* const*, int, int);
void chainKernel_avx512vl(const ChainBlock&, ChainChannel* const*, const float* const*, float* const*, int, int);

void chainSine_sse2(const float*, float*, int);
void chainSine_avx2(const float*, float*, int);
void chainSine_avx512(const float*, float*, int);
void chainSine_avx512vl(const float*, float*, int);
#endif

const char* chainTargetName(ChainTarget target) {
    switch (target) {
        case ChainTarget::kSse2: return "SSE2";
        case ChainTarget::kAvx2: return "AVX2";
        case ChainTarget::kAvx512: return "AVX-512";
        case ChainTarget::kAvx512Vl: return "AVX-512VL";
        case ChainTarget::kNeon: return "NEON";
        default: return "?";
    }
}

bool chainTargetAvailable(ChainTarget target) {
#if defined(__aarch64__)
    return target == ChainTarget::kNeon;
#endif
    switch (target) {
        case ChainTarget::kSse2: return true;
#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__)
        // The compiler's checks include the operating system's support for the wider registers.
        case ChainTarget::kAvx2: return __builtin_cpu_supports("avx2");
        case ChainTarget::kAvx512: return __builtin_cpu_supports("avx512f");
        case ChainTarget::kAvx512Vl: return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl");
#endif
        default: return false;
    }
}

namespace {

// The C library's monotonic clock, not the C++ library's: the Linux modules link no C++
// runtime library.
long long nowNanoseconds() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000000000LL + now.tv_nsec;
}

// Every target gives the same bits, so the choice is about speed only, and the widest is
// not always the fastest (some processors slow down for the widest vectors, or fuse two
// execution ports into one for them). Each available kernel runs rounds on noise, through a
// setting that uses every stage, at a long and a short block; its least time of a round
// counts, and the least of those wins. In each pass the kernels run one after the other,
// the widest last, since a processor may stay slower for a while after 512-bit operations;
// the passes repeat, so that a slow spell of a shared machine, which can last as long as
// one kernel's rounds, does not decide the choice.
ChainTarget fastestAvailableTarget() {
    constexpr int kTargets = static_cast<int>(ChainTarget::kCount);
    constexpr int kFrames = 512, kShortFrames = 32, kPasses = 4, kRoundsPerPass = 4;
    int available = 0, fastest = -1;
    for (int t = 0; t < kTargets; ++t) {
        if (!chainTargetAvailable(static_cast<ChainTarget>(t))) continue;
        ++available;
        if (fastest < 0) fastest = t;
    }
    if (available == 1) return static_cast<ChainTarget>(fastest);

    float in[2][kFrames], out[2][kFrames];
    unsigned seed = 1;
    for (auto& channel : in)
        for (float& v : channel) {
            seed = seed * 1664525u + 1013904223u;
            v = static_cast<float>(static_cast<int>(seed >> 8) - (1 << 23)) * 0x1p-23f;
        }
    ChainBlock block{};
    block.preAmp8 = 4.0f, block.shape = 0.3f, block.oneMinusShape = 0.7f, block.env = 0.5f, block.cutoff = 0.4f;
    block.envAtk = 0.9f, block.envDec = 0.1f, block.dampingLimit = 0.17f, block.drive = 2.4f;
    block.driveMinusOne = 1.4f, block.postAmp = 0.5f, block.mode = 2;
    const float* ins[2] = {in[0], in[1]};
    float* outs[2] = {out[0], out[1]};

    const DenormalsFlushed flushed;
    long long best[kTargets];
    for (auto& b : best) b = std::numeric_limits<long long>::max();
    for (int pass = 0; pass < kPasses; ++pass)
        for (int t = 0; t < kTargets; ++t) {
            if (!chainTargetAvailable(static_cast<ChainTarget>(t))) continue;
            const ChainKernel kernel = chainKernel(static_cast<ChainTarget>(t));
            for (int round = 0; round < kRoundsPerPass; ++round) {
                ChainChannel state[2];
                ChainChannel* states[2] = {&state[0], &state[1]};
                const long long start = nowNanoseconds();
                kernel(block, states, ins, outs, 2, kFrames);
                for (int at = 0; at < kFrames; at += kShortFrames) {
                    const float* shortIns[2] = {in[0] + at, in[1] + at};
                    float* shortOuts[2] = {out[0] + at, out[1] + at};
                    kernel(block, states, shortIns, shortOuts, 2, kShortFrames);
                }
                const long long took = nowNanoseconds() - start;
                if (took < best[t]) best[t] = took;
            }
        }
    for (int t = 0; t < kTargets; ++t)
        if (best[t] < best[fastest]) fastest = t;
    return static_cast<ChainTarget>(fastest);
}

}  // namespace

ChainTarget bestChainTarget() {
    // Measured once; constant-initialised, so no guarded static (the modules carry no C++
    // runtime for one). Effects created at the same moment may each measure: the same bits
    // come out whichever they pick.
    static std::atomic<int> fastest{-1};
    int target = fastest.load(std::memory_order_relaxed);
    if (target < 0) {
        target = static_cast<int>(fastestAvailableTarget());
        fastest.store(target, std::memory_order_relaxed);
    }
    return static_cast<ChainTarget>(target);
}

ChainKernel chainKernel(ChainTarget target) {
#if defined(__aarch64__)
    (void)target;
    return chainKernel_neon;
#else
    switch (target) {
        case ChainTarget::kAvx2: return chainKernel_avx2;
        case ChainTarget::kAvx512: return chainKernel_avx512;
        case ChainTarget::kAvx512Vl: return chainKernel_avx512vl;
        default: return chainKernel_sse2;
    }
#endif
}

ChainSineArray chainSineArray(ChainTarget target) {
#if defined(__aarch64__)
    (void)target;
    return chainSine_neon;
#else
    switch (target) {
        case ChainTarget::kAvx2: return chainSine_avx2;
        case ChainTarget::kAvx512: return chainSine_avx512;
        case ChainTarget::kAvx512Vl: return chainSine_avx512vl;
        default: return chainSine_sse2;
    }
#endif
}

namespace {

template <int Mode>
void exactChannel(const ChainBlock& b, ChainChannel& st, const float* in, float* out, int frames) {
    for (int i = 0; i < frames; ++i) {
        const float x = isFinite(in[i]) ? in[i] : 0.0f;
        st.envelope = envelopeStep(st.envelope, x, b.envAtk, b.envDec);
        const float s = shaped(b, x, chainSine);
        const float f = cutoffCoefficient(b, st.envelope, chainSine);
        const float y = filterStep<Mode>(st.low, st.band, s, f, damping(b, f));
        out[i] = clipped(b, y);
        if (!isFinite(st.envelope) || !isFinite(st.low) || !isFinite(st.band)) st = ChainChannel{};
    }
}

}  // namespace

void chainExact(const ChainBlock& b, ChainChannel& st, const float* in, float* out, int frames) {
    withMode(b.mode, [&](auto mode) { exactChannel<decltype(mode)::value>(b, st, in, out, frames); });
}

ChainCoefficients chainCoefficients(const ChainBlock& b, float envelope) {
    const float f = cutoffCoefficient(b, envelope, chainSine);
    return {f, damping(b, f)};
}
