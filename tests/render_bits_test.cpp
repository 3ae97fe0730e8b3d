// The promise that every build gives the same output bits: renders of fixed settings and
// inputs through the built module, hashed, against hashes committed from the x86-64 Linux
// build. Every target's test run checks them (x86-64, 32-bit x86, 64-bit ARM, Windows), so a
// kernel, compiler flag or floating-point mode that changes one bit anywhere shows here.
// The inputs are made from integers alone, never from a maths library that could differ.
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <utility>
#include <vector>

#include "effect/parameters.h"
#include "module_fixture.h"

namespace {

enum class Signal { kNoise, kTriangle, kBurstThenSilence, kWild };

struct Case {
    const char* what;
    std::initializer_list<std::pair<int, float>> params;
    Signal signal;
    int frames;
    int block;
    bool inPlace;
    bool sweepCutoff;  // Cutoff set anew before every block, as automation does
    std::uint64_t hash;
};

// x(n) = 1664525 x + 1013904223: the same sequence on every machine.
struct Lcg {
    std::uint32_t state;
    std::uint32_t next() { return state = state * 1664525u + 1013904223u; }
    // In [-1, 1): an integer conversion and a power of two, exact on every target.
    float sample() { return static_cast<float>(static_cast<std::int32_t>(next())) * 0x1p-31f; }
};

std::vector<float> makeSignal(Signal signal, int frames, std::uint32_t seed) {
    std::vector<float> x(frames);
    Lcg random{seed};
    for (int i = 0; i < frames; ++i) {
        switch (signal) {
            case Signal::kNoise: x[i] = random.sample(); break;
            case Signal::kTriangle: {  // 441 frames per period, 100 Hz at 44.1 kHz
                const int phase = (i * 4) % 1764;
                x[i] = static_cast<float>(phase < 882 ? phase - 441 : 1323 - phase) / 441.0f;
                break;
            }
            case Signal::kBurstThenSilence: x[i] = i < 300 ? random.sample() : 0.0f; break;
            case Signal::kWild: {
                const std::uint32_t pick = random.next() >> 28;
                const float values[] = {std::numeric_limits<float>::quiet_NaN(),
                                        std::numeric_limits<float>::infinity(),
                                        -std::numeric_limits<float>::infinity(),
                                        1e30f, -3e20f, 1e-40f, -1e-45f, 0.0f};
                x[i] = pick < 8 ? values[pick] : random.sample() * 40.0f;
                break;
            }
        }
    }
    return x;
}

// FNV-1a over the samples' bit patterns.
std::uint64_t hashOf(const std::vector<float>& left, const std::vector<float>& right) {
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (const auto* channel : {&left, &right})
        for (float v : *channel) {
            std::uint32_t bits;
            std::memcpy(&bits, &v, sizeof bits);
            for (int byte = 0; byte < 4; ++byte) h = (h ^ ((bits >> (8 * byte)) & 0xffu)) * 0x100000001b3ull;
        }
    return h;
}

const Case kCases[] = {
    {"defaults, noise", {}, Signal::kNoise, 8192, 512, false, false,
     0x942b727ff47b2554ull},
    {"low-pass, resonant, envelope", {{kCutoff, 0.2f}, {kResonance, 0.8f}, {kEnv, 0.7f}, {kEnvDec, 0.3f}},
     Signal::kTriangle, 8192, 256, false, false,
     0x521269b3cfaac3b5ull},
    {"high-pass, drive", {{kMode, 0.3f}, {kPreAmp, 0.9f}, {kShape, 0.4f}, {kDisto, 0.9f}, {kCutoff, 0.05f}},
     Signal::kNoise, 6000, 100, true, false,
     0x99b70f90ae84dbe9ull},
    {"band-pass, cutoff automated per block", {{kMode, 0.5f}, {kResonance, 0.5f}, {kEnv, 0.2f}},
     Signal::kNoise, 8192, 64, false, true,
     0x5cfeec5dc497e3f7ull},
    {"notch, odd block size", {{kMode, 0.7f}, {kCutoff, 0.6f}, {kResonance, 0.95f}, {kShape, 1.0f}},
     Signal::kTriangle, 5000, 37, false, false,
     0xea904c06a8476115ull},
    {"peak, single frames", {{kMode, 0.9f}, {kCutoff, 0.3f}, {kResonance, 0.6f}, {kEnv, 1.0f}, {kEnvAtk, 0.2f}},
     Signal::kNoise, 700, 1, false, false,
     0x3b33826da0ca623eull},
    {"ring-out into silence (flushed subnormals)", {{kMode, 0.5f}, {kCutoff, 0.05f}, {kResonance, 0.5f}},
     Signal::kBurstThenSilence, 44100, 4096, false, false,
     0xb8243e46796697cbull},
    {"non-finite, huge and subnormal input", {{kCutoff, 0.4f}, {kResonance, 1.0f}, {kEnv, 0.5f}},
     Signal::kWild, 4096, 512, true, false,
     0x400e47987a0a37f2ull},
    {"values outside 0..1", {{kPreAmp, 3.0f}, {kResonance, 1.5f}, {kDisto, -0.5f}, {kEnv, -2.0f}, {kPostAmp, 2.0f}},
     Signal::kNoise, 4096, 333, false, false,
     0xa27092f93c390dc0ull},
};

class RenderBits : public ModuleTest {};

TEST_F(RenderBits, EqualTheReferenceBuildsHashes) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        auto fx = module->instantiate();
        ASSERT_TRUE(fx);
        fx->open();
        fx->setSampleRate(44100.0f);
        fx->setBlockSize(c.block);
        fx->mainsChanged(true);
        for (const auto& [index, value] : c.params) fx->setParameter(index, value);

        std::vector<float> left = makeSignal(c.signal, c.frames, 1), right = makeSignal(c.signal, c.frames, 2);
        std::vector<float> outLeft(c.frames, 99.0f), outRight(c.frames, 99.0f);
        int blocks = 0;
        for (int start = 0; start < c.frames; start += c.block, ++blocks) {
            const int n = c.frames - start < c.block ? c.frames - start : c.block;
            if (c.sweepCutoff) fx->setParameter(kCutoff, static_cast<float>(blocks % 17) / 16.0f);
            float* ins[2] = {left.data() + start, right.data() + start};
            float* outs[2] = {outLeft.data() + start, outRight.data() + start};
            if (c.inPlace) {
                fx->processReplacing(ins, ins, n);
            } else {
                fx->processReplacing(ins, outs, n);
            }
        }
        ASSERT_GT(blocks, 0);
        const std::uint64_t got = c.inPlace ? hashOf(left, right) : hashOf(outLeft, outRight);
        EXPECT_EQ(got, c.hash) << std::hex << "hash 0x" << got << ", reference 0x" << c.hash;
    }
}

}  // namespace
