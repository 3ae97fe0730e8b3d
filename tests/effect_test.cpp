// Unit tests of the Morvex class and its format-free core: parameters, filter mode, texts,
// program name, entry point.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

#include "effect/morvex.h"

// Declared here so the tests can call the module's exported entry point directly.
extern "C" AEffect* VSTPluginMain(audioMasterCallback host);

// Counts heap allocations made by this test program, the linked-in effect included.
static std::atomic<long> allocations{0};
// Replaces the global allocator for the whole program. A zero-byte request still gets a distinct
// block through malloc(1), and failure throws std::bad_alloc. The default array forms call this
// one, so new[] is counted too.
void* operator new(std::size_t size) {
    ++allocations;
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
// The nothrow form counts the same way but returns null on failure instead of throwing.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    ++allocations;
    return std::malloc(size ? size : 1);
}
// Both delete forms hand the block back to free, matching the malloc in the new operators. Frees
// are not counted.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

VstIntPtr VSTCALLBACK hostAnsweringZero(AEffect*, VstInt32, VstInt32, VstIntPtr, void*, float) { return 0; }
VstIntPtr VSTCALLBACK hostAnsweringOne(AEffect*, VstInt32, VstInt32, VstIntPtr, void*, float) { return 1; }

// A host that answers the version query with 0 must get null back before anything is allocated, as
// the unchanged counter shows.
TEST(EntryPoint, HostAnsweringZeroToTheVersionQueryGetsNothing) {
    long before = allocations.load();
    EXPECT_EQ(VSTPluginMain(hostAnsweringZero), nullptr);
    EXPECT_EQ(allocations.load(), before);
    EXPECT_EQ(VSTPluginMain(nullptr), nullptr);  // no host to ask: refuse rather than crash
}

TEST(EntryPoint, AnyNonZeroVersionGetsARecord) {
    AEffect* record = VSTPluginMain(hostAnsweringOne);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->magic, kEffectMagic);
    // The record is closed through its own dispatcher, the way a host ends an instance.
    EXPECT_EQ(record->dispatcher(record, effClose, 0, 0, nullptr, 0.0f), 1);
}

TEST(MorvexParameters, DefaultsAreTheTableValues) {
    Morvex effect(nullptr);
    // Defaults are compared as bit patterns, so a value that is only close, or a zero of the other
    // sign, fails.
    const std::uint32_t bits[kNumParams] = {0x3E4CCCCD, 0, 0x3DCCCCCD, 0x3F800000, 0,
                                            0,          0, 0x3F800000, 0x3F733333, 0x3F000000};
    for (VstInt32 i = 0; i < kNumParams; ++i) {
        SCOPED_TRACE(kParameters[i].name);
        float value = effect.getParameter(i);
        std::uint32_t valueBits;
        std::memcpy(&valueBits, &value, 4);
        EXPECT_EQ(valueBits, bits[i]);
    }
    // An index one past the last parameter reads as 0 rather than failing.
    EXPECT_EQ(effect.getParameter(kNumParams), 0.0f);
    EXPECT_EQ(effect.getFilterMode(), kFilterLp);
}

TEST(MorvexParameters, ValuesAreStoredUnclampedAndBadIndexesIgnored) {
    Morvex effect(nullptr);
    // 2.5 lies outside 0..1 and still reads back unchanged, as NaN does below, so setParameter
    // stores values without clamping.
    effect.setParameter(kCutoff, 2.5f);
    EXPECT_EQ(effect.getParameter(kCutoff), 2.5f);
    effect.setParameter(kShape, NAN);
    EXPECT_TRUE(std::isnan(effect.getParameter(kShape)));
    // 10 and −1 are treated as out of range. The loop below shows that neither write touched
    // another parameter.
    effect.setParameter(10, 0.5f);
    effect.setParameter(-1, 0.5f);
    EXPECT_EQ(effect.getParameter(-1), 0.0f);
    EXPECT_EQ(effect.getParameter(10), 0.0f);
    for (VstInt32 i = 0; i < kNumParams; ++i)
        if (i != kCutoff && i != kShape) {
            EXPECT_EQ(effect.getParameter(i), kParameters[i].defaultValue) << i;
        }
}

TEST(MorvexParameters, ModeValueSelectsFilterModeByThreshold) {
    struct Case {
        float value;
        FilterMode mode;
    };
    // The thresholds sit at 0.2, 0.4, 0.6 and 0.8, each tested against the float just below it:
    // 0.19999999 is still Lp while 0.2 is Hp. Negative values and −∞ give Lp, values above 1 give
    // Peak, and NaN lands on Peak.
    const Case cases[] = {
        {0.19999999f, kFilterLp}, {-0.5f, kFilterLp},       {0.2f, kFilterHp},          {0.39999998f, kFilterHp},
        {0.4f, kFilterBand},      {0.6f, kFilterNotch},     {0.79999995f, kFilterNotch}, {0.8f, kFilterPeak},
        {1.0f, kFilterPeak},      {7.0f, kFilterPeak},      {NAN, kFilterPeak},         {-INFINITY, kFilterLp},
    };
    Morvex effect(nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        effect.setParameter(kMode, c.value);
        EXPECT_EQ(effect.getFilterMode(), c.mode);
        // NaN is skipped because it never compares equal, even to itself.
        if (!std::isnan(c.value)) {
            EXPECT_EQ(effect.getParameter(kMode), c.value);  // the raw value stays
        }
    }
}

TEST(MorvexProgram, NameIsBoundedTo24CharactersWith25BytesWritten) {
    Morvex effect(nullptr);
    char name[40];
    // Filling the buffer with 'x' shows which bytes getProgramName writes. "Default" plus zeros
    // through index 24 makes 25 bytes, and index 25 stays 'x'.
    std::memset(name, 'x', sizeof(name));
    effect.getProgramName(name);
    EXPECT_STREQ(name, "Default");
    for (int i = 7; i <= 24; ++i) EXPECT_EQ(name[i], '\0') << i;
    EXPECT_EQ(name[25], 'x');

    // A 30-character name comes back cut to its first 24 characters, again without touching byte
    // 25.
    char longName[] = "abcdefghijklmnopqrstuvwxyz0123";  // 30 characters
    effect.setProgramName(longName);
    std::memset(name, 'x', sizeof(name));
    effect.getProgramName(name);
    EXPECT_EQ(std::string(name), "abcdefghijklmnopqrstuvwx");
    EXPECT_EQ(name[25], 'x');

    effect.setProgram(0);
    EXPECT_EQ(effect.getProgram(), 0);
    EXPECT_EQ(std::string(name), "abcdefghijklmnopqrstuvwx");
}

TEST(MorvexChain, ProcessingAllocatesNothing) {
    Morvex effect(nullptr);
    // Only the first sample of each channel is set, 0.5 on the left and NaN on the right, so the
    // block mixes a value, a non-finite input and zeros.
    float left[64] = {0.5f}, right[64] = {NAN};
    float* io[2] = {left, right};
    double dleft[8] = {}, dright[8] = {};
    double* dio[2] = {dleft, dright};
    // The count is taken after setup, so only the three process calls are measured, including a
    // zero-frame call and the double path.
    long before = allocations.load();
    effect.processReplacing(io, io, 64);
    effect.processReplacing(io, io, 0);
    effect.processDoubleReplacing(dio, dio, 8);
    EXPECT_EQ(allocations.load(), before);
}

}  // namespace

namespace {

// The core's texts, without a format: a fixed text, or a number for the format to write.
TEST(MorvexCoreTexts, DisplayIsATextOrANumber) {
    struct Case {
        const char* what;
        std::int32_t index;
        float value;
        float sampleRate;
        const char* text;  // null: a number is expected
        float number;
    };
    // A null text means the display is a number for the format to print. Cutoff shows its value
    // times half the sample rate (0.5 at 96 kHz gives 24000), pre amp shows value × 800, post amp
    // value × 100, and shape the raw value. Mode 0.7 falls between 0.6 and 0.8 and shows "Notch".
    const Case cases[] = {
        {"mode shows its name", kMode, 0.7f, 44100.0f, "Notch", 0.0f},
        {"cutoff at 44.1 kHz", kCutoff, 1.0f, 44100.0f, nullptr, 22050.0f},
        {"cutoff at 48 kHz", kCutoff, 0.1f, 48000.0f, nullptr, 0.1f * 24000.0f},
        {"cutoff at 96 kHz", kCutoff, 0.5f, 96000.0f, nullptr, 24000.0f},
        {"pre amp scaled", kPreAmp, 0.2f, 48000.0f, nullptr, 0.2f * 800.0f},
        {"post amp scaled", kPostAmp, 0.333f, 44100.0f, nullptr, 0.333f * 100.0f},
        {"shape as it is", kShape, -0.25f, 44100.0f, nullptr, -0.25f},
    };
    // One core serves all cases, and each case sets the parameter it then reads, so earlier cases
    // do not affect it.
    MorvexCore core;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        core.setParameter(c.index, c.value);
        const DisplayText shown = core.parameterDisplay(c.index, c.sampleRate);
        if (c.text) {
            ASSERT_NE(shown.text, nullptr);
            EXPECT_STREQ(shown.text, c.text);
        } else {
            EXPECT_EQ(shown.text, nullptr);
            EXPECT_EQ(shown.number, c.number);
        }
    }
    // Indexes below, at and far past kNumParams give no text, a NaN number, and no name or label.
    for (std::int32_t index : {-1, static_cast<int>(kNumParams), 1000}) {
        SCOPED_TRACE(index);
        EXPECT_EQ(core.parameterDisplay(index, 44100.0f).text, nullptr);
        EXPECT_TRUE(std::isnan(core.parameterDisplay(index, 44100.0f).number));
        EXPECT_EQ(MorvexCore::parameterName(index), nullptr);
        EXPECT_EQ(MorvexCore::parameterLabel(index), nullptr);
    }
}

// Formats that number their enumerations: the nearest mode, the ends beyond the range.
TEST(MorvexCoreTexts, ModeByNumber) {
    struct Case {
        float number;
        FilterMode mode;
    };
    // The number picks the nearest mode: 1.49 gives Hp and 1.5 gives Band, so a half rounds up,
    // and 3.7 rounds to 4, Peak. Numbers past either end and the infinities land on the end modes,
    // while NaN gives Lp.
    const Case cases[] = {{0.0f, kFilterLp},    {1.0f, kFilterHp},     {2.0f, kFilterBand}, {3.0f, kFilterNotch},
                          {4.0f, kFilterPeak},  {1.49f, kFilterHp},    {1.5f, kFilterBand}, {-3.0f, kFilterLp},
                          {9.0f, kFilterPeak},  {3.7f, kFilterPeak},   {0.4f, kFilterLp},
                          {std::numeric_limits<float>::quiet_NaN(), kFilterLp},
                          {std::numeric_limits<float>::infinity(), kFilterPeak},
                          {-std::numeric_limits<float>::infinity(), kFilterLp}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        EXPECT_EQ(filterModeNumbered(c.number), c.mode);
    }
}

}  // namespace
