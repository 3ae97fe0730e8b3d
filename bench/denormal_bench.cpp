// Does a filter ringing out into silence cost more than a busy one? Each iteration processes
// 16 blocks of 512 stereo frames through the built module: either noise throughout, or one
// loud block followed by fifteen of silence, during which the filter decays towards the
// subnormal range. The module flushes subnormals, so both should run at the same speed. The
// same two signals through the plain oracle, flushed and not, show what the flush avoids;
// subnormal_blocks is the share of blocks after which the oracle's filter held a subnormal.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "bench/block_signal.h"
#include "tests/chain_oracle.h"

namespace {

using bench::kBlock;
using bench::kBlocks;

// A resonant low-pass with the envelope opening it: rings for a while after the burst.
const std::array<float, kNumParams> kSetting = bench::ringingSetting(0.0f);

void moduleChain(benchmark::State& state, bool burstThenSilence) {
    bench::moduleBlocks(state, kSetting, burstThenSilence);
}

// The plain oracle, in the caller's floating-point mode or in the module's (flushed).
void oracleChain(benchmark::State& state, bool burstThenSilence, bool flushed) {
    const OracleParams params{kSetting, filterModeFor(kSetting[kMode])};
    const bench::Signal in = bench::blockSignal(burstThenSilence);
    OracleState left, right;
    std::vector<float> outLeft(kBlock), outRight(kBlock);
    long subnormalBlocks = 0;
    for (auto _ : state) {
        for (int b = 0; b < kBlocks; ++b) {
            if (flushed) {
                oracleProcessFlushed(params, left, in.left.data() + b * kBlock, outLeft.data(), kBlock);
                oracleProcessFlushed(params, right, in.right.data() + b * kBlock, outRight.data(), kBlock);
            } else {
                oracleProcess(params, left, in.left.data() + b * kBlock, outLeft.data(), kBlock);
                oracleProcess(params, right, in.right.data() + b * kBlock, outRight.data(), kBlock);
            }
            subnormalBlocks += std::fpclassify(left.band) == FP_SUBNORMAL;
        }
        benchmark::DoNotOptimize(outLeft.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBlock * kBlocks);
    state.counters["subnormal_blocks"] =
        benchmark::Counter(static_cast<double>(subnormalBlocks) / (state.iterations() * kBlocks));
}

BENCHMARK_CAPTURE(moduleChain, noise, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(moduleChain, burst_then_silence, true)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(oracleChain, noise_flushed, false, true)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(oracleChain, burst_then_silence_flushed, true, true)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(oracleChain, noise_unflushed, false, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(oracleChain, burst_then_silence_unflushed, true, false)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
