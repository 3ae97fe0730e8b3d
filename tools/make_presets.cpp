// morvex-make-presets FOLDER: writes every factory preset as a .fxp file into FOLDER. Runs
// at build time on the build machine; the files are the same for every target.
#include <cstdio>
#include <string>

#include "factory_preset_file.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: morvex-make-presets FOLDER\n");
        return 2;
    }
    const std::string folder = argv[1];
    for (const auto& preset : kFactoryPresets) {
        std::string error;
        if (!vsthost::writePresetFile(folder + "/" + factoryPresetFileName(preset), factoryPresetFile(preset), error)) {
            std::fprintf(stderr, "morvex-make-presets: %s\n", error.c_str());
            return 1;
        }
    }
    return 0;
}
