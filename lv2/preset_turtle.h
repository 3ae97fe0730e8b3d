// The factory presets in the LV2 bundle: manifest entries, and the presets' own file with
// the value of every control port.
#pragma once

#include <ostream>
#include <string>

#include "../effect/presets.h"

// Hosts keep a chosen preset by this URI: it follows the name and never changes once shipped.
std::string lv2PresetUri(const FactoryPreset& preset);
// The preset's value for a parameter's control port: Mode as the number of its mode.
float lv2PresetPortValue(const FactoryPreset& preset, int parameter);

// Statements for manifest.ttl, behind writeLv2Manifest's: each preset and where it is.
void writeLv2PresetManifest(std::ostream& out, const std::string& presetData);
// The presets' file: name, description and the value of each control port.
void writeLv2Presets(std::ostream& out);
