#include "chain_simd.h"
#include "chain_steps.h"
#include "sine_kernel.h"

void chainKernel_sse2(const ChainBlock&, ChainChannel* const*, const float* const*, float* const*, int, int);
void chainKernel_avx2(const ChainBlock&, ChainChannel* const*, const float* const*, float* const*, int, int);
void chainKernel_avx512(const ChainBlock&, ChainChannel* const*, const float* const*, float* const*, int, int);

void chainSine_sse2(const float*, float*, int);
void chainSine_avx2(const float*, float*, int);
void chainSine_avx512(const float*, float*, int);

const char* chainTargetName(ChainTarget target) {
    switch (target) {
        case ChainTarget::kSse2: return "SSE2";
        case ChainTarget::kAvx2: return "AVX2";
        case ChainTarget::kAvx512: return "AVX-512";
        default: return "?";
    }
}

bool chainTargetAvailable(ChainTarget target) {
    switch (target) {
        case ChainTarget::kSse2: return true;
#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__)
        // The compiler's checks include the operating system's support for the wider registers.
        case ChainTarget::kAvx2: return __builtin_cpu_supports("avx2");
        case ChainTarget::kAvx512: return __builtin_cpu_supports("avx512f");
#endif
        default: return false;
    }
}

ChainTarget bestChainTarget() {
    if (chainTargetAvailable(ChainTarget::kAvx512)) return ChainTarget::kAvx512;
    if (chainTargetAvailable(ChainTarget::kAvx2)) return ChainTarget::kAvx2;
    return ChainTarget::kSse2;
}

ChainKernel chainKernel(ChainTarget target) {
    switch (target) {
        case ChainTarget::kAvx2: return chainKernel_avx2;
        case ChainTarget::kAvx512: return chainKernel_avx512;
        default: return chainKernel_sse2;
    }
}

ChainSineArray chainSineArray(ChainTarget target) {
    switch (target) {
        case ChainTarget::kAvx2: return chainSine_avx2;
        case ChainTarget::kAvx512: return chainSine_avx512;
        default: return chainSine_sse2;
    }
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
