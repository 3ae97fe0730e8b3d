/*
 * Holds state shared across the whole process: the options, a random generator, and the loaded
 * module. It starts effects with a host callback that answers from its own copy of the config.
 * reconfigure swaps in a new answer before restarting the effect. module() requires a successful
 * useModule first.
 */
#include "session.h"

#include <algorithm>

namespace validate {
namespace {

Options theOptions;
std::mt19937_64 generator;
std::unique_ptr<vsthost::Module> loaded;

// What the validator answers to the module's calls: the interface version, the current
// rate and block size, and 0 (not supported) for the rest.
struct HostAnswer {
    // A shared pointer, so every copy of the functor refers to one config that stays alive as long
    // as the effect holds its answer.
    std::shared_ptr<Config> config;
    VstIntPtr operator()(const vsthost::CallbackCall& call) const {
        switch (call.opcode) {
            case audioMasterVersion: return 2400;
            case audioMasterGetSampleRate: return static_cast<VstIntPtr>(config->sampleRate);
            case audioMasterGetBlockSize: return config->blockSize;
            default: return 0;
        }
    }
};

}  // namespace

Options& mutableOptions() { return theOptions; }
const Options& options() { return theOptions; }
std::mt19937_64& rng() { return generator; }

vsthost::Module& module() { return *loaded; }

bool useModule(std::string& error) {
    loaded = vsthost::Module::load(theOptions.module, error);
    return loaded != nullptr;
}

void dropModule() { loaded.reset(); }

std::unique_ptr<vsthost::Effect> startEffect(const Config& config) {
    // start is called only when instantiate returned an effect; a null result is passed on to the
    // caller.
    auto effect = loaded->instantiate(HostAnswer{std::make_shared<Config>(config)});
    if (effect) effect->start(config.sampleRate, config.blockSize);
    return effect;
}

void reconfigure(vsthost::Effect& effect, const Config& config) {
    effect.setAnswer(HostAnswer{std::make_shared<Config>(config)});
    effect.start(config.sampleRate, config.blockSize);
}

std::vector<std::vector<float>> parameterSets(int numParams) {
    // A local generator seeded from the run's seed makes the sets identical on every call and
    // leaves rng() untouched. For example, 10 parameters give four sets: an empty one, then three
    // sets of 10 random values each. Parameters beyond index 4095 keep their defaults in every
    // set.
    std::mt19937_64 local(theOptions.seed * 7919 + 17);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::vector<std::vector<float>> sets(1);
    for (int set = 0; set < 3; ++set) {
        sets.emplace_back();
        for (int i = 0; i < std::min(numParams, 4096); ++i) sets.back().push_back(unit(local));
    }
    return sets;
}

void applyParameters(vsthost::Effect& effect, const std::vector<float>& values) {
    for (std::size_t i = 0; i < values.size(); ++i) effect.setParameter(static_cast<VstInt32>(i), values[i]);
}

}  // namespace validate
