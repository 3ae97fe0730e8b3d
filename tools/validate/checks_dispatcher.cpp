// Every opcode from -1 to 200 with the arguments a host sends, each pointer argument an
// oversized buffer whose bytes beyond the documented size are watched.
#include <sys/mman.h>

#include <cmath>
#include <cstring>
#include <new>

#include "opcode_table.h"
#include "validator.h"

namespace validate {
namespace {

// Every watched buffer gets this many bytes past its host size, to catch writes that run beyond
// it.
constexpr int kSlack = 4096;
constexpr int kReadOnlyRecord = 1024;  // records the module reads whose size varies
// Only the first 64 findings of each kind keep their text. `count` goes on past that, and firstOf
// reports the rest as "and N more".
constexpr int kMaxFindings = 64;

enum Kind { Crash, Overrun, BeyondDocumented, WroteReadOnly, CanDoAnswer, kKinds };

// Lives in memory shared with the children that run stretches of the sweep.
struct Sweep {
    // `next` is where a new child starts sweeping, and `current` is the opcode in progress. After
    // a crash, checkDispatcher restarts at current + 1.
    int next = kFirstSweptOpcode;
    int current = 0;
    // The text fields are fixed-size char arrays because the struct sits in memory mapped into
    // several processes; a std::string's heap storage in a child would not be visible to the
    // parent.
    char currentWhat[160] = {};
    // Counted before each dispatch, so an unchanged count after a crash means the child never
    // reached an opcode.
    int calls = 0;
    bool finished = false;
    bool processesAfter = false;
    // Opcodes left out, joined with "; ", and cut off once the 512 bytes are full.
    char skipped[512] = {};
    int count[kKinds] = {};
    char first[kKinds][kMaxFindings][200] = {};
};
Sweep* sweep = nullptr;

void found(Kind kind, const std::string& what) {
    int& n = sweep->count[kind];
    if (n < kMaxFindings) std::snprintf(sweep->first[kind][n], sizeof sweep->first[kind][n], "%s", what.c_str());
    ++n;
}

// One pointer argument: `documented` bytes the module may use, then bytes that must stay
// as they were.
struct Buffer {
    std::vector<unsigned char> bytes;
    int documented;
    int hostSize;
    std::vector<unsigned char> original;
    // The buffer is sized as the larger of the two sizes plus kSlack, zeroed up to `documented`
    // and filled with `beyond` after that. With documented 8, host size 24 and fill 0xA5, it is
    // 4120 bytes, of which bytes 0 to 7 are zero and the rest 0xA5.
    Buffer(int documented_, int hostSize_, unsigned char beyond)
        : bytes(static_cast<std::size_t>(std::max(documented_, hostSize_) + kSlack), 0),
          documented(documented_),
          hostSize(std::max(documented_, hostSize_)) {
        std::memset(bytes.data() + documented, beyond, bytes.size() - documented);
        original = bytes;
    }
    void* data() { return bytes.data(); }
    // Called after the host writes its own input, so those bytes are not later counted as the
    // module's writes.
    void sealed() { original = bytes; }  // what the host put in is the reference
    // One past the last byte changed at or beyond `from`, or 0.
    int changedBeyond(int from) const {
        // Scanning from the end finds the highest changed byte: if byte 30 changed, the result is
        // 31, which with host size 24 counts as an overrun. A change only at byte 10 gives 11,
        // beyond a documented size of 8 but within the host's.
        for (int i = static_cast<int>(bytes.size()) - 1; i >= from; --i)
            if (bytes[i] != original[i]) return i + 1;
        return 0;
    }
};

std::vector<VstInt32> indexesFor(Index kind, AEffect* record) {
    auto range = [](int count, int cap) {
        std::vector<VstInt32> values;
        for (int i = 0; i < std::min(count, cap); ++i) values.push_back(i);
        // At strictness 5 or more, one index below and one past the valid range are added as well:
        // 3 parameters give {0, 1, 2, -1, 3}. A zero count otherwise falls back to index 0.
        if (options().strictness >= 5) {
            values.push_back(-1);
            values.push_back(count);
        }
        if (values.empty()) values.push_back(0);
        return values;
    };
    switch (kind) {
        case Index::None: return {0};
        case Index::Parameter: return range(record->numParams, 64);
        case Index::Program: return range(record->numPrograms, 8);
        case Index::Input: return range(record->numInputs, 16);
        case Index::Output: return range(record->numOutputs, 16);
        // Only the lowest and highest MIDI channels are tried.
        case Index::MidiChannel: return {0, 15};
    }
    return {0};
}

// The list begins with an empty text, and each answer must be -1, 0 or 1.
const char* const kCanDoTexts[] = {"",          "receiveVstEvents", "receiveVstMidiEvent", "sendVstEvents",
                                   "sendVstMidiEvent", "receiveVstTimeInfo", "offline", "midiProgramNames",
                                   "bypass",    "plugAsChannelInsert", "plugAsSend", "mixDryWet", "noRealTime",
                                   "multipass", "metapass", "1in1out", "1in2out", "2in1out", "2in2out",
                                   "2in4out",   "4in2out", "4in4out", "4in8out", "8in4out", "8in8out"};

class Sweeper {
public:
    explicit Sweeper(vsthost::Effect& effect) : effect_(effect), record_(effect.record()) {}

    void run(VstInt32 opcode) {
        opcode_ = opcode;
        const OpcodeArgs& args = opcodeArgs(opcode);
        const std::string name = format("%d (%s)", opcode, args.name);
        // Lifecycle opcodes are always skipped, and editor opcodes only when the module declares
        // an editor. Both are recorded in `skipped`.
        if (args.lifecycle) return skip(name + ": lifecycle");
        if (args.needsEditor && (record_->flags & effFlagsHasEditor)) return skip(name + ": needs an editor window");
        for (VstInt32 index : indexesFor(args.index, record_)) {
            // Each program index is tried, and then program 0 is set again so that later opcodes
            // run on a known program.
            if (opcode == effSetProgram) {
                for (VstIntPtr program : indexesFor(Index::Program, record_)) call(args, name, index, program, nullptr);
                call(args, name, index, 0, nullptr);
                continue;
            }
            switch (args.ptr) {
                case Pointer::None:
                    // These are sent 1 and then 0, so the sweep goes on with the effect suspended
                    // and not bypassed, as sweepFrom set it up.
                    if (opcode == effMainsChanged || opcode == effSetBypass) {
                        call(args, name, index, 1, nullptr);
                        call(args, name, index, 0, nullptr);
                        break;
                    }
                    call(args, name + " with a null pointer", index, args.value, nullptr);
                    // With documented and host size 0, judge counts any changed byte as a write to
                    // memory the opcode takes no buffer for.
                    watched(args, name + " with a buffer it takes none of", index, 0, 0, WroteReadOnly);
                    break;
                case Pointer::Text:
                case Pointer::Record:
                case Pointer::Holder:
                    watched(args, name, index, args.documented, args.hostSize, Overrun);
                    break;
                case Pointer::ReadText:
                    if (opcode == effCanDo) {
                        for (const char* text : kCanDoTexts) canDo(name, text);
                        break;
                    }
                    watched(args, name + " with an empty text", index, args.documented, args.hostSize, WroteReadOnly);
                    break;
                case Pointer::ReadRecord:
                    if (opcode == effSetChunk) {
                        setChunk(args, name);
                        break;
                    }
                    // A read-only record with no documented size gets 1024 bytes, all of them
                    // watched.
                    watched(args, name, index, args.documented ? args.documented : kReadOnlyRecord,
                            args.documented ? args.documented : kReadOnlyRecord, WroteReadOnly);
                    break;
                case Pointer::VarIo: varIo(args, name); break;
            }
        }
    }

private:
    void skip(const std::string& what) {
        std::size_t used = std::strlen(sweep->skipped);
        std::snprintf(sweep->skipped + used, sizeof sweep->skipped - used, "%s%s", used ? "; " : "", what.c_str());
    }

    VstIntPtr call(const OpcodeArgs& args, const std::string& what, VstInt32 index, VstIntPtr value, void* ptr,
                   VstInt32 opcode = kSweptOpcode) {
        // The description goes into shared memory before the dispatch, so a crash inside the
        // module is reported against this call.
        std::snprintf(sweep->currentWhat, sizeof sweep->currentWhat, "opcode %s, index %d", what.c_str(), index);
        step("dispatcher: " + std::string(sweep->currentWhat));
        ++sweep->calls;
        // The sentinel kSweptOpcode means the opcode being swept. setChunk passes effGetChunk
        // explicitly to read the chunk first.
        return effect_.dispatch(opcode == kSweptOpcode ? opcode_ : opcode, index, value, ptr, args.opt);
    }

    // Sends the opcode twice: buffers zeroed throughout, then zeroed only up to the
    // documented size (to see zero bytes written beyond it).
    void watched(const OpcodeArgs& args, const std::string& what, VstInt32 index, int documented, int hostSize,
                 Kind beyondHost) {
        // Two fills are used because a byte written with the fill value itself is invisible in
        // that pass. Zeros written beyond the documented size only show against 0xA5.
        for (unsigned char beyond : {0x00, 0xA5}) {
            Buffer ptr(documented, hostSize, beyond);
            // The value argument gets its own buffer: pointer-sized when it holds a pointer, or a
            // speaker record when it is one.
            Buffer second(args.valueIsHolder ? static_cast<int>(sizeof(void*)) : documented, hostSize, beyond);
            if (args.valueIsRecord) {
                // `ptr` describes the outputs and `second` the inputs.
                prepareArrangement(ptr, record_->numOutputs);
                prepareArrangement(second, record_->numInputs);
            }
            const bool secondUsed = args.valueIsHolder || args.valueIsRecord;
            const VstIntPtr value = secondUsed ? reinterpret_cast<VstIntPtr>(second.data()) : args.value;
            call(args, what, index, value, ptr.data());
            judge(what, index, ptr, beyondHost);
            if (secondUsed) judge(what + " (value argument)", index, second, beyondHost);
        }
    }

    void judge(const std::string& what, VstInt32 index, const Buffer& buffer, Kind beyondHost) {
        const std::string where = format("opcode %s, index %d", what.c_str(), index);
        // For read-only arguments a change at any byte counts, from byte 0 on.
        if (beyondHost == WroteReadOnly) {
            if (int end = buffer.changedBeyond(0))
                found(WroteReadOnly, where + format(": wrote up to byte %d", end));
            return;
        }
        const int end = buffer.changedBeyond(buffer.documented);
        // A write past the host's size is a failure-level overrun. One only past the documented
        // size is reported separately, as a lesser finding.
        if (end > buffer.hostSize) found(Overrun, where + format(": wrote %d bytes, %d documented", end, buffer.documented));
        else if (end > buffer.documented)
            found(BeyondDocumented, where + format(": wrote %d bytes, %d documented", end, buffer.documented));
    }

    static void prepareArrangement(Buffer& buffer, int channels) {
        // A host's arrangement: type (mono 0, stereo 1, otherwise user-defined -2) and count.
        const VstInt32 type = channels == 1 ? 0 : channels == 2 ? 1 : -2;
        const VstInt32 count = std::min(channels, 8);
        std::memcpy(buffer.bytes.data(), &type, 4);
        std::memcpy(buffer.bytes.data() + 4, &count, 4);
        // The eight header bytes become part of the reference, so only later changes count.
        buffer.sealed();
    }

    void canDo(const std::string& name, const char* text) {
        Buffer buffer(kReadOnlyRecord, kReadOnlyRecord, 0xA5);
        std::strcpy(reinterpret_cast<char*>(buffer.data()), text);
        buffer.sealed();
        // A full copy taken after sealing is compared afterwards, so a change anywhere in the 1024
        // zeroed bytes or the slack counts.
        const Buffer before = buffer;
        const VstIntPtr answer = call(opcodeArgs(effCanDo), name + " \"" + text + "\"", 0, 0, buffer.data());
        if (answer < -1 || answer > 1) found(CanDoAnswer, format("\"%s\" answered %ld", text, static_cast<long>(answer)));
        if (buffer.bytes != before.bytes) found(WroteReadOnly, format("opcode %s \"%s\": changed the text", name.c_str(), text));
    }

    void setChunk(const OpcodeArgs& args, const std::string& name) {
        if (!(record_->flags & effFlagsProgramChunks)) {
            watched(args, name + " with an empty chunk", 0, kReadOnlyRecord, kReadOnlyRecord, WroteReadOnly);
            return;
        }
        // Only what the module handed out itself goes back.
        for (VstInt32 isPreset : {0, 1}) {
            void* data = nullptr;
            const VstIntPtr size =
                call(opcodeArgs(effGetChunk), name + " (its own chunk, read first)", isPreset, 0, &data, effGetChunk);
            // A failed or empty effGetChunk sends nothing back for that kind of chunk.
            if (size <= 0 || !data) continue;
            // The chunk is set from a copy in host memory rather than from the pointer the module
            // returned.
            std::vector<unsigned char> copy(static_cast<const unsigned char*>(data),
                                            static_cast<const unsigned char*>(data) + size);
            call(args, name + " (its own chunk)", isPreset, size, copy.data());
        }
    }

    void varIo(const OpcodeArgs& args, const std::string& name) {
        // What a host sets up: channel arrays, 64 frames each way, counters to fill.
        Audio in(record_->numInputs, 64), out(record_->numOutputs, 64);
        struct {
            float** inputs;
            float** outputs;
            VstInt32 numSamplesInput;
            VstInt32 numSamplesOutput;
            VstInt32* numSamplesInputProcessed;
            VstInt32* numSamplesOutputProcessed;
        } io{in.at(0), out.at(0), 64, 64, nullptr, nullptr};
        // The processed-frame counters point at these locals, which outlive the call.
        VstInt32 inputDone = 0, outputDone = 0;
        io.numSamplesInputProcessed = &inputDone;
        io.numSamplesOutputProcessed = &outputDone;
        call(args, name, 0, 0, &io);
    }

    static constexpr VstInt32 kSweptOpcode = -1000;
    vsthost::Effect& effect_;
    AEffect* record_;
    VstInt32 opcode_ = 0;
};

void sweepFrom(int first) {
    auto effect = startEffect();
    if (!effect) return;
    AEffect* record = effect->record();
    // Everything in the sweep runs with the effect stopped, except the processing at the end.
    effect->stop();  // hosts change settings while the effect is suspended
    Sweeper sweeper(*effect);
    for (int opcode = first; opcode <= kLastSweptOpcode; ++opcode) {
        sweep->current = opcode;
        sweeper.run(opcode);
        // `next` only advances after an opcode returns, so a crash leaves it at the crashing
        // opcode and `current` tells the parent where to resume.
        sweep->next = opcode + 1;
    }
    // A crash from here on must not restart the sweep at its last opcode.
    sweep->current = kLastSweptOpcode + 1;
    std::snprintf(sweep->currentWhat, sizeof sweep->currentWhat, "processing after the sweep");
    step("dispatcher: processing after the sweep");
    // The default configuration is restored before 16 blocks of 512 frames of noise, which must
    // come out finite for processesAfter.
    reconfigure(*effect, Config{});
    Audio in(record->numInputs, 512 * 16), out(record->numOutputs, 512 * 16);
    generate(in, Signal::Noise, 44100.0f);
    processAll(*effect, in, out, 512);
    Scan scan;
    scan.add(out);
    sweep->processesAfter = scan.firstNonFinite < 0;
    sweep->finished = true;
}

std::string firstOf(Kind kind) {
    std::string text = sweep->first[kind][0];
    if (sweep->count[kind] > 1) text += format(" (and %d more)", sweep->count[kind] - 1);
    return text;
}

}  // namespace

void checkDispatcher() {
    // Anonymous shared memory survives a child's crash and is seen by every child that runs a
    // stretch of the sweep. Placement new then sets its defaults.
    void* memory = mmap(nullptr, sizeof(Sweep), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) {
        failGroup("dispatcher", "no shared memory");
        return;
    }
    sweep = new (memory) Sweep();
    // A crash ends one child; the next one starts after the opcode that crashed.
    while (!sweep->finished && sweep->next <= kLastSweptOpcode + 1) {
        const int first = sweep->next;
        const int callsBefore = sweep->calls;
        std::snprintf(sweep->currentWhat, sizeof sweep->currentWhat, "starting an effect for the sweep");
        std::string abnormal;
        const bool ended = runIsolated(
            "dispatcher",
            [first] {
                std::string error;
                if (useModule(error)) sweepFrom(first);
            },
            &abnormal);
        if (!ended) {
            // The crash is recorded with the last call described in shared memory, for example an
            // opcode with its index.
            found(Crash, std::string(sweep->currentWhat) + ": " + abnormal);
            if (sweep->calls == callsBefore) break;  // no opcode reached: starting over cannot get further
            // The remaining indexes of the crashing opcode are dropped as well: a crash in opcode
            // 42 restarts the sweep at 43.
            sweep->next = sweep->current + 1;
            // A crash after the opcode loop happened while processing after the sweep, so there is
            // nothing left to resume.
            if (sweep->current > kLastSweptOpcode) break;
        } else if (!sweep->finished) {
            break;
        }
    }
    const Check check = Check::DispatcherNoCrash;
    // Crashes fail the check. Otherwise the pass reports how many calls were made and what was
    // skipped.
    if (sweep->count[Crash]) fail(check, format("%d crashed, first: ", sweep->count[Crash]) + firstOf(Crash));
    else pass(check, format("%d calls%s%s", sweep->calls, *sweep->skipped ? "; skipped " : "", sweep->skipped));
    if (sweep->count[Overrun]) fail(Check::DispatcherHostBuffers, firstOf(Overrun));
    else pass(Check::DispatcherHostBuffers, "");
    if (sweep->count[BeyondDocumented])
        problem(Check::DispatcherDocumentedSizes, firstOf(BeyondDocumented));
    else
        pass(Check::DispatcherDocumentedSizes, "");
    if (sweep->count[WroteReadOnly])
        problem(Check::DispatcherReadOnly, firstOf(WroteReadOnly));
    else
        pass(Check::DispatcherReadOnly, "");
    if (sweep->count[CanDoAnswer]) problem(Check::DispatcherCanDo, firstOf(CanDoAnswer));
    else pass(Check::DispatcherCanDo, "");
    // "did not finish" covers both a sweep cut short by crashes and a child that ended without
    // running it.
    if (!sweep->finished) fail(Check::DispatcherProcessesAfter, "the sweep did not finish");
    else if (!sweep->processesAfter) fail(Check::DispatcherProcessesAfter, "non-finite output");
    else pass(Check::DispatcherProcessesAfter, "");
    // The mapping is released and the global cleared, so a later use of `sweep` does not reach
    // unmapped memory.
    munmap(memory, sizeof(Sweep));
    sweep = nullptr;
}

}  // namespace validate
