/*
 * Turns --preset into a preset for vsthost: a value that looks like a file name is read as an .fxp
 * file, and anything else is looked up by name among the factory presets. Errors come back through
 * `error` as one sentence prefixed with the option, and the result says which kind of mistake it
 * was.
 */
#include "render_preset.h"

#include <cctype>

#include "factory_preset_file.h"

namespace {

// A slash makes any value a path. Otherwise the last four characters are lowercased and compared,
// so "Warm.FXP" is a file while "fxp" (only three characters) and "Warm" are names.
bool namesFile(const std::string& given) {
    if (given.find('/') != std::string::npos) return true;
    if (given.size() < 4) return false;
    std::string extension = given.substr(given.size() - 4);
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return extension == ".fxp";
}

}  // namespace

PresetChoice choosePreset(const std::string& given, vsthost::PresetFile& preset, std::string& error) {
    if (namesFile(given)) {
        if (vsthost::readPresetFile(given, preset, error)) return PresetChoice::Found;
        error = "--preset " + error;
        return PresetChoice::BadFile;
    }
    if (const FactoryPreset* factory = findFactoryPreset(given)) {
        preset = factoryPresetFile(*factory);
        return PresetChoice::Found;
    }
    error = "--preset '" + given + "': no factory preset of that name (--info lists them; a file name ends in .fxp)";
    return PresetChoice::UnknownName;
}

bool takesFactoryPresets(const AEffect& record) {
    // Both the module's unique ID and its parameter count must match the values the factory
    // presets were built against.
    return record.uniqueID == fourCharCode(kUniqueIdCode) && record.numParams == kNumParams;
}

void printFactoryPresets(std::FILE* out) {
    std::fprintf(out, "\nfactory presets (--preset NAME, any case):\n");
    for (const auto& preset : kFactoryPresets)
        std::fprintf(out, "  %-*s %s\n", static_cast<int>(kPresetNameLength), preset.name, preset.description);
}
