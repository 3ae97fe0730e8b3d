// Morvex as a VST 2.4 effect: the framework's answers, each forwarded to the format-free core.
#pragma once

#include "../framework/audio_effect_x.h"
#include "morvex_core.h"

class Morvex : public AudioEffectX {
public:
    explicit Morvex(audioMasterCallback hostCallback);
    ~Morvex() override = default;

    // [audio thread] Runs with subnormals flushed to zero and gives the caller back its own
    // floating-point mode. Non-finite input samples count as silence; the output is always finite.
    void processReplacing(float** inputs, float** outputs, VstInt32 sampleFrames) override;
    void processDoubleReplacing(double** inputs, double** outputs, VstInt32 sampleFrames) override;

    // [any thread]
    void setParameter(VstInt32 index, float value) override;
    float getParameter(VstInt32 index) override;

    // [host's thread]
    void setProgramName(char* name) override;
    void getProgramName(char* name) override;
    void getParameterLabel(VstInt32 index, char* label) override;
    void getParameterDisplay(VstInt32 index, char* text) override;
    void getParameterName(VstInt32 index, char* text) override;
    bool getEffectName(char* name) override;
    bool getVendorString(char* text) override;
    bool getProductString(char* text) override;
    VstInt32 getVendorVersion() override;

    // [any thread] the mode the next block will use
    FilterMode getFilterMode() const { return core.filterMode(); }
    // For tests and tools: the per-channel memory of the chain.
    const ChainChannel& channelState(int channel) const { return core.chain().channel(channel); }
    // For tests: the filter coefficients of the channel's latest sample, if no parameter has
    // changed since.
    ChainCoefficients latestCoefficients(int channel) const {
        return core.chain().latestCoefficients(core.blockParams(), channel);
    }
    // For tests and benchmarks: see Chain::useTarget. [host's thread, never during process]
    bool useChainTarget(ChainTarget target) { return core.chain().useTarget(target); }
    ChainTarget chainTarget() const { return core.chain().target(); }

private:
    MorvexCore core;
    char programName[kVstMaxProgNameLen + 1];
};
