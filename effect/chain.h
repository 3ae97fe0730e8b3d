// The stereo chain as any plug-in format drives it: a block of parameter values in, a block
// of audio through, the per-channel memory kept from block to block.
#pragma once

#include <array>

#include "chain_simd.h"
#include "parameters.h"

// One block's parameter values as the host set them (unclamped) and the filter mode.
struct BlockParams {
    std::array<float, kNumParams> values;
    FilterMode mode;
};
static_assert(sizeof(BlockParams) == (kNumParams + 1) * 4, "no padding: blocks' values compare byte for byte");

class Chain {
public:
    Chain();

    // [audio thread] Runs `frames` samples of both channels with the block's values, each
    // clamped to its range (NaN to the minimum). Subnormals are flushed to zero while it runs
    // and the caller gets its own floating-point mode back. Non-finite input samples count as
    // silence; the output is always finite. Outputs may be the inputs' buffers or any others;
    // 0 frames or fewer do nothing. Allocates nothing and takes no lock.
    void process(const BlockParams& block, const float* const* inputs, float* const* outputs, int frames);

    // For tests and tools: the per-channel memory.
    const ChainChannel& channel(int c) const { return channels[c]; }
    // For tests: the filter coefficients of channel c's latest sample, given the values of
    // the block it was in.
    ChainCoefficients latestCoefficients(const BlockParams& block, int c) const;
    // For tests and benchmarks: run with this instruction set's code from now on; false (and
    // no change) if this processor cannot run it. Every target gives the same bits.
    // [host's thread, never during process]
    bool useTarget(ChainTarget wanted);
    ChainTarget target() const { return target_; }

private:
    std::array<ChainChannel, 2> channels{};
    BlockParams blockParams{};  // the last block's values, and its constants
    ChainBlock block;
    ChainTarget target_ = bestChainTarget();
    ChainKernel kernel = chainKernel(target_);
};
