// The effect without a plug-in format: the parameter values as hosts set them, the filter
// mode they select, the chain, and what the parameters read as. A format's layer forwards
// to it and adds only what its interface needs.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

#include "chain.h"
#include "identity.h"
#include "parameters.h"

// What a parameter's value reads as: a fixed text, or else a number for the format's own
// number formatting.
struct DisplayText {
    const char* text;
    float number;
};

class MorvexCore {
public:
    MorvexCore();

    static bool isParameterIndex(std::int32_t index) { return static_cast<std::uint32_t>(index) < kNumParams; }

    // [any thread] Values are kept as set, unclamped; an index outside 0..9 is ignored (0 read).
    void setParameter(std::int32_t index, float value);
    float getParameter(std::int32_t index) const;
    // [any thread] the mode the next block will use
    FilterMode filterMode() const { return mode.load(std::memory_order_relaxed); }
    // [audio thread] The values and the mode, each read once: what one block uses.
    BlockParams blockParams() const;
    // [audio thread] One block with the values as they are now.
    void process(const float* const* inputs, float* const* outputs, int frames) {
        chain_.process(blockParams(), inputs, outputs, frames);
    }

    // [any thread] Texts of a parameter; null for an index outside 0..9.
    static const char* parameterName(std::int32_t index);
    static const char* parameterLabel(std::int32_t index);
    // The Cutoff reads in Hz of the given sample rate. An index outside 0..9 gives a null text
    // and a NaN number.
    DisplayText parameterDisplay(std::int32_t index, float sampleRate) const;

    Chain& chain() { return chain_; }
    const Chain& chain() const { return chain_; }

private:
    // Written by the host's threads, read by the audio thread's block copy.
    std::array<std::atomic<float>, kNumParams> values;
    std::atomic<FilterMode> mode{kFilterLp};
    Chain chain_;
};
