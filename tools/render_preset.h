// morvex-render's --preset: a factory preset by name, or a preset file (.fxp) of any module.
#pragma once

#include <cstdio>
#include <string>

#include "host/preset_file.h"

enum class PresetChoice {
    Found,
    UnknownName,  // a command-line mistake
    BadFile,      // unreadable, or not a preset file that can be applied
};

// A name without a slash that does not end in .fxp picks a factory preset (any case);
// anything else is a file. `error` is one sentence naming what was given.
PresetChoice choosePreset(const std::string& given, vsthost::PresetFile& preset, std::string& error);

// Whether `record` is the effect the factory presets are made for.
bool takesFactoryPresets(const AEffect& record);

// The factory presets, one line each, for --info.
void printFactoryPresets(std::FILE* out);
