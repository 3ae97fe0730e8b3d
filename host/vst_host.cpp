/*
 * Connects a loaded VST 2.4 module to Effect objects: Module::load finds the entry point,
 * Module::instantiate calls it with hostCallback, and each callback reaches the Effect whose
 * record made it, where it is recorded and answered. A process-wide registry, guarded by
 * registryMutex, maps each AEffect record to its Effect. A thread-local pointer covers the calls
 * that the entry point makes before its record is known. Each Effect guards its call log and its
 * answer function with its own mutex.
 */
#include "vst_host.h"

#include <cstring>
#include <unordered_map>

namespace vsthost {
namespace {

// The callback gets only the record's address; this maps it back to its Effect. Calls made
// before the entry point returns (the record is not known yet) go to the instance being
// created on this thread.
std::mutex registryMutex;
std::unordered_map<AEffect*, Effect*> registry;
thread_local Effect* instantiating = nullptr;
// Counts nesting, so insideHostCallback stays true through a callback made from inside another
// one.
thread_local int callbackDepth = 0;

Effect* effectFor(AEffect* record) {
    std::lock_guard<std::mutex> lock(registryMutex);
    auto found = registry.find(record);
    // A record that is not registered yet, as during the entry point, falls back to the instance
    // being created. Outside instantiate that pointer is null, and the call gets the default
    // answer without being recorded.
    return found != registry.end() ? found->second : instantiating;
}

}  // namespace

VstIntPtr defaultAnswer(const CallbackCall& call) { return call.opcode == audioMasterVersion ? 2400 : 0; }

bool insideHostCallback() { return callbackDepth > 0; }

VstIntPtr VSTCALLBACK hostCallback(AEffect* record, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                                   float opt) {
    // Decrements on every exit, including when an answer function throws.
    struct Depth {
        Depth() { ++callbackDepth; }
        ~Depth() { --callbackDepth; }
    } depth;
    const CallbackCall call{opcode, index, value, ptr, opt, record != nullptr};
    Effect* effect = record ? effectFor(record) : instantiating;
    return effect ? effect->answerCall(call) : defaultAnswer(call);
}

std::unique_ptr<Module> Module::load(const std::string& path, std::string& error) {
    std::unique_ptr<Module> module(new Module());
    module->path_ = path;
    module->library_ = SharedLibrary::open(path, error);
    if (!module->library_) return nullptr;
    // VSTPluginMain is tried first, and the first symbol found is used.
    for (const char* name : {"VSTPluginMain", "main"}) {
        if (void* symbol = module->library_->symbol(name)) {
            module->entry_ = reinterpret_cast<VstPluginMainProc>(symbol);
            module->entryName_ = name;
            return module;
        }
    }
    error = path + ": no VST 2.4 entry point (neither VSTPluginMain nor main is exported)";
    return nullptr;
}

std::unique_ptr<Effect> Module::instantiate(CallbackAnswer answer) {
    std::unique_ptr<Effect> effect(new Effect(std::move(answer)));
    // Set before the entry point runs, so that its callbacks reach this Effect. If the record
    // comes back null, the Effect is destroyed with a null record_, and its destructor skips
    // effClose.
    instantiating = effect.get();
    AEffect* record = entry_(hostCallback);
    instantiating = nullptr;
    if (!record) return nullptr;
    effect->record_ = record;
    std::lock_guard<std::mutex> lock(registryMutex);
    registry[record] = effect.get();
    return effect;
}

Effect::~Effect() {
    // Skipped after close(), which sets record_ to null.
    if (record_) close();
}

void Effect::start(float sampleRate, VstInt32 maxBlockFrames, const std::function<void()>& beforeResume) {
    // effOpen is sent only the first time; stop() suspends the instance only if it is running.
    if (!opened_) open();
    stop();
    setSampleRate(sampleRate);
    setBlockSize(maxBlockFrames);
    if (beforeResume) beforeResume();
    mainsChanged(true);
    started_ = true;
}

void Effect::stop() {
    if (!started_) return;
    mainsChanged(false);
    started_ = false;
}

VstIntPtr Effect::dispatch(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) {
    return record_->dispatcher(record_, opcode, index, value, ptr, opt);
}

VstIntPtr Effect::close() {
    stop();
    VstIntPtr answer = dispatch(effClose);
    std::lock_guard<std::mutex> lock(registryMutex);
    // Erased only after effClose, so callbacks made during effClose still reach this Effect.
    registry.erase(record_);
    record_ = nullptr;
    return answer;
}

std::string Effect::readText(VstInt32 opcode, VstInt32 index) {
    // The last byte is forced to zero, so a module that fills the buffer without one still yields
    // at most 255 characters.
    char buffer[256] = {};
    dispatch(opcode, index, 0, buffer);
    buffer[sizeof(buffer) - 1] = '\0';
    return buffer;
}

std::string Effect::paramName(VstInt32 index) { return readText(effGetParamName, index); }
std::string Effect::paramLabel(VstInt32 index) { return readText(effGetParamLabel, index); }
std::string Effect::paramDisplay(VstInt32 index) { return readText(effGetParamDisplay, index); }
std::string Effect::programName() { return readText(effGetProgramName, 0); }
std::string Effect::effectName() { return readText(effGetEffectName, 0); }
std::string Effect::vendorString() { return readText(effGetVendorString, 0); }
std::string Effect::productString() { return readText(effGetProductString, 0); }

VstIntPtr Effect::answerCall(const CallbackCall& call) {
    CallbackAnswer answer;
    {
        // The answer is copied under the lock and called after the lock is released, so an answer
        // function may call setAnswer or calls() without deadlocking on the non-recursive mutex.
        std::lock_guard<std::mutex> lock(mutex_);
        calls_.push_back(call);
        answer = answer_;
    }
    return answer ? answer(call) : defaultAnswer(call);
}

std::vector<CallbackCall> Effect::calls() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return calls_;
}

void Effect::clearCalls() {
    std::lock_guard<std::mutex> lock(mutex_);
    calls_.clear();
}

void Effect::setAnswer(CallbackAnswer answer) {
    std::lock_guard<std::mutex> lock(mutex_);
    answer_ = std::move(answer);
}

}  // namespace vsthost
