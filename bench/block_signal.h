// What the benchmarks that drive a built binary feed it each iteration: 16 blocks of 512
// stereo frames, either noise throughout or one loud block followed by fifteen of silence,
// through a resonant filter that the envelope opens and that rings on after the burst.
#pragma once

#include <benchmark/benchmark.h>

#include <array>
#include <random>
#include <string>
#include <vector>

#include "effect/parameters.h"
#include "host/vst_host.h"

namespace bench {

constexpr int kBlock = 512;
constexpr int kBlocks = 16;

struct Signal {
    std::vector<float> left, right;  // kBlock × kBlocks frames
};

inline Signal blockSignal(bool burstThenSilence) {
    std::mt19937 rng(42);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    Signal s{std::vector<float>(kBlock * kBlocks), std::vector<float>(kBlock * kBlocks)};
    for (int i = 0; i < kBlock * kBlocks; ++i) {
        const bool loud = !burstThenSilence || i < kBlock;
        s.left[i] = loud ? dist(rng) : 0.0f;
        s.right[i] = loud ? dist(rng) : 0.0f;
    }
    return s;
}

// The defaults with a resonant cutoff that the envelope opens; Mode as given.
inline std::array<float, kNumParams> ringingSetting(float mode) {
    std::array<float, kNumParams> values;
    for (int i = 0; i < kNumParams; ++i) values[i] = kParameters[i].defaultValue;
    values[kPreAmp] = 0.5f, values[kCutoff] = 0.1f, values[kResonance] = 0.6f;
    values[kEnv] = 0.5f, values[kEnvDec] = 0.3f, values[kPostAmp] = 0.8f, values[kMode] = mode;
    return values;
}

// The signal through the built VST module, loaded as a host loads it; items are frames.
inline void moduleBlocks(benchmark::State& state, const std::array<float, kNumParams>& values,
                         bool burstThenSilence) {
    std::string error;
    auto module = vsthost::Module::load(MORVEX_MODULE_PATH, error);
    if (!module) {
        state.SkipWithError(error.c_str());
        return;
    }
    auto effect = module->instantiate();
    for (VstInt32 i = 0; i < kNumParams; ++i) effect->setParameter(i, values[i]);
    Signal in = blockSignal(burstThenSilence);
    std::vector<float> outLeft(kBlock), outRight(kBlock);
    float* outs[2] = {outLeft.data(), outRight.data()};
    for (auto _ : state) {
        for (int b = 0; b < kBlocks; ++b) {
            float* ins[2] = {in.left.data() + b * kBlock, in.right.data() + b * kBlock};
            effect->processReplacing(ins, outs, kBlock);
        }
        benchmark::DoNotOptimize(outLeft.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBlock * kBlocks);
}

}  // namespace bench
