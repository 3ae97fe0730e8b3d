// The LV2 binary as an LV2 host drives it, against the VST module through its record:
// the same bits for the same settings, and the LV2 side's own duties (clamped controls,
// enumerated mode, bypass, any buffer layout and block length, the caller's FPU mode).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "effect/identity.h"
#include "host/vst_host.h"
#include "host/lv2_host.h"

#if defined(__SSE2__) || defined(_M_X64)
#include <xmmintrin.h>
#endif

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Compares floats by bit pattern, so an identical NaN counts as equal and 0.0 differs from -0.0,
// which == on floats would not give; memcpy reads the bits without a pointer cast.
std::uint32_t bitsOf(float v) {
    std::uint32_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

// Count of samples whose bits differ, so that a failure says how far apart the two are.
int differingSamples(const Lv2Stereo& a, const Lv2Stereo& b) {
    // Each channel's sample counts once, so a frame where both channels differ adds 2. The loop
    // indexes b by a's length, so callers pass outputs of the same size.
    int differing = 0;
    for (std::size_t i = 0; i < a.left.size(); ++i)
        differing += (bitsOf(a.left[i]) != bitsOf(b.left[i])) + (bitsOf(a.right[i]) != bitsOf(b.right[i]));
    // Unequal channel lengths add one more, so an output of the wrong size cannot score zero.
    return differing + static_cast<int>(a.left.size() != b.left.size() || a.right.size() != b.right.size());
}

// A noise burst into a decaying tone, silence, then a loud stretch; different in each channel.
Lv2Stereo testSignal(std::size_t frames = 6000, bool nonFinite = false) {
    // The generator is seeded fresh on each call, so every call with the same arguments returns
    // identical samples.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    Lv2Stereo s{std::vector<float>(frames), std::vector<float>(frames)};
    for (std::size_t i = 0; i < frames; ++i) {
        const float t = static_cast<float>(i);
        // Silent from a third to a half of the length, e.g. frames 2000 to 2999 of 6000, so filter
        // memory runs on with no input.
        const bool silent = i >= frames / 3 && i < frames / 2;
        // The order of draws matters: left takes noise only in its first 300 frames and right on
        // every non-silent frame, so changing either line shifts the other channel's noise.
        s.left[i] = silent ? 0.0f : (i < 300 ? noise(random) : 0.7f * std::sin(t * 0.031f));
        // Peaks reach about 1.6, beyond full scale: the loud stretch.
        s.right[i] = silent ? 0.0f : 1.5f * std::sin(t * 0.0071f) + 0.1f * noise(random);
    }
    if (nonFinite) {
        // For 6000 frames the bad samples land at left 10 and 2500 (inside the silence) and right
        // 11 and 4000; for 1000 frames at left 10 and 416 and right 11 and 666.
        s.left[10] = kNaN, s.left[frames * 5 / 12] = kInf, s.right[11] = -kInf, s.right[frames * 2 / 3] = kNaN;
    }
    return s;
}

// A new fixture per test loads the binary afresh and takes descriptor 0; a fatal failure in SetUp
// skips the test body.
class Lv2Test : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(library.error.empty()) << library.error;
        descriptor = library.descriptor(0);
        ASSERT_NE(descriptor, nullptr);
    }

    // The VST module through its record, started as hosts start it.
    Lv2Stereo renderVst(const std::array<float, kNumParams>& values, const Lv2Stereo& in, int block = 512) {
        // A fresh module per call, so no state carries from one render to the next; start() gets
        // the same block length the loop below uses.
        std::string error;
        auto module = vsthost::Module::load(MORVEX_MODULE_PATH, error);
        // ASSERT_* cannot be used in a function returning a value, so a failed load is recorded
        // and an empty result returned.
        EXPECT_TRUE(module) << error;
        if (!module) return {};
        auto fx = module->instantiate();
        fx->start(44100.0f, block);
        // Values go in raw, including those out of range or non-finite, after start() as the
        // comment above says hosts do.
        for (int i = 0; i < kNumParams; ++i) fx->setParameter(i, values[i]);
        Lv2Stereo out{std::vector<float>(in.left.size()), std::vector<float>(in.right.size())};
        // The last block is shorter: 6000 frames at 512 give 11 full blocks and one of 368.
        for (std::size_t start = 0; start < in.left.size(); start += block) {
            const int n = static_cast<int>(std::min<std::size_t>(block, in.left.size() - start));
            // processReplacing takes non-const input pointers, hence the const_cast of the
            // caller's const input.
            float* ins[2] = {const_cast<float*>(&in.left[start]), const_cast<float*>(&in.right[start])};
            float* outs[2] = {&out.left[start], &out.right[start]};
            fx->processReplacing(ins, outs, n);
        }
        return out;
    }

    // A fresh instance per call with the given controls; process() feeds the input in runs of
    // block frames.
    Lv2Stereo renderLv2(const std::array<float, kNumParams>& controls, const Lv2Stereo& in, std::uint32_t block = 512) {
        Lv2Instance plugin(descriptor);
        EXPECT_TRUE(plugin.valid());
        plugin.controls = controls;
        return plugin.process(in, block);
    }

    // Each parameter's defaultValue from kParameters, used as the starting point for both VST
    // values and LV2 controls.
    static std::array<float, kNumParams> defaults() {
        std::array<float, kNumParams> v{};
        for (int i = 0; i < kNumParams; ++i) v[i] = kParameters[i].defaultValue;
        return v;
    }

    // Loaded when the fixture is built, before SetUp, which checks its error string.
    Lv2Library library{MORVEX_LV2_BINARY};
    const LV2_Descriptor* descriptor = nullptr;
};

// Descriptor 0 is the only one: index 1 and the largest 32-bit index both give null.
TEST_F(Lv2Test, OneDescriptorWithTheShippedUri) {
    EXPECT_STREQ(descriptor->URI, kLv2Uri);
    EXPECT_STREQ(descriptor->URI, "urn:tarnwick:morvex");
    EXPECT_EQ(library.descriptor(1), nullptr);
    EXPECT_EQ(library.descriptor(0xFFFFFFFFu), nullptr);
}

// The shipped port list: indexes and symbols never change.
TEST_F(Lv2Test, PortsAreTheShippedList) {
    // Each line that is not blank or a '#' comment holds exactly "index symbol", listed in port
    // order.
    std::ifstream file(MORVEX_LV2_PORT_LIST);
    ASSERT_TRUE(file) << MORVEX_LV2_PORT_LIST;
    std::uint32_t compared = 0;
    for (std::string line; std::getline(file, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        std::uint32_t index;
        std::string symbol, rest;
        ASSERT_TRUE(fields >> index >> symbol) << line;
        EXPECT_FALSE(fields >> rest) << line;
        // The index must equal the count of lines read so far, so the list runs from 0 with no gap
        // or repeat.
        EXPECT_EQ(index, compared) << line;
        // Asserted before lv2Port(index) so an index beyond the ports is never looked up.
        ASSERT_LT(index, kLv2NumPorts) << "the plug-in lost port " << line;
        EXPECT_EQ(symbol, lv2Port(index).symbol) << line;
        ++compared;
    }
    // With the per-line checks this makes lines and ports match one to one.
    EXPECT_EQ(compared, kLv2NumPorts) << "ports without a line in the list";
}

// The same settings through both formats give the same bits; the LV2 Mode is the mode's
// number where the VST value is a fifth of 0..1.
TEST_F(Lv2Test, SameBitsAsTheVstModule) {
    // vst holds raw VST values laid over the defaults; lv2Mode is the Mode port value that must
    // sound the same. Per the cases, VST 0.3 pairs with 1, 0.5 with 2, 0.9 with 4 and 1 with 4.
    struct Case {
        const char* what;
        std::vector<std::pair<int, float>> vst;
        float lv2Mode;
        bool nonFiniteInput;
    };
    const Case cases[] = {
        {"defaults", {}, 0.0f, false},
        {"Hp, resonant", {{kMode, 0.3f}, {kResonance, 0.8f}, {kCutoff, 0.2f}}, 1.0f, false},
        {"Band, driven", {{kMode, 0.5f}, {kPreAmp, 0.9f}, {kDisto, 0.7f}}, 2.0f, false},
        {"Notch, shaped", {{kMode, 0.7f}, {kShape, 0.6f}, {kCutoff, 0.05f}}, 3.0f, false},
        {"Peak, envelope", {{kMode, 0.9f}, {kEnv, 1.0f}, {kEnvAtk, 0.3f}, {kEnvDec, 0.99f}, {kCutoff, 0.0f}}, 4.0f,
         false},
        {"Env at full with fast decay", {{kEnv, 1.0f}, {kEnvAtk, 1.0f}, {kEnvDec, 0.0f}, {kResonance, 1.0f}}, 0.0f,
         false},
        {"every value at its lower end", {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}, {6, 0}, {7, 0}, {8, 0}, {9, 0}},
         0.0f, false},
        {"every value at its upper end", {{0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}, {6, 1}, {7, 1}, {8, 1}, {9, 1}},
         4.0f, false},
        {"beyond the ends", {{kPreAmp, 3.0f}, {kDisto, -1.0f}, {kResonance, 1.5f}, {kCutoff, -0.5f}, {kPostAmp, 2.0f}},
         0.0f, false},
        {"NaN and infinite values", {{kShape, kNaN}, {kEnv, kInf}, {kEnvDec, -kInf}, {kCutoff, 0.4f}}, 0.0f, false},
        {"NaN and infinite input", {{kMode, 0.5f}, {kResonance, 0.9f}}, 2.0f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::array<float, kNumParams> vst = defaults();
        for (const auto& [index, value] : c.vst) vst[index] = value;
        // Every control but Mode gets the very value the VST module gets, including those beyond
        // the ends and non-finite ones, so both formats must treat them alike.
        std::array<float, kNumParams> lv2 = vst;
        lv2[kMode] = c.lv2Mode;
        const Lv2Stereo in = testSignal(6000, c.nonFiniteInput);
        const Lv2Stereo expected = renderVst(vst, in);
        // 512 matches the VST block; 1 and 4097 frames per run show the output does not depend on
        // run length, and 4097 also exceeds the 512 the VST side was started with.
        EXPECT_EQ(differingSamples(renderLv2(lv2, in), expected), 0);
        EXPECT_EQ(differingSamples(renderLv2(lv2, in, 1), expected), 0) << "one frame per run";
        EXPECT_EQ(differingSamples(renderLv2(lv2, in, 4097), expected), 0) << "4097 frames per run";
        // Output must stay finite even for non-finite values or input; since the LV2 renders
        // matched bit for bit, this holds for them too.
        for (std::size_t i = 0; i < in.left.size(); ++i)
            ASSERT_TRUE(std::isfinite(expected.left[i]) && std::isfinite(expected.right[i])) << i;
    }
}

// Hosts do not clamp: a control beyond its range sounds as at the nearest end, NaN as the
// minimum; the Mode takes the nearest number.
TEST_F(Lv2Test, ControlsBeyondTheirRangeAreClamped) {
    // given is the value a host might send; same is the in-range value it must sound exactly like.
    struct Case {
        const char* what;
        int index;
        float given;
        float same;
    };
    std::vector<Case> cases;
    for (int i = 0; i < kNumParams; ++i) {
        // Mode ranges over mode numbers, not 0..1, so it gets its own cases below.
        if (i == kMode) continue;
        // Every other control is taken to span 0..1: 1.75 and +inf must sound as 1, and -0.5, -inf
        // and NaN as 0.
        cases.push_back({"above", i, 1.75f, 1.0f});
        cases.push_back({"below", i, -0.5f, 0.0f});
        cases.push_back({"+inf", i, kInf, 1.0f});
        cases.push_back({"-inf", i, -kInf, 0.0f});
        cases.push_back({"NaN", i, kNaN, 0.0f});
    }
    // Mode rounds to the nearest number with halves going up (2.4 to 2, 2.5 to 3, 3.6 to 4), is
    // held to 0..4 (-1 to 0, 7 and +inf to 4), and NaN gives 0.
    for (const Case& c : std::initializer_list<Case>{{"mode -1", kMode, -1.0f, 0.0f},
                                                     {"mode 7", kMode, 7.0f, 4.0f},
                                                     {"mode +inf", kMode, kInf, 4.0f},
                                                     {"mode NaN", kMode, kNaN, 0.0f},
                                                     {"mode 2.4", kMode, 2.4f, 2.0f},
                                                     {"mode 2.5", kMode, 2.5f, 3.0f},
                                                     {"mode 0.49", kMode, 0.49f, 0.0f},
                                                     {"mode 3.6", kMode, 3.6f, 4.0f}})
        cases.push_back(c);
    const Lv2Stereo in = testSignal(3000);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << kParameters[c.index].name << " " << c.what);
        // The two arrays differ only at c.index, so any difference in sound comes from that
        // control.
        std::array<float, kNumParams> given = defaults(), same = defaults();
        given[kResonance] = same[kResonance] = 0.5f;  // so that Cutoff and Mode are heard
        given[kCutoff] = same[kCutoff] = 0.3f;
        given[c.index] = c.given;
        same[c.index] = c.same;
        const Lv2Stereo out = renderLv2(given, in);
        // A bit-exact match; a merely close one would hide a clamp that lands slightly inside the
        // range.
        EXPECT_EQ(differingSamples(out, renderLv2(same, in)), 0);
        for (std::size_t i = 0; i < out.left.size(); ++i)
            ASSERT_TRUE(std::isfinite(out.left[i]) && std::isfinite(out.right[i])) << i;
    }
}

// In place, swapped, one output on the other channel's input: each the same as separate buffers.
TEST_F(Lv2Test, AnyBufferLayout) {
    std::array<float, kNumParams> controls = defaults();
    // Band mode with resonance and a low cutoff, so the processed output clearly differs from the
    // input.
    controls[kMode] = 2.0f, controls[kResonance] = 0.7f, controls[kCutoff] = 0.2f;
    const Lv2Stereo in = testSignal(2000);
    // The reference comes from separate input and output buffers.
    const Lv2Stereo expected = renderLv2(controls, in);
    struct Case {
        const char* what;
        bool bypass;
    };
    for (const Case& c : {Case{"processing", false}, Case{"bypassed", true}}) {
        SCOPED_TRACE(c.what);
        // When bypassed, the wanted output is the input itself.
        const Lv2Stereo want = c.bypass ? in : expected;
        {
            Lv2Instance plugin(descriptor);
            // enabled is the LV2 enable control: 0 bypasses, 1 processes.
            plugin.controls = controls, plugin.enabled = c.bypass ? 0.0f : 1.0f;
            Lv2Stereo io = in;
            // Outputs share the input buffers, so each sample written overwrites the one it came
            // from.
            plugin.connectAudio(io.left.data(), io.right.data(), io.left.data(), io.right.data());
            plugin.run(static_cast<std::uint32_t>(io.left.size()));
            EXPECT_EQ(differingSamples(io, want), 0) << "in place";
        }
        {
            Lv2Instance plugin(descriptor);
            plugin.controls = controls, plugin.enabled = c.bypass ? 0.0f : 1.0f;
            Lv2Stereo io = in;  // left output into the right input's buffer and back
            plugin.connectAudio(io.left.data(), io.right.data(), io.right.data(), io.left.data());
            plugin.run(static_cast<std::uint32_t>(io.left.size()));
            // Outputs land in the opposite buffers, so the pair is read back swapped; the effect
            // must not write an output before reading the input that shares its buffer.
            EXPECT_EQ(differingSamples({io.right, io.left}, want), 0) << "swapped";
        }
    }
}

// A bypassed block hands the input over bit for bit and leaves the chain's memory alone.
TEST_F(Lv2Test, BypassPassesTheInputExactly) {
    std::array<float, kNumParams> controls = defaults();
    controls[kResonance] = 0.9f, controls[kCutoff] = 0.1f;
    // first holds NaN and infinities, so both instances carry the same possibly strained memory
    // into the bypass.
    const Lv2Stereo first = testSignal(1000, true), second = testSignal(1500);
    Lv2Instance bypassed(descriptor), plain(descriptor);
    bypassed.controls = plain.controls = controls;
    bypassed.process(first);
    plain.process(first);
    bypassed.enabled = 0.0f;
    // Bit for bit the input, including any value processing would alter.
    EXPECT_EQ(differingSamples(bypassed.process(second), second), 0);
    bypassed.enabled = 1.0f;
    // plain never bypassed, so a match shows the bypassed block left the chain's memory as first
    // had left it.
    EXPECT_EQ(differingSamples(bypassed.process(second), plain.process(second)), 0);
}

// A run of 0 frames writes nothing and changes nothing.
TEST_F(Lv2Test, ZeroFramesDoNothing) {
    std::array<float, kNumParams> controls = defaults();
    controls[kResonance] = 0.9f;
    const Lv2Stereo burst = testSignal(700), after = testSignal(900);
    Lv2Instance touched(descriptor), untouched(descriptor);
    touched.controls = untouched.controls = controls;
    touched.process(burst);
    untouched.process(burst);
    // Marker values any write would overwrite.
    Lv2Stereo out{std::vector<float>(4, 123.0f), std::vector<float>(4, 456.0f)};
    const float in[4] = {1, 1, 1, 1};
    touched.connectAudio(in, in, out.left.data(), out.right.data());
    // The input is all ones, so any frame processed would change the markers.
    touched.run(0);
    EXPECT_EQ(differingSamples(out, {std::vector<float>(4, 123.0f), std::vector<float>(4, 456.0f)}), 0);
    // Both instances then process the same audio; a match shows the empty run changed no state.
    EXPECT_EQ(differingSamples(touched.process(after), untouched.process(after)), 0);
}

// Two live instances, interleaved block by block, each as if alone.
TEST_F(Lv2Test, TwoInstancesAreIndependent) {
    std::array<float, kNumParams> a = defaults(), b = defaults();
    a[kMode] = 1.0f, a[kResonance] = 0.6f;
    b[kMode] = 4.0f, b[kEnv] = 1.0f, b[kCutoff] = 0.1f;
    // inB carries non-finite samples, so a leak between instances would show in outA.
    const Lv2Stereo inA = testSignal(3000), inB = testSignal(3000, true);
    Lv2Instance first(descriptor), second(descriptor);
    first.controls = a, second.controls = b;
    Lv2Stereo outA{std::vector<float>(3000), std::vector<float>(3000)}, outB = outA;
    // 3000 frames give 11 blocks of 256 and one of 184, each run on one instance and then the
    // other.
    for (std::size_t start = 0; start < 3000; start += 256) {
        const auto n = static_cast<std::uint32_t>(std::min<std::size_t>(256, 3000 - start));
        first.connectAudio(&inA.left[start], &inA.right[start], &outA.left[start], &outA.right[start]);
        second.connectAudio(&inB.left[start], &inB.right[start], &outB.left[start], &outB.right[start]);
        first.run(n);
        second.run(n);
    }
    // Compared against lone renders at 512 frames per run, which the block-length checks above
    // show equal any run length.
    EXPECT_EQ(differingSamples(outA, renderLv2(a, inA)), 0);
    EXPECT_EQ(differingSamples(outB, renderLv2(b, inB)), 0);
}

// Deactivate and activate keep the chain's memory, as suspend and resume do: the filter rings on.
TEST_F(Lv2Test, ActivationKeepsTheRinging) {
    std::array<float, kNumParams> controls = defaults();
    // Full resonance at a low cutoff, so a 300-frame burst leaves a tail that lasts through the
    // silence.
    controls[kResonance] = 1.0f, controls[kCutoff] = 0.05f;
    const Lv2Stereo burst = testSignal(300);
    const Lv2Stereo silence{std::vector<float>(500), std::vector<float>(500)};
    Lv2Instance cycled(descriptor), plain(descriptor);
    cycled.controls = plain.controls = controls;
    cycled.process(burst);
    plain.process(burst);
    // Deactivate then activate between the burst and the silence.
    cycled.cycleActivation();
    const Lv2Stereo rung = cycled.process(silence);
    EXPECT_EQ(differingSamples(rung, plain.process(silence)), 0);
    // Only the left channel is measured for the ringing check.
    float loudest = 0.0f;
    for (float v : rung.left) loudest = std::max(loudest, std::fabs(v));
    EXPECT_GT(loudest, 0.001f) << "nothing rang on, so the check proves nothing";
}

#if defined(__SSE2__) || defined(_M_X64)
// run() flushes subnormals while it works and hands the caller's mode back, whichever it was.
TEST_F(Lv2Test, CallersFloatingPointModeComesBack) {
    // Restored after every case, so the test leaves the caller's mode as it found it.
    const unsigned saved = _mm_getcsr();
    const unsigned flushBits = (1u << 15) | (1u << 6);
    const Lv2Stereo in = testSignal(512);
    // Three caller modes: flush bits cleared, flush bits set, and cleared with bit 13 also set;
    // each must come back as given.
    for (unsigned mode : {saved & ~flushBits, saved | flushBits, (saved & ~flushBits) | (1u << 13)}) {
        SCOPED_TRACE(testing::Message() << std::hex << "MXCSR 0x" << mode);
        Lv2Instance plugin(descriptor);
        Lv2Stereo out{std::vector<float>(512), std::vector<float>(512)};
        plugin.connectAudio(in.left.data(), in.right.data(), out.left.data(), out.right.data());
        // Set just before run() and read just after, with saved restored before any EXPECT, so
        // only run() is measured.
        _mm_setcsr(mode);
        plugin.run(512);
        const unsigned after = _mm_getcsr();
        _mm_setcsr(saved);
        EXPECT_EQ(after & ~0x3Fu, mode & ~0x3Fu);  // the exception flags may gather
    }
}
#endif

}  // namespace
