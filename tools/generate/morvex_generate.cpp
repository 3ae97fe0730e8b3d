// morvex-generate: writes the files that are derived from the effect's tables at build
// time. It runs on the build machine, also in cross builds.
//   morvex-generate lv2-bundle DIR BINARY   manifest.ttl, morvex.ttl and presets.ttl into DIR
//   morvex-generate lv2-ports                the LV2 port list, "index symbol" per line
//   morvex-generate vst-presets DIR          one VST 2.4 preset file (.fxp) per factory preset
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iostream>
#include <string>

#include "host/preset_file.h"
#include "lv2/preset_turtle.h"
#include "lv2/turtle.h"
#include "tools/factory_preset_file.h"

namespace {

// Writes a file whole or fails with a message: the build must not go on with half a file.
bool writeFile(const std::string& path, const std::function<void(std::ostream&)>& write) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (out) write(out);
    out.close();
    if (!out) {
        std::fprintf(stderr, "morvex-generate: cannot write %s\n", path.c_str());
        std::remove(path.c_str());
        return false;
    }
    return true;
}

bool writeVstPresets(const std::string& dir) {
    for (const auto& preset : kFactoryPresets) {
        std::string error;
        if (!vsthost::writePresetFile(dir + "/" + factoryPresetFileName(preset), factoryPresetFile(preset), error)) {
            std::fprintf(stderr, "morvex-generate: %s\n", error.c_str());
            return false;
        }
    }
    return true;
}

int usage() {
    std::fprintf(stderr, "usage: morvex-generate lv2-bundle DIR BINARY | lv2-ports | vst-presets DIR\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "lv2-bundle") == 0) {
        const std::string dir = argv[2], binary = argv[3];
        const bool ok =
            writeFile(dir + "/manifest.ttl",
                      [&](std::ostream& o) {
                          writeLv2Manifest(o, binary, "morvex.ttl");
                          writeLv2PresetManifest(o, "presets.ttl");
                      }) &&
            writeFile(dir + "/morvex.ttl", [](std::ostream& o) { writeLv2Plugin(o); }) &&
            writeFile(dir + "/presets.ttl", [](std::ostream& o) { writeLv2Presets(o); });
        return ok ? 0 : 1;
    }
    if (argc == 3 && std::strcmp(argv[1], "vst-presets") == 0) return writeVstPresets(argv[2]) ? 0 : 1;
    if (argc == 2 && std::strcmp(argv[1], "lv2-ports") == 0) {
        writeLv2PortList(std::cout);
        return std::cout.flush() ? 0 : 1;
    }
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        std::printf("usage: morvex-generate lv2-bundle DIR BINARY | lv2-ports | vst-presets DIR\n");
        return 0;
    }
    return usage();
}
