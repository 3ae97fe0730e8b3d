/*
 * Finds, loads and checks the VST module that the renderer drives, resolves --set settings to
 * parameter indices, and prints a module's description for --info. loadPlugin picks a default
 * module when no path is given, loads the library, instantiates the effect, and checks its magic
 * number and, for rendering, a two-in, two-out layout. Only then does it open the effect.
 * applySettings resolves each setting through findParameter, by trimmed name in any case first and
 * then by a decimal index, and sets its value. printInfo prints the record's fields and every
 * parameter, then hands the record to the preset code.
 */
#include "plugin.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include "common.h"
#include "preset.h"

namespace render {
namespace {

// Resolves `relative` against the folder of the running binary, read through /proc/self/exe; if
// that link cannot be read, `relative` is returned unchanged.
std::string besideExecutable(const std::string& relative) {
    char path[4096];
    // readlink does not terminate the string, so one byte is kept back for the '\0' written below.
    const ssize_t length = readlink("/proc/self/exe", path, sizeof(path) - 1);
    if (length <= 0) return relative;
    path[length] = '\0';
    return directoryOf(path) + "/" + relative;
}

// Built beside the tool, installed beside it, or in the folders hosts scan.
std::string defaultModule() {
    // The candidates are tried in this order and the first readable one wins, so a module beside
    // the tool shadows an installed one.
    std::vector<std::string> candidates = {besideExecutable(MORVEX_DEFAULT_MODULE),
                                           besideExecutable("../lib/vst/" MORVEX_DEFAULT_MODULE)};
    if (const char* home = std::getenv("HOME")) candidates.push_back(std::string(home) + "/.vst/" MORVEX_DEFAULT_MODULE);
    candidates.push_back("/usr/local/lib/vst/" MORVEX_DEFAULT_MODULE);
    candidates.push_back("/usr/lib/vst/" MORVEX_DEFAULT_MODULE);
    for (const auto& path : candidates)
        if (access(path.c_str(), R_OK) == 0) return path;
    failure("no " MORVEX_DEFAULT_MODULE " beside the tool, in ~/.vst or in /usr/local/lib/vst or /usr/lib/vst;"
            " give one with --plugin PATH");
}

// Resolves a setting to a parameter index, or throws a usage error. A name that matches exactly
// one parameter wins, even over an index: if a parameter is itself named "3", then "--set 3=..."
// addresses that parameter rather than index 3.
VstInt32 findParameter(const Plugin& plugin, const Setting& setting) {
    const VstInt32 count = plugin.effect->record()->numParams;
    const std::string wanted = lowered(setting.name);
    std::vector<VstInt32> matches;
    for (VstInt32 i = 0; i < count; ++i)
        if (lowered(trimmed(plugin.effect->paramName(i))) == wanted) matches.push_back(i);
    if (matches.size() == 1) return matches[0];
    // An ambiguous name is refused rather than resolved to the first match.
    if (matches.size() > 1)
        usageError("--set " + quoted(setting.text) + ": " + plugin.path + " has " + std::to_string(matches.size()) +
                   " parameters of that name; give the index instead");
    if (std::all_of(wanted.begin(), wanted.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        // At most nine digits always fit in a long; a longer string is given the value `count`, so
        // it fails the range check below instead of overflowing stol.
        const long index = wanted.size() <= 9 ? std::stol(wanted) : count;
        if (index < count) return static_cast<VstInt32>(index);
        usageError("--set " + quoted(setting.text) + ": no parameter " + wanted + " in " + plugin.path + " (it has " +
                   std::to_string(count) + ", from 0)");
    }
    usageError("--set " + quoted(setting.text) + ": no parameter named " + quoted(setting.name) + " in " +
               plugin.path + " (--info lists them)");
}

}  // namespace

Plugin loadPlugin(std::string path, Channels channels) {
    if (path.empty()) path = defaultModule();
    // The loader searches the library path for a bare file name; a path given on the
    // command line means a file.
    if (path.find('/') == std::string::npos) path = "./" + path;
    Plugin plugin;
    plugin.path = path;
    std::string error;
    plugin.module = vsthost::Module::load(path, error);
    if (!plugin.module) failure(error);
    plugin.effect = plugin.module->instantiate();
    if (!plugin.effect) failure(path + ": the module's entry point returned no effect");
    AEffect* record = plugin.effect->record();
    if (record->magic != kEffectMagic) {
        // Not an effect record: nothing in it may be called, effClose included.
        plugin.effect.release();
        failure(path + ": the entry point returned something that is not a VST effect");
    }
    // Channels::Any skips this check, so --info can describe a module with any layout.
    if (channels == Channels::Stereo && (record->numInputs != 2 || record->numOutputs != 2))
        failure(path + ": has " + counted(record->numInputs, "input") + " and " + counted(record->numOutputs, "output") +
                "; morvex-render needs 2 inputs and 2 outputs");
    // The effect is opened only after every check has passed, so a rejected module is never
    // opened.
    plugin.effect->open();
    return plugin;
}

void applySettings(const Plugin& plugin, const std::vector<Setting>& settings) {
    // Settings apply in command-line order, so a later setting for the same parameter overwrites
    // an earlier one.
    for (const auto& setting : settings) plugin.effect->setParameter(findParameter(plugin, setting), setting.value);
}

void printInfo(vsthost::Effect& effect) {
    AEffect* record = effect.record();
    std::printf("effect name : %s\n", effect.effectName().c_str());
    std::printf("vendor      : %s\n", effect.vendorString().c_str());
    std::printf("product     : %s\n", effect.productString().c_str());
    std::printf("version     : %ld\n", static_cast<long>(effect.dispatch(effGetVendorVersion)));
    std::printf("unique id   : 0x%08X\n", static_cast<unsigned>(record->uniqueID));
    std::printf("channels    : %d in, %d out\n", record->numInputs, record->numOutputs);
    std::printf("program     : %s\n", effect.programName().c_str());
    std::printf("\n%5s  %-16s %-10s %-16s %s\n", "index", "name", "value", "display", "label");
    for (VstInt32 i = 0; i < record->numParams; ++i)
        std::printf("%5d  %-16s %-10g %-16s %s\n", i, effect.paramName(i).c_str(), effect.getParameter(i),
                    effect.paramDisplay(i).c_str(), effect.paramLabel(i).c_str());
    // This prints nothing unless the record matches the module that the factory presets are for.
    printFactoryPresets(stdout, *record);
}

}  // namespace render
