// A small VST 2.4 module for the validator's own tests: a stereo gain that behaves the way
// the validator expects, or makes one fault chosen by MORVEX_FAULT when it is loaded or created.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "framework/aeffect.h"

namespace {

// The module's behaviors, one chosen per instance from the environment; None is the plain gain.
enum class Fault {
    None,
    AllocateInProcess,
    LockInSetParameter,
    WriteBeyondFrames,
    ProcessAnnouncedSize,
    LongText,
    LatchNaN,
    CrashOnOpcode150,
    Subnormal,
    NonFiniteParameter,
    InPlaceDiffers,
    ExitInProcess,
    SlowFromOtherThread,
    Loud,
    Chatty,
    NoParameters,
    RandomOutput,
};

// Per-instance state. The AEffect record lives inside it and its object field points back here, so
// of() can recover the instance from any callback.
struct Gain {
    AEffect record{};
    Fault fault = Fault::None;
    float gain = 0.5f;
    float state = 0.0f;
    float previous[2] = {};
    // Taken when the instance is built, in the thread that called VSTPluginMain;
    // SlowFromOtherThread compares the calling thread against it.
    std::thread::id creator = std::this_thread::get_id();
    unsigned noise = 0;  // each instance starts elsewhere, so no two give the same output
    // 1024 until the host sends effSetBlockSize; only ProcessAnnouncedSize reads it.
    VstInt32 blockSize = 1024;
    std::mutex mutex;
};

Gain& of(AEffect* e) { return *static_cast<Gain*>(e->object); }

// Names must match exactly, and an unset or unrecognised MORVEX_FAULT gives None.
Fault faultFromEnvironment() {
    const char* name = std::getenv("MORVEX_FAULT");
    const std::string fault = name ? name : "";
    if (fault == "allocate-in-process") return Fault::AllocateInProcess;
    if (fault == "lock-in-set-parameter") return Fault::LockInSetParameter;
    if (fault == "write-beyond-frames") return Fault::WriteBeyondFrames;
    if (fault == "process-announced-size") return Fault::ProcessAnnouncedSize;
    if (fault == "long-text") return Fault::LongText;
    if (fault == "latch-nan") return Fault::LatchNaN;
    if (fault == "crash-on-opcode-150") return Fault::CrashOnOpcode150;
    if (fault == "subnormal") return Fault::Subnormal;
    if (fault == "non-finite-parameter") return Fault::NonFiniteParameter;
    if (fault == "in-place-differs") return Fault::InPlaceDiffers;
    if (fault == "exit-in-process") return Fault::ExitInProcess;
    if (fault == "slow-from-other-thread") return Fault::SlowFromOtherThread;
    if (fault == "loud") return Fault::Loud;
    if (fault == "chatty") return Fault::Chatty;
    if (fault == "no-parameters") return Fault::NoParameters;
    if (fault == "random-output") return Fault::RandomOutput;
    return Fault::None;
}

// strncpy does not terminate a text of kVstMaxParamStrLen characters or more, so the terminator is
// written at that index. The buffer therefore needs kVstMaxParamStrLen + 1 bytes.
void copyText(void* ptr, const char* text) {
    std::strncpy(static_cast<char*>(ptr), text, kVstMaxParamStrLen);
    static_cast<char*>(ptr)[kVstMaxParamStrLen] = '\0';
}

VstIntPtr VSTCALLBACK dispatcher(AEffect* e, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float) {
    Gain& g = of(e);
    switch (opcode) {
        // Deletes the whole instance, record included, so the AEffect pointer must not be used
        // after close.
        case effClose: delete &g; return 1;
        case effSetBlockSize: g.blockSize = static_cast<VstInt32>(value); return 0;
        // Only index 0 has a name, label and display; other indexes leave ptr alone.
        case effGetParamName:
            if (index != 0) return 0;
            if (g.fault == Fault::LongText) std::memset(ptr, 'n', 100);
            else copyText(ptr, "Gain");
            return 0;
        case effGetParamLabel: if (index == 0) copyText(ptr, "x"); return 0;
        case effGetParamDisplay: if (index == 0) copyText(ptr, "gain"); return 0;
        case 150:
            if (g.fault == Fault::CrashOnOpcode150) *static_cast<volatile int*>(nullptr) = 1;
            return 0;
        default: return 0;
    }
}

// Gives the gain the processing uses: clamped to 0..1, with a non-finite value replaced by 0.5.
// Loud scales the clamped value by 1000 and turns non-finite into 0, so 0.5 gives 500.
// NonFiniteParameter passes the stored value straight through.
float usable(const Gain& g) {
    if (g.fault == Fault::NonFiniteParameter) return g.gain;
    if (g.fault == Fault::Loud) return std::isfinite(g.gain) ? std::fmin(std::fmax(g.gain, 0.0f), 1.0f) * 1000.0f : 0.0f;
    return std::isfinite(g.gain) ? std::fmin(std::fmax(g.gain, 0.0f), 1.0f) : 0.5f;
}

void VSTCALLBACK processReplacing(AEffect* e, float** inputs, float** outputs, VstInt32 frames) {
    Gain& g = of(e);
    // A heap allocation and release on the audio path, sized to the block, or one float when
    // frames is 0 or negative.
    if (g.fault == Fault::AllocateInProcess) {
        float* volatile scratch = new float[frames > 0 ? frames : 1];
        delete[] scratch;
    }
    // The frame count the host passed is replaced by the size announced through effSetBlockSize.
    if (g.fault == Fault::ProcessAnnouncedSize) frames = g.blockSize;
    if (g.fault == Fault::ExitInProcess) std::exit(0);
    const float gain = usable(g);
    for (int c = 0; c < 2; ++c) {
        for (VstInt32 i = 0; i < frames; ++i) {
            float x = inputs[c][i];
            if (g.fault == Fault::LatchNaN) {
                g.state += x * 0.0f;  // NaN or infinity make the state NaN for good
                // Once the state is non-finite, every later sample of every channel and block
                // comes out as 0.5.
                outputs[c][i] = std::isfinite(g.state) ? x * gain : 0.5f;
                continue;
            }
            // The remaining branches see any non-finite input as 0.
            if (!std::isfinite(x)) x = 0.0f;
            if (g.fault == Fault::Subnormal) {
                g.previous[c] = x + g.previous[c] * 0.5f;  // decays through the subnormal range
                // After the input falls silent the value halves each sample, so a 1.0 drops below
                // the smallest normal float after about 127 samples.
                outputs[c][i] = g.previous[c] * gain;
            } else if (g.fault == Fault::InPlaceDiffers) {
                outputs[c][i] = x * gain;
                if (i > 0) outputs[c][i] += inputs[c][i - 1] * 0.25f;  // reads what it wrote when in place
            } else if (g.fault == Fault::RandomOutput) {
                // Advances the per-instance counter by a multiply-and-add modulo 2^32. Its top 24
                // bits times 2^−30 add just under 1/64 at most to each sample.
                g.noise = g.noise * 1664525u + 1013904223u;
                outputs[c][i] = x * gain + static_cast<float>(g.noise >> 8) * 0x1p-30f;
            } else {
                // Input is clamped to ±4 before the gain, so 10 at gain 0.5 gives 2.
                outputs[c][i] = std::fmin(std::fmax(x, -4.0f), 4.0f) * gain;
            }
        }
        if (g.fault == Fault::WriteBeyondFrames) outputs[c][frames] = 0.0f;
    }
}

// The accumulating and double-precision callbacks do nothing.
void VSTCALLBACK process(AEffect*, float**, float**, VstInt32) {}
void VSTCALLBACK processDouble(AEffect*, double**, double**, VstInt32) {}

void VSTCALLBACK setParameter(AEffect* e, VstInt32 index, float value) {
    Gain& g = of(e);
    // The lock_guard lives only as the if's statement, so the mutex is taken and released at once.
    if (g.fault == Fault::LockInSetParameter) std::lock_guard<std::mutex> lock(g.mutex);
    // Never gets a change in while the other thread processes.
    if (g.fault == Fault::SlowFromOtherThread && std::this_thread::get_id() != g.creator)
        std::this_thread::sleep_for(std::chrono::seconds(1));
    // Any index other than 0 is ignored.
    if (index == 0) g.gain = value;
}

float VSTCALLBACK getParameter(AEffect* e, VstInt32 index) { return index == 0 ? of(e).gain : 0.0f; }

// A module that ends its host while it loads.
__attribute__((constructor)) void exitWhileLoading() {
    // Runs when the library is loaded, before any entry point is called, so this behavior needs no
    // instance.
    const char* name = std::getenv("MORVEX_FAULT");
    if (name && std::strcmp(name, "exit-while-loading") == 0) std::exit(0);
}

}  // namespace

extern "C" __attribute__((visibility("default"))) AEffect* VSTPluginMain(audioMasterCallback host) {
    // No host, or a host that answers the version query with 0, gets null before anything is
    // allocated.
    if (!host || host(nullptr, audioMasterVersion, 0, 0, nullptr, 0.0f) == 0) return nullptr;
    Gain* g = new Gain;
    g->fault = faultFromEnvironment();
    // The counter is shared by every instance in the process, so each instance gets a different
    // starting value for noise.
    static unsigned instances = 0;
    g->noise = ++instances * 2654435761u;
    if (g->fault == Fault::Chatty) std::fprintf(stderr, "faulty module: instance created\n");
    AEffect& r = g->record;
    r.magic = kEffectMagic;
    r.dispatcher = dispatcher;
    r.process = process;
    r.setParameter = setParameter;
    r.getParameter = getParameter;
    r.numPrograms = 1;
    // NoParameters announces zero parameters, while setParameter and getParameter still answer for
    // index 0.
    r.numParams = g->fault == Fault::NoParameters ? 0 : 1;
    r.numInputs = 2;
    r.numOutputs = 2;
    // Only the replacing flag is set, and process and processDoubleReplacing point at the empty
    // callbacks.
    r.flags = effFlagsCanReplacing;
    r.ioRatio = 1.0f;
    r.object = g;
    r.uniqueID = fourCharCode("MvFt");
    r.version = 1;
    r.processReplacing = processReplacing;
    r.processDoubleReplacing = processDouble;
    return &r;
}

#ifdef MORVEX_EXTRA_EXPORT
// An extra exported symbol, present only when MORVEX_EXTRA_EXPORT is defined at build time.
extern "C" __attribute__((visibility("default"))) int faultyHelper() { return 1; }
#endif
