// The host side of a validation: the options, the loaded module, what the validator
// answers to its calls, and effects started the way hosts start them.
#pragma once

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "host/vst_host.h"

namespace validate {

struct Options {
    int strictness = 5;
    std::uint64_t seed = 1;
    int repeat = 1;
    bool isolate = true;  // run each group of checks in a child process
    int timeoutSeconds = 120;  // for each group of checks; hangs show up sooner by step
    int hangSeconds = 20;     // for each step within a group
    std::string logDir;   // where each group's standard error goes; a fresh folder if empty
    std::string module;
};

Options& mutableOptions();
const Options& options();
std::mt19937_64& rng();

vsthost::Module& module();
bool useModule(std::string& error);  // loads the module for this process
void dropModule();

struct Config {
    float sampleRate = 44100.0f;
    int blockSize = 512;
};

// Instantiated and started the way hosts start an effect, answering with `config`.
std::unique_ptr<vsthost::Effect> startEffect(const Config& config = {});
// Suspended, given the new rate and block size, resumed.
void reconfigure(vsthost::Effect& effect, const Config& config);

// The parameter sets the audio and CPU checks try: the module's defaults (an empty set),
// then random values for every parameter, the same for every effect of one run.
std::vector<std::vector<float>> parameterSets(int numParams);
void applyParameters(vsthost::Effect& effect, const std::vector<float>& values);

}  // namespace validate
