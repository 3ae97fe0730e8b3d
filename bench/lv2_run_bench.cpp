// Does the LV2 run() cost what the VST processReplacing costs? The same settings and the
// same stereo noise, 16 blocks of 512 frames per iteration, through the built VST module
// and the built LV2 binary, each loaded as its hosts load it; items are frames. The LV2 run
// also with one block of noise and fifteen of silence, which must cost what noise costs.
#include <benchmark/benchmark.h>

#include <array>
#include <vector>

#include "bench/block_signal.h"
#include "host/lv2_host.h"

namespace {

using bench::kBlock;
using bench::kBlocks;

// A resonant band-pass that the envelope opens: every part of the chain at work.
const std::array<float, kNumParams> kSetting = bench::ringingSetting(0.5f);

void vstProcessReplacing(benchmark::State& state) { bench::moduleBlocks(state, kSetting, false); }

void lv2Run(benchmark::State& state, bool burstThenSilence) {
    Lv2Library library(MORVEX_LV2_BINARY);
    const LV2_Descriptor* descriptor = library.descriptor(0);
    if (!descriptor) {
        state.SkipWithError(library.error.c_str());
        return;
    }
    Lv2Instance plugin(descriptor);
    bench::Signal s = bench::blockSignal(burstThenSilence);
    plugin.controls = kSetting;
    plugin.controls[kMode] = 2.0f;  // the band-pass, numbered as the LV2 port counts modes
    std::vector<float> outLeft(kBlock), outRight(kBlock);
    for (auto _ : state) {
        for (int b = 0; b < kBlocks; ++b) {
            plugin.connectAudio(s.left.data() + b * kBlock, s.right.data() + b * kBlock, outLeft.data(),
                                outRight.data());
            plugin.run(kBlock);
        }
        benchmark::DoNotOptimize(outLeft.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBlock * kBlocks);
}

BENCHMARK(vstProcessReplacing)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(lv2Run, noise, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(lv2Run, burst_then_silence, true)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
