// The ten parameters of Morvex: one table that the constructor, the texts, the tools and
// the tests all read.
#pragma once

#include <array>
#include <cstdint>

enum ParameterIndex : std::int32_t {
    kPreAmp = 0,
    kShape,
    kDisto,
    kCutoff,
    kResonance,
    kMode,
    kEnv,
    kEnvAtk,
    kEnvDec,
    kPostAmp,
    kNumParams,
};
constexpr std::int32_t kNumPrograms = 1;

enum FilterMode : std::int32_t {
    kFilterLp = 0,
    kFilterHp,
    kFilterBand,
    kFilterNotch,
    kFilterPeak,
};

enum class ParameterDisplay : std::int32_t {
    kScaled,          // value * displayScale
    kHalfSampleRate,  // value * (sample rate / 2): the filter's corner in Hz
    kModeName,        // the name of the filter mode
};

// A unit is given only where the value itself is in it; most values here are fractions of
// something (the Nyquist frequency, the clipper's drive) and have none.
enum class ParameterUnit : std::int32_t {
    kNone,
    kCoefficient,  // a plain factor in the chain's equations
};

struct ParameterInfo {
    const char* name;
    const char* label;
    float defaultValue;
    // Display = value * scale, in single precision; only for ParameterDisplay::kScaled.
    float displayScale;
    ParameterDisplay display;
    // The plug-in port's name in formats that name ports (LV2): never changes once shipped.
    const char* symbol;
    // The range the chain uses; values beyond it are clamped, NaN reads as the minimum. For
    // Mode, the value's range; formats that number the modes offer 0 to kNumFilterModes - 1.
    float minimum;
    float maximum;
    ParameterUnit unit;
};

constexpr std::array<ParameterInfo, kNumParams> kParameters{{
    {"Pre Amp", "%", 0.2f, 800.0f, ParameterDisplay::kScaled, "pre_amp", 0.0f, 1.0f, ParameterUnit::kNone},
    {"Shape", " ", 0.0f, 1.0f, ParameterDisplay::kScaled, "shape", 0.0f, 1.0f, ParameterUnit::kCoefficient},
    {"Disto", "%", 0.1f, 800.0f, ParameterDisplay::kScaled, "disto", 0.0f, 1.0f, ParameterUnit::kNone},
    {"Cutoff", "Hz", 1.0f, 0.0f, ParameterDisplay::kHalfSampleRate, "cutoff", 0.0f, 1.0f, ParameterUnit::kNone},
    {"Resonance", " ", 0.0f, 1.0f, ParameterDisplay::kScaled, "resonance", 0.0f, 1.0f, ParameterUnit::kNone},
    {"Mode", " ", 0.0f, 0.0f, ParameterDisplay::kModeName, "mode", 0.0f, 1.0f, ParameterUnit::kNone},
    {"Env", " ", 0.0f, 1.0f, ParameterDisplay::kScaled, "env", 0.0f, 1.0f, ParameterUnit::kCoefficient},
    {"Env Atk", " ", 1.0f, 1.0f, ParameterDisplay::kScaled, "env_atk", 0.0f, 1.0f, ParameterUnit::kCoefficient},
    {"Env Dec", " ", 0.95f, 1.0f, ParameterDisplay::kScaled, "env_dec", 0.0f, 1.0f, ParameterUnit::kCoefficient},
    {"Post Amp", "%", 0.5f, 100.0f, ParameterDisplay::kScaled, "post_amp", 0.0f, 1.0f, ParameterUnit::kCoefficient},
}};

constexpr std::int32_t kNumFilterModes = 5;
constexpr std::array<const char*, kNumFilterModes> kFilterModeNames{{"Lp", "Hp", "Band", "Notch", "Peak"}};

// Mode value to filter mode. Compared in double precision against the double thresholds,
// so a float equal to 0.2 already selects Hp; NaN is below nothing and selects Peak.
constexpr FilterMode filterModeFor(float modeValue) {
    const double v = modeValue;
    if (v < 0.2) return kFilterLp;
    if (v < 0.4) return kFilterHp;
    if (v < 0.6) return kFilterBand;
    if (v < 0.8) return kFilterNotch;
    return kFilterPeak;
}

// A mode chosen by its number (0 Lp .. 4 Peak), as formats with enumerated controls send it:
// the nearest one, the ends beyond the range, Lp for NaN.
constexpr FilterMode filterModeNumbered(float number) {
    if (!(number > 0.0f)) return kFilterLp;
    if (number >= static_cast<float>(kNumFilterModes - 1)) return kFilterPeak;
    return static_cast<FilterMode>(static_cast<std::int32_t>(number + 0.5f));
}
