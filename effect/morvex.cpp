/*
 * Implements the VST 2.4 entry points by forwarding audio and parameter calls to MorvexCore and
 * copying its texts into the host's buffers with bounded lengths. The host obtains the object
 * through createEffectInstance; the constructor declares stereo input and output, the unique id
 * and the one program. Parameter texts are cut at kTextLimit, while program, effect, vendor and
 * product strings use the framework's VST limits.
 */
#include "morvex.h"

#include <new>

#include "../framework/bounded_copy.h"

namespace {
constexpr VstInt32 kTextLimit = 16;  // names, labels and value texts; hosts give 17 bytes or more
}

AudioEffect* createEffectInstance(audioMasterCallback hostCallback) {
    // With the nothrow form, a failed allocation hands the host a null pointer instead of
    // throwing, and the module carries no exception support.
    return new (std::nothrow) Morvex(hostCallback);
}

Morvex::Morvex(audioMasterCallback hostCallback) : AudioEffectX(hostCallback, kNumPrograms, kNumParams) {
    setNumInputs(2);
    setNumOutputs(2);
    // fourCharCode packs the four characters of the code, the first one as the most significant
    // byte.
    setUniqueID(fourCharCode(kUniqueIdCode));
    canProcessReplacing(true);
    canDoubleReplacing(false);
    programsAreChunks(false);
    setInitialDelay(0);
    // The program starts with a name, so getProgramName has something to return before the host
    // ever sets one.
    boundedCopy(programName, "Default", kVstMaxProgNameLen);
}

void Morvex::processReplacing(float** inputs, float** outputs, VstInt32 sampleFrames) {
    // The core reads every parameter once through blockParams, so one block never mixes old and
    // new values.
    core.process(inputs, outputs, sampleFrames);
}

void Morvex::processDoubleReplacing(double** inputs, double** outputs, VstInt32 sampleFrames) {
    for (VstInt32 i = 0; i < sampleFrames; ++i) {
        outputs[0][i] = inputs[0][i];
        outputs[1][i] = inputs[1][i];
    }
}

void Morvex::setParameter(VstInt32 index, float value) { core.setParameter(index, value); }
float Morvex::getParameter(VstInt32 index) { return core.getParameter(index); }

void Morvex::setProgramName(char* name) { boundedCopy(programName, name, kVstMaxProgNameLen); }
void Morvex::getProgramName(char* name) { boundedCopy(name, programName, kVstMaxProgNameLen); }

void Morvex::getParameterName(VstInt32 index, char* text) {
    // For an index out of range, parameterName gives null and the host's buffer is left as it was.
    if (const char* name = MorvexCore::parameterName(index)) boundedCopy(text, name, kTextLimit);
}

void Morvex::getParameterLabel(VstInt32 index, char* label) {
    if (const char* text = MorvexCore::parameterLabel(index)) boundedCopy(label, text, kTextLimit);
}

void Morvex::getParameterDisplay(VstInt32 index, char* text) {
    // Checked first because the core's NaN number for a bad index must never reach float2string.
    if (!MorvexCore::isParameterIndex(index)) return;
    // The sample rate is needed only by the Cutoff, which reads in Hz.
    const DisplayText shown = core.parameterDisplay(index, getSampleRate());
    if (shown.text)
        boundedCopy(text, shown.text, kTextLimit);
    else  // through the virtual operation, so that a subclass's formatting applies
        float2string(shown.number, text, kTextLimit);
}

bool Morvex::getEffectName(char* name) {
    boundedCopy(name, kEffectName, kVstMaxEffectNameLen);
    return true;
}

bool Morvex::getVendorString(char* text) {
    boundedCopy(text, kVendorName, kVstMaxVendorStrLen);
    return true;
}

bool Morvex::getProductString(char* text) {
    boundedCopy(text, kProductName, kVstMaxProductStrLen);
    return true;
}

VstInt32 Morvex::getVendorVersion() { return kVendorVersion; }
