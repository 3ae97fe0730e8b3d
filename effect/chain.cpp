#include "chain.h"

#include <cstdint>

#include "denormal_guard.h"
#include "sine_kernel.h"

namespace {

// The filter's damping bound and the clipper's positive denominator hold within the range
// only; NaN reads as the minimum.
float clampToRange(float v, const ParameterInfo& p) { return v > p.minimum ? (v < p.maximum ? v : p.maximum) : p.minimum; }

bool overlap(const float* a, const float* b, int frames) {
    const auto x = reinterpret_cast<std::uintptr_t>(a), y = reinterpret_cast<std::uintptr_t>(b);
    const std::uintptr_t bytes = static_cast<std::uintptr_t>(frames) * sizeof(float);
    return x < y + bytes && y < x + bytes;
}
bool sameOrApart(const float* a, const float* b, int frames) { return a == b || !overlap(a, b, frames); }

ChainBlock chainBlock(const BlockParams& params) {
    std::array<float, kNumParams> p;
    for (std::size_t i = 0; i < p.size(); ++i) p[i] = clampToRange(params.values[i], kParameters[i]);
    ChainBlock b;
    b.preAmp8 = p[kPreAmp] * 8.0f;
    b.shape = p[kShape];
    b.oneMinusShape = 1.0f - p[kShape];
    b.env = p[kEnv];
    b.cutoff = p[kCutoff];
    b.envAtk = p[kEnvAtk];
    b.envDec = p[kEnvDec];
    // The same every sample of the block. Not powf: its last bit differs between machines.
    b.dampingLimit = (1.0f - chainFourthRoot(p[kResonance])) * 2.0f;
    b.drive = p[kDisto] * 8.0f;
    b.driveMinusOne = b.drive - 1.0f;
    b.postAmp = p[kPostAmp];
    b.mode = params.mode;
    return b;
}

}  // namespace

Chain::Chain() : block(chainBlock(blockParams)) {}

bool Chain::useTarget(ChainTarget wanted) {
    if (!chainTargetAvailable(wanted)) return false;
    target_ = wanted;
    kernel = chainKernel(wanted);
    return true;
}

void Chain::process(const BlockParams& params, const float* const* inputs, float* const* outputs, int frames) {
    if (frames <= 0) return;
    const DenormalsFlushed flushed;
    // A host mostly changes no value from one block to the next: the block's constants, a
    // fourth root among them, then come from the last block, bit for bit the same.
    if (__builtin_memcmp(&params, &blockParams, sizeof params) != 0) {
        blockParams = params;
        block = chainBlock(params);
    }
    const int n = frames;
    // The kernel reads a chunk of both inputs before it writes that chunk of either output.
    // That equals finishing the first channel before the second unless the first output
    // feeds the second input or buffers overlap only in part; then one channel at a time.
    const bool interleave = !overlap(outputs[0], inputs[1], n) && sameOrApart(outputs[0], outputs[1], n) &&
                            sameOrApart(outputs[1], inputs[0], n) && sameOrApart(outputs[0], inputs[0], n) &&
                            sameOrApart(outputs[1], inputs[1], n);
    if (interleave) {
        ChainChannel* states[2] = {&channels[0], &channels[1]};
        kernel(block, states, inputs, outputs, 2, n);
    } else {
        for (int c = 0; c < 2; ++c) {
            ChainChannel* state = &channels[c];
            if (sameOrApart(outputs[c], inputs[c], n))
                kernel(block, &state, &inputs[c], &outputs[c], 1, n);
            else  // an output shifted against its own input: sample by sample, as written
                chainExact(block, channels[c], inputs[c], outputs[c], n);
        }
    }
}

ChainCoefficients Chain::latestCoefficients(const BlockParams& block, int c) const {
    return chainCoefficients(chainBlock(block), channels[c].envelope);
}
