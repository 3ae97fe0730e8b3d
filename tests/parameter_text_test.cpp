// Parameter names, labels and value texts as a host reads them from the built module:
// opcodes 8, 6 and 7, exact texts, exactly 17 bytes written, bad indexes untouched.
#include <climits>
#include <cstring>
#include <limits>

#include "guarded_buffer.h"
#include "module_fixture.h"

namespace {

// Ten parameters, with Mode at index 5 as in the table below.
constexpr VstInt32 kParams = 10;
constexpr VstInt32 kMode = 5;

class ParameterTextTest : public ModuleTest {
protected:
    // Dispatches the opcode into the buffer writtenBy supplies, expecting 0 back, and returns
    // writtenBy's account of what landed there.
    Written textFrom(VstInt32 opcode, VstInt32 index) {
        return writtenBy([&](char* text) { EXPECT_EQ(dispatch(opcode, index, 0, text), 0); });
    }
    // Every text must match exactly, with 17 bytes written, starting at the buffer's first byte
    // and padded with zeros.
    void expectText(VstInt32 opcode, VstInt32 index, const char* expected) {
        const Written written = textFrom(opcode, index);
        EXPECT_EQ(written.text, expected);
        EXPECT_EQ(written.count, 17);
        EXPECT_TRUE(written.fromStart);
        EXPECT_TRUE(written.zeroPadded);
    }
};

// Displays fill eight characters with as many decimals as fit. From the other cases Pre Amp and
// Disto show the value times 800 and Post Amp times 100, so these defaults are 0.2, 0.1 and 0.5;
// Env Dec's stored default lies just below 0.95 and is cut, not rounded.
TEST_F(ParameterTextTest, NamesLabelsAndDefaultDisplays) {
    struct Case {
        VstInt32 index;
        const char* name;
        const char* label;
        const char* display;
    };
    const Case cases[kParams] = {
        {0, "Pre Amp", "%", "160.0000"},   {1, "Shape", " ", "0.000000"},     {2, "Disto", "%", "80.00000"},
        {3, "Cutoff", "Hz", "22050.00"},   {4, "Resonance", " ", "0.000000"}, {5, "Mode", " ", "Lp"},
        {6, "Env", " ", "0.000000"},       {7, "Env Atk", " ", "1.000000"},   {8, "Env Dec", " ", "0.949999"},
        {9, "Post Amp", "%", "50.00000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        expectText(effGetParamName, c.index, c.name);
        expectText(effGetParamLabel, c.index, c.label);
        expectText(effGetParamDisplay, c.index, c.display);
    }
}

TEST_F(ParameterTextTest, DisplaysOfOtherValues) {
    struct Case {
        const char* what;
        VstInt32 index;
        float value;
        const char* display;
    };
    // Worked values: 0.3 × 22050 is 6615.0005 in float and cut to eight characters; -0.5 × 800 is
    // -400; 125000 × 800 is far too wide and reads "Huge!". Mode's display follows the fifths: 0.2
    // Hp, 0.4 Band, 0.6 Notch, 0.9 Peak.
    const Case cases[] = {
        {"cutoff 0.3 scales to 6615.0005", 3, 0.3f, "6615.000"},
        {"post amp 0.333 scales to 33.299999, cut not rounded", 9, 0.333f, "33.29999"},
        {"negative pre amp", 0, -0.5f, "-400.000"},
        {"disto above 1 shown unclamped", 2, 2.0f, "1600.000"},
        {"pre amp beyond the range", 0, 125000.0f, "Huge!"},
        {"shape unscaled", 1, 0.123f, "0.123000"},
        {"env dec unscaled", 8, 0.5f, "0.500000"},
        {"resonance NaN", 4, std::numeric_limits<float>::quiet_NaN(), "nan"},
        {"cutoff infinite", 3, std::numeric_limits<float>::infinity(), "Huge!"},
        {"mode 0.6", kMode, 0.6f, "Notch"},
        {"mode 0.2", kMode, 0.2f, "Hp"},
        {"mode 0.4", kMode, 0.4f, "Band"},
        {"mode 0.9", kMode, 0.9f, "Peak"},
        {"mode back to 0", kMode, 0.0f, "Lp"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        effect->setParameter(c.index, c.value);
        expectText(effGetParamDisplay, c.index, c.display);
    }
}

// The filter's corner is the value times half the host's sample rate, so that is what the
// Cutoff reads; at 44.1 kHz exactly what value * 22050 gives.
TEST_F(ParameterTextTest, CutoffReadsInHertzOfTheSampleRate) {
    struct Case {
        const char* what;
        float sampleRate;
        float value;
        const char* display;
    };
    const Case cases[] = {
        {"44.1 kHz, open", 44100.0f, 1.0f, "22050.00"},
        {"44.1 kHz, 0.3 (6615.0005)", 44100.0f, 0.3f, "6615.000"},
        {"44.1 kHz, 0.1", 44100.0f, 0.1f, "2205.000"},
        {"48 kHz, open", 48000.0f, 1.0f, "24000.00"},
        {"48 kHz, 0.1 (a peak at 2400 Hz)", 48000.0f, 0.1f, "2400.000"},
        {"48 kHz, 0.3 (7200.0005)", 48000.0f, 0.3f, "7200.000"},
        {"48 kHz, closed", 48000.0f, 0.0f, "0.000000"},
        {"96 kHz, open", 96000.0f, 1.0f, "48000.00"},
        {"22.05 kHz, half", 22050.0f, 0.5f, "5512.500"},
        {"back to 44.1 kHz, open", 44100.0f, 1.0f, "22050.00"},
    };
    constexpr VstInt32 kCutoff = 3;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The float argument of dispatch carries the new sample rate; the last case returns to
        // 44.1 kHz so the display is seen to follow the rate both ways.
        EXPECT_EQ(dispatch(effSetSampleRate, 0, 0, nullptr, c.sampleRate), 0);
        effect->setParameter(kCutoff, c.value);
        expectText(effGetParamDisplay, kCutoff, c.display);
    }
}

// Mode shows the filter's name, while getParameter returns the stored value unchanged, not snapped
// to a mode.
TEST_F(ParameterTextTest, ModeDisplayShowsTheFilterModeWhileTheValueStaysRaw) {
    effect->setParameter(kMode, 0.6f);
    expectText(effGetParamDisplay, kMode, "Notch");
    EXPECT_EQ(effect->getParameter(kMode), 0.6f);
    effect->setParameter(kMode, 0.2f);
    expectText(effGetParamDisplay, kMode, "Hp");
    EXPECT_EQ(effect->getParameter(kMode), 0.2f);
}

// Each bad index is checked twice: writtenBy sees no byte written, and a marker string in a plain
// buffer survives byte for byte, with 0 still returned.
TEST_F(ParameterTextTest, BadIndexesLeaveTheBufferUntouched) {
    for (VstInt32 opcode : {effGetParamName, effGetParamLabel, effGetParamDisplay})
        for (VstInt32 index : {kParams, -1, kParams + 1, INT_MAX, INT_MIN}) {
            SCOPED_TRACE(testing::Message() << "opcode " << opcode << " index " << index);
            EXPECT_EQ(textFrom(opcode, index).count, 0);
            char marker[32] = "marker text";
            char before[32];
            std::memcpy(before, marker, sizeof marker);
            EXPECT_EQ(dispatch(opcode, index, 0, marker), 0);
            EXPECT_EQ(std::memcmp(marker, before, sizeof marker), 0);
        }
}

}  // namespace
