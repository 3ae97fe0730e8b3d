// Stand-in modules for the render tool's tests, one per TEST_MODULE_* definition: no entry
// point, an entry point that returns null, an effect with one input, and pass-through
// effects that during their second block interrupt the host (SIGINT), crash, or end the
// program with exit(0); one that calls exit(0) from its entry point; one whose output
// holds NaN and infinities; and two that delay their input by the latency they report
// (1/200 s, known from the sample rate on resume), one announcing it on resume, the other
// during its first block as some modules do.
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "framework/aeffect.h"

namespace {

AEffect record{};
[[maybe_unused]] audioMasterCallback host = nullptr;
float sampleRate = 44100.0f;

void passThrough(float** inputs, float** outputs, VstInt32 frames) {
    for (int channel = 0; channel < 2; ++channel)
        std::memmove(outputs[channel], inputs[channel], sizeof(float) * static_cast<std::size_t>(frames));
}

#if defined(TEST_MODULE_DELAYING) || defined(TEST_MODULE_DELAYING_LATE)
std::vector<float> delayLines[2];
std::size_t position = 0;

void resume() {
    const auto latency = static_cast<VstInt32>(sampleRate / 200.0f);
    for (auto& line : delayLines) line.assign(static_cast<std::size_t>(latency), 0.0f);
    position = 0;
#ifdef TEST_MODULE_DELAYING
    record.initialDelay = latency;
#endif
}

void processBlock(float** inputs, float** outputs, VstInt32 frames) {
    const std::size_t length = delayLines[0].size();
#ifdef TEST_MODULE_DELAYING_LATE
    if (record.initialDelay != static_cast<VstInt32>(length)) {
        record.initialDelay = static_cast<VstInt32>(length);
        if (host) host(&record, audioMasterIOChanged, 0, 0, nullptr, 0.0f);
    }
#endif
    if (length == 0) return passThrough(inputs, outputs, frames);
    for (VstInt32 i = 0; i < frames; ++i) {
        for (int channel = 0; channel < 2; ++channel) {
            const float in = inputs[channel][i];
            outputs[channel][i] = delayLines[channel][position];
            delayLines[channel][position] = in;
        }
        position = (position + 1) % length;
    }
}
#else
void resume() {}

void processBlock(float** inputs, float** outputs, VstInt32 frames) {
    passThrough(inputs, outputs, frames);
#ifdef TEST_MODULE_NON_FINITE
    // Three non-finite samples in every block of 100 frames or more.
    if (frames >= 100) {
        outputs[0][10] = std::numeric_limits<float>::quiet_NaN();
        outputs[1][20] = std::numeric_limits<float>::infinity();
        outputs[0][99] = -std::numeric_limits<float>::infinity();
    }
#endif
    static int blocks = 0;
    if (++blocks != 2) return;
#if defined(TEST_MODULE_INTERRUPTING)
    std::raise(SIGINT);
#elif defined(TEST_MODULE_CRASHING)
    volatile int* nowhere = nullptr;
    *nowhere = 1;
#elif defined(TEST_MODULE_EXITING)
    std::exit(0);
#endif
}
#endif

VstIntPtr VSTCALLBACK dispatcher(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr value, void*, float opt) {
    if (opcode == effSetSampleRate) sampleRate = opt;
    if (opcode == effMainsChanged && value) resume();
    return 0;
}
void VSTCALLBACK setParameter(AEffect*, VstInt32, float) {}
float VSTCALLBACK getParameter(AEffect*, VstInt32) { return 0.0f; }
void VSTCALLBACK processReplacing(AEffect*, float** inputs, float** outputs, VstInt32 frames) {
    processBlock(inputs, outputs, frames);
}

AEffect makeRecord() {
    AEffect made{};
    made.magic = kEffectMagic;
    made.dispatcher = dispatcher;
    made.setParameter = setParameter;
    made.getParameter = getParameter;
    made.processReplacing = processReplacing;
    made.numPrograms = 1;
#ifdef TEST_MODULE_ONE_INPUT
    made.numInputs = 1;
#else
    made.numInputs = 2;
#endif
    made.numOutputs = 2;
    made.flags = effFlagsCanReplacing;
    return made;
}

}  // namespace

#ifdef TEST_MODULE_NO_ENTRY
extern "C" __attribute__((visibility("default"))) AEffect* notAnEntryPoint() {
    record = makeRecord();
    return &record;
}
#else
extern "C" __attribute__((visibility("default"))) AEffect* VSTPluginMain(audioMasterCallback callback) {
#ifdef TEST_MODULE_EXITING_ON_LOAD
    std::exit(0);
#endif
    host = callback;
    record = makeRecord();
#ifdef TEST_MODULE_NULL_ENTRY
    return nullptr;
#else
    return &record;
#endif
}
#endif
