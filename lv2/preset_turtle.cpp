/*
 * Writes the factory presets as Turtle for the LV2 bundle: manifest entries that point hosts to
 * the presets' data file, and that file itself, with each preset's label, its comment and one
 * value per control port. Both writers walk kFactoryPresets in the same order and name each preset
 * with lv2PresetUri.
 */
#include "preset_turtle.h"

#include "../effect/identity.h"
#include "ports.h"
#include "turtle.h"

namespace {

constexpr const char* kPresetPrefix = "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n";

}  // namespace

std::string lv2PresetUri(const FactoryPreset& preset) {
    return std::string(kLv2Uri) + "#preset-" + factoryPresetSlug(preset);
}

float lv2PresetPortValue(const FactoryPreset& preset, int parameter) {
    const float value = preset.values[parameter];
    // Mode's stored value becomes its mode number through filterModeFor, to match the integer
    // enumeration port; every other value is written unchanged.
    return parameter == kMode ? static_cast<float>(filterModeFor(value)) : value;
}

void writeLv2PresetManifest(std::ostream& out, const std::string& presetData) {
    out << "\n" << kPresetPrefix;
    for (const auto& preset : kFactoryPresets)
        out << "\n<" << lv2PresetUri(preset) << ">\n"
            << "    a pset:Preset ;\n"
            << "    lv2:appliesTo <" << kLv2Uri << "> ;\n"
            << "    rdfs:seeAlso <" << presetData << "> .\n";
}

void writeLv2Presets(std::ostream& out) {
    out << "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
        << kPresetPrefix << "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n";
    for (const auto& preset : kFactoryPresets) {
        out << "\n<" << lv2PresetUri(preset) << ">\n"
            << "    a pset:Preset ;\n"
            << "    lv2:appliesTo <" << kLv2Uri << "> ;\n"
            << "    rdfs:label " << turtleString(preset.name) << " ;\n"
            << "    rdfs:comment " << turtleString(preset.description) << " ;\n"
            << "    lv2:port";
        // Values are keyed by port symbol in control-port order. The first opens with " [" and the
        // rest with " , [", and the " ." that follows ends the statement.
        for (int p = 0; p < kNumParams; ++p)
            out << (p == 0 ? " [\n" : " , [\n") << "        lv2:symbol "
                << turtleString(lv2Port(kLv2FirstControl + static_cast<std::uint32_t>(p)).symbol) << " ;\n"
                << "        pset:value " << turtleDecimal(lv2PresetPortValue(preset, p)) << "\n"
                << "    ]";
        out << " .\n";
    }
}
