/*
 * Turns a --preset argument into a preset, applies it after checking that it fits the module, and
 * lists the built-in presets for --info. parsePreset reads a file when namesFile says the argument
 * names one, and otherwise converts a factory preset found by name.
 */
#include "preset.h"

#include "common.h"
#include "tools/factory_preset_file.h"

namespace render {
namespace {

// For example, "Warm.FXP" and "presets/warm" name files, while "warm" names a factory preset.
bool namesFile(const std::string& given) {
    return given.find('/') != std::string::npos ||
           (given.size() >= 4 && lowered(given.substr(given.size() - 4)) == ".fxp");
}

}  // namespace

vsthost::PresetFile parsePreset(const std::string& given) {
    if (namesFile(given)) {
        vsthost::PresetFile preset;
        std::string error;
        if (!vsthost::readPresetFile(given, preset, error)) failure("--preset " + error);
        return preset;
    }
    if (const FactoryPreset* factory = findFactoryPreset(given)) return factoryPresetFile(*factory);
    usageError("--preset " + quoted(given) +
               ": no factory preset of that name (--info lists them; a file name ends in .fxp)");
}

void applyPreset(const Plugin& plugin, const std::optional<vsthost::PresetFile>& preset) {
    if (!preset) return;
    std::string error;
    // The fit is checked before anything is applied, so a mismatched preset leaves the effect
    // untouched.
    if (!vsthost::presetFitsEffect(*preset, *plugin.effect->record(), error))
        failure("--preset " + quoted(preset->programName) + " does not fit " + plugin.path + ": " + error);
    vsthost::applyPreset(*plugin.effect, *preset);
}

void printFactoryPresets(std::FILE* out, const AEffect& record) {
    // Both the unique id and the parameter count must match; otherwise nothing is printed.
    if (record.uniqueID != fourCharCode(kUniqueIdCode) || record.numParams != kNumParams) return;
    std::fprintf(out, "\nfactory presets (--preset NAME, any case):\n");
    for (const auto& preset : kFactoryPresets)
        std::fprintf(out, "  %-*s %s\n", static_cast<int>(kPresetNameLength), preset.name, preset.description);
}

}  // namespace render
