// A factory preset as the generic preset-file record, and the name of its file.
#pragma once

#include <string>

#include "effect/identity.h"
#include "effect/presets.h"
#include "host/preset_file.h"

inline vsthost::PresetFile factoryPresetFile(const FactoryPreset& preset) {
    return {fourCharCode(kUniqueIdCode), kEffectVersion, preset.name, {preset.values.begin(), preset.values.end()}};
}

// The name as it is: hosts list preset files by their names.
inline std::string factoryPresetFileName(const FactoryPreset& preset) { return std::string(preset.name) + ".fxp"; }
