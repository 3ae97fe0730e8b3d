// Factory presets: named starting points, each a full set of the ten parameter values. The
// module itself keeps its one program; the preset files of every format and the tools'
// --preset option are made from this table.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "parameters.h"

struct FactoryPreset {
    const char* name;  // at most kPresetNameLength characters: letters, digits, spaces, hyphens
    std::array<float, kNumParams> values;  // in parameter-index order
    const char* description;               // one line
};

// Hosts keep program names of 24 characters.
constexpr std::size_t kPresetNameLength = 24;

// Mode values in the middle of each mode's range.
constexpr float kModeLp = 0.1f, kModeHp = 0.3f, kModeBand = 0.5f, kModeNotch = 0.7f, kModePeak = 0.9f;

// clang-format off
constexpr std::array<FactoryPreset, 10> kFactoryPresets{{
    //                       Pre Amp  Shape  Disto   Cutoff   Reson.  Mode        Env    Env Atk  Env Dec   Post Amp
    {"Clean High-pass",     {0.0773f, 0.0f,  0.2023f, 0.0036f, 0.0074f, kModeHp,    0.0f,  1.0f,    0.95f,    1.0f},
     "gentle 80 Hz high-pass that clears rumble and leaves the rest as it was"},
    {"Warm Drive",          {0.3f,    0.0f,  0.2f,    0.25f,   0.0f,   kModeLp,    0.0f,  1.0f,    0.95f,    0.3f},
     "soft saturation with the top above 5 kHz rolled off"},
    {"Envelope Bass",       {0.15f,   0.0f,  0.15f,   0.02f,   0.6f,   kModeLp,    0.3f,  0.004f,  0.0005f,  0.63f},
     "resonant low-pass that the playing opens on every note of a bass line"},
    {"Telephone",           {0.3f,    0.0f,  0.4f,    0.054f,  0.05f,  kModeBand,  0.0f,  1.0f,    0.95f,    0.43f},
     "a band around 1.2 kHz with some grit, like a voice on a phone line"},
    {"Hollow Notch",        {0.125f,  0.0f,  0.125f,  0.05f,   0.1f,   kModeNotch, 0.0f,  1.0f,    0.95f,    0.97f},
     "a notch at 1.1 kHz that scoops the middle out"},
    {"Fuzz",                {0.6f,    0.0f,  1.0f,    0.2f,    0.2f,   kModeLp,    0.0f,  1.0f,    0.95f,    0.16f},
     "the shaper folded over and clipped hard, fizz tamed by a low-pass"},
    {"Wah Envelope",        {0.15f,   0.0f,  0.15f,   0.02f,   0.7f,   kModeBand,  0.5f,  0.002f,  0.0002f,  0.69f},
     "resonant band-pass that rises with the level: an automatic wah for guitar or keys"},
    {"Wave Folder",         {0.6f,    0.7f,  0.15f,   0.25f,   0.4f,   kModeLp,    0.0f,  1.0f,    0.95f,    0.2f},
     "sine folding that turns simple tones into bright, hollow ones"},
    {"Screaming Resonance",  {0.3f,    0.0f,  0.5f,    0.08f,   0.9f,   kModeLp,    0.0f,  1.0f,    0.95f,    0.19f},
     "a low-pass close to self-oscillation, driven into the clipper"},
    {"Tape Warmth",         {0.15f,   0.0f,  0.2f,    0.25f,   0.0f,   kModeLp,    0.0f,  1.0f,    0.95f,    0.59f},
     "gentle rounding and a darker top, for buses and whole mixes"},
}};
// clang-format on

namespace preset_rules {

constexpr char folded(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

constexpr bool sameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (folded(a[i]) != folded(b[i])) return false;
    return true;
}

// Names become file names on every system: no characters that one of them refuses, and no
// space at either end.
constexpr bool goodName(std::string_view name) {
    if (name.empty() || name.size() > kPresetNameLength || name.front() == ' ' || name.back() == ' ') return false;
    for (char c : name) {
        const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ' ||
                             c == '-';
        if (!allowed) return false;
    }
    return true;
}

constexpr bool tableIsSound() {
    for (std::size_t i = 0; i < kFactoryPresets.size(); ++i) {
        if (!goodName(kFactoryPresets[i].name)) return false;
        for (float value : kFactoryPresets[i].values)
            if (!(value >= 0.0f && value <= 1.0f)) return false;
        for (std::size_t j = 0; j < i; ++j)
            if (sameName(kFactoryPresets[i].name, kFactoryPresets[j].name)) return false;
        for (char c : std::string_view(kFactoryPresets[i].description))
            if (c == '\n' || c == '"' || c == '\\') return false;
    }
    return true;
}

}  // namespace preset_rules

static_assert(preset_rules::tableIsSound(),
              "every preset needs a unique name of letters, digits, spaces and hyphens (at most 24), values in 0..1 "
              "and a one-line description without quotes or backslashes");

// The preset of that name, in any case; null if there is none.
constexpr const FactoryPreset* findFactoryPreset(std::string_view name) {
    for (const auto& preset : kFactoryPresets)
        if (preset_rules::sameName(preset.name, name)) return &preset;
    return nullptr;
}

// The name in lower case with hyphens for spaces, for names of files and identifiers.
inline std::string factoryPresetSlug(const FactoryPreset& preset) {
    std::string slug;
    for (const char* c = preset.name; *c; ++c) slug += *c == ' ' ? '-' : preset_rules::folded(*c);
    return slug;
}
