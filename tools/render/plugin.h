// The module morvex-render drives: found, loaded, checked, its parameters set by name.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "command_line.h"
#include "host/vst_host.h"

namespace render {

struct Plugin {
    std::string path;
    std::unique_ptr<vsthost::Module> module;
    std::unique_ptr<vsthost::Effect> effect;  // declared after the module: closed before unloading
};

// Rendering needs two inputs and two outputs; --info shows any module.
enum class Channels { Stereo, Any };

// `path` empty: the default module. The effect comes back opened.
Plugin loadPlugin(std::string path, Channels channels = Channels::Stereo);

void applySettings(const Plugin& plugin, const std::vector<Setting>& settings);

void printInfo(vsthost::Effect& effect);

}  // namespace render
