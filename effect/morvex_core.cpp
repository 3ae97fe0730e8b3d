/*
 * Keeps the parameter values in relaxed atomics that host threads write and the audio thread
 * copies once per block. The filter mode is derived from the Mode value at each write, so readers
 * never map it again. Names, labels and display values all come from the kParameters table.
 */
#include "morvex_core.h"

#include <limits>

MorvexCore::MorvexCore() {
    for (std::size_t i = 0; i < kParameters.size(); ++i)
        values[i].store(kParameters[i].defaultValue, std::memory_order_relaxed);
    // The mode is taken from the Mode default, so it agrees with values[kMode] from the start. A
    // default of 0 selects Lp, the same as the member's own initializer.
    mode.store(filterModeFor(kParameters[kMode].defaultValue), std::memory_order_relaxed);
}

void MorvexCore::setParameter(std::int32_t index, float value) {
    if (!isParameterIndex(index)) return;
    values[index].store(value, std::memory_order_relaxed);
    // Only a write to Mode changes the stored mode, which always follows the latest Mode value.
    if (index == kMode) mode.store(filterModeFor(value), std::memory_order_relaxed);
}

float MorvexCore::getParameter(std::int32_t index) const {
    return isParameterIndex(index) ? values[index].load(std::memory_order_relaxed) : 0.0f;
}

BlockParams MorvexCore::blockParams() const {
    BlockParams block;
    // Each atomic is loaded exactly once, so a host write during the block takes effect only in
    // the next block.
    for (std::size_t i = 0; i < values.size(); ++i) block.values[i] = values[i].load(std::memory_order_relaxed);
    block.mode = filterMode();
    return block;
}

const char* MorvexCore::parameterName(std::int32_t index) {
    return isParameterIndex(index) ? kParameters[index].name : nullptr;
}

const char* MorvexCore::parameterLabel(std::int32_t index) {
    return isParameterIndex(index) ? kParameters[index].label : nullptr;
}

DisplayText MorvexCore::parameterDisplay(std::int32_t index, float sampleRate) const {
    if (!isParameterIndex(index)) return {nullptr, std::numeric_limits<float>::quiet_NaN()};
    const ParameterInfo& p = kParameters[index];
    const float value = getParameter(index);
    switch (p.display) {
        case ParameterDisplay::kModeName: return {kFilterModeNames[filterMode()], 0.0f};
        // The filter's corner: at 44.1 kHz exactly value * 22050.
        case ParameterDisplay::kHalfSampleRate: return {nullptr, value * (sampleRate / 2.0f)};
        // Pre Amp's default reads as 0.2 * 800 = 160 (%), and Post Amp's as 0.5 * 100 = 50 (%).
        default: return {nullptr, value * p.displayScale};
    }
}
