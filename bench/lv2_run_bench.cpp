// Does the LV2 run() cost what the VST processReplacing costs? The same settings and the
// same stereo noise, 16 blocks of 512 frames per iteration, through the built VST module
// and the built LV2 binary, each loaded as its hosts load it; items are frames. The LV2 run
// also with one block of noise and fifteen of silence, which must cost what noise costs.
#include <benchmark/benchmark.h>

#include <array>
#include <random>
#include <string>
#include <vector>

#include "host/lv2_host.h"
#include "host/vst_host.h"

namespace {

constexpr int kBlock = 512;
constexpr int kBlocks = 16;

struct Setup {
    std::vector<float> left, right;
    std::array<float, kNumParams> values;
};

// A resonant band-pass that the envelope opens: every part of the chain at work.
Setup setup(bool burstThenSilence = false) {
    std::mt19937 rng(42);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    Setup s{std::vector<float>(kBlock * kBlocks), std::vector<float>(kBlock * kBlocks), {}};
    for (int i = 0; i < kBlock * kBlocks; ++i) {
        const bool loud = !burstThenSilence || i < kBlock;
        s.left[i] = loud ? dist(rng) : 0.0f;
        s.right[i] = loud ? dist(rng) : 0.0f;
    }
    for (int i = 0; i < kNumParams; ++i) s.values[i] = kParameters[i].defaultValue;
    s.values[kPreAmp] = 0.5f, s.values[kCutoff] = 0.1f, s.values[kResonance] = 0.6f;
    s.values[kEnv] = 0.5f, s.values[kEnvDec] = 0.3f, s.values[kPostAmp] = 0.8f;
    return s;
}

void vstProcessReplacing(benchmark::State& state) {
    std::string error;
    auto module = vsthost::Module::load(MORVEX_MODULE_PATH, error);
    if (!module) {
        state.SkipWithError(error.c_str());
        return;
    }
    auto effect = module->instantiate();
    Setup s = setup();
    for (VstInt32 i = 0; i < kNumParams; ++i) effect->setParameter(i, s.values[i]);
    effect->setParameter(kMode, 0.5f);
    std::vector<float> outLeft(kBlock), outRight(kBlock);
    float* outs[2] = {outLeft.data(), outRight.data()};
    for (auto _ : state) {
        for (int b = 0; b < kBlocks; ++b) {
            float* ins[2] = {s.left.data() + b * kBlock, s.right.data() + b * kBlock};
            effect->processReplacing(ins, outs, kBlock);
        }
        benchmark::DoNotOptimize(outLeft.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBlock * kBlocks);
}

void lv2Run(benchmark::State& state, bool burstThenSilence) {
    Lv2Library library(MORVEX_LV2_BINARY);
    const LV2_Descriptor* descriptor = library.descriptor(0);
    if (!descriptor) {
        state.SkipWithError(library.error.c_str());
        return;
    }
    Lv2Instance plugin(descriptor);
    Setup s = setup(burstThenSilence);
    plugin.controls = s.values;
    plugin.controls[kMode] = 2.0f;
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
