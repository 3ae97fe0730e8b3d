// --preset: a factory preset by name, or a preset file (.fxp) of any module.
#pragma once

#include <cstdio>
#include <optional>
#include <string>

#include "host/preset_file.h"
#include "plugin.h"

namespace render {

// A name without a slash that does not end in .fxp picks a factory preset (any case);
// anything else is a file, read and checked here. Throws Failure: kUsageError for an
// unknown name, kFailure for a file that cannot be read or is not a preset of values.
vsthost::PresetFile parsePreset(const std::string& given);

// Checks that the preset is for this module (unique id, parameter count) and applies it;
// throws Failure otherwise, before anything is rendered.
void applyPreset(const Plugin& plugin, const std::optional<vsthost::PresetFile>& preset);

// The factory presets, one line each, for --info when the module is the one they are for.
void printFactoryPresets(std::FILE* out, const AEffect& record);

}  // namespace render
