// The report: every check with the strictness from which its findings fail, the lines
// printed for them and the counters shared with the child processes that run them.
#pragma once

#include <cstdio>
#include <string>

namespace validate {

// The strictness from which a finding fails; below it the finding is a warning.
enum class Level : int {
    Always = 1,       // crashes, overruns, non-finite output, hangs: no host survives them
    Tolerated = 3,    // flags and habits hosts work around
    Realtime = 4,     // allocation or locks on the audio path, in-place results that differ
    BadInput = 5,     // huge or non-finite input that the module does not recover from
    Exact = 6,        // exact read-back, subnormal output and its cost, answers out of range
    OutOfRange = 7,   // parameter values outside 0..1, non-finite input passed through
    Pedantic = 8,     // writes through pointers the module should only read
    Advice = 11,      // never fails: loudness, texts longer than documented, extra exports
};
constexpr int kHighestStrictness = 10;

enum class Check {
    LoadExports,
    LoadGlibc,
    LoadModule,
    LoadEntryPoint,
    LoadReturnsEffect,
    LoadMagic,
    LoadCounts,
    LoadFunctions,
    LifecycleOpenClose,
    LifecycleCloseAfterCreation,
    LifecycleTwoInstances,
    LifecycleSuspendResume,
    LifecycleRatesAndBlocks,
    LifecycleSmallerBlocks,
    AudioSilence,
    AudioDecay,
    AudioFinite,
    AudioBounded,
    AudioSubnormal,
    AudioHugeInput,
    AudioHugeRecovery,
    AudioNonFiniteInput,
    AudioNonFiniteRecovery,
    AudioInPlace,
    AudioGivenFrames,
    AudioInputUnchanged,
    ParamsReadBack,
    ParamsEdges,
    ParamsOutOfRange,
    ParamsTextsTerminated,
    ParamsTextsDocumented,
    ParamsAutomation,
    ParamsSecondThread,
    DispatcherNoCrash,
    DispatcherHostBuffers,
    DispatcherDocumentedSizes,
    DispatcherReadOnly,
    DispatcherCanDo,
    DispatcherProcessesAfter,
    RealtimeProcess,
    RealtimeParameters,
    CpuSubnormalStall,
    kCount
};

struct CheckInfo {
    Check id;
    const char* name;  // the text of its report lines
    Level level;       // its findings fail from this strictness on
};

const CheckInfo& info(Check check);
inline const char* name(Check check) { return info(check).name; }
const CheckInfo* checksBegin();
const CheckInfo* checksEnd();

// Counters live in memory shared with the child processes that run the checks.
struct Totals {
    int passed = 0;
    int warned = 0;
    int failed = 0;
    bool moduleUsable = true;
    bool childReported = false;  // set by a child that ran its whole group
    char step[256] = {};         // what the running child is doing, for the crash report
    unsigned long steps = 0;     // counts step() calls: a child whose count stands still hangs
};
Totals& totals();
// Maps the counters into memory that child processes share; once, before the first group.
bool shareTotals();

void setStrictness(int strictness);

void pass(Check check, const std::string& detail);
// A finding that fails at every strictness.
void fail(Check check, const std::string& detail);
// A finding that fails from the check's level on (or from `level` for a finding of its own).
void problem(Check check, const std::string& detail);
void problem(Check check, const std::string& detail, Level level);
// The check could not exercise what it names: counts as a finding at the check's level.
void notRun(Check check, const std::string& why);
// The check does not apply to this module (it has no parameters, its output is not
// repeatable): a warning at every strictness, never a pass.
void notApplicable(Check check, const std::string& why);
// A group that ended abnormally, or could not start, fails under the group's name.
void failGroup(const std::string& group, const std::string& detail);
// An informative line that is neither verdict (where a group's messages went).
void note(const std::string& text);

void step(const std::string& what);
inline void step(Check check) { step(std::string(name(check))); }
std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

}  // namespace validate
