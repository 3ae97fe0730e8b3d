// morvex-render's command line: the options, their values checked, and the usage text.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "host/preset_file.h"

namespace render {

struct Setting {
    std::string text;  // as given, for messages
    std::string name;
    float value;
};

struct Options {
    bool help = false;
    std::string plugin;
    std::vector<Setting> settings;
    std::optional<vsthost::PresetFile> preset;  // applied before the settings
    long block = 512;
    double tail = 0.0;
    std::string format;             // float, pcm16 or pcm24; empty: the type's best
    std::optional<double> quality;  // for compressed types
    bool info = false;
    bool demo = false;
    std::vector<std::string> files;
};

// Throws Failure with kUsageError for anything it does not understand. --help anywhere
// gives just `help`.
Options parseOptions(int argc, char** argv);

const char* usage();

}  // namespace render
