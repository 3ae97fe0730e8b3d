/*
 * Keeps the catalogue of checks with the strictness level from which each one's findings fail,
 * prints one verdict line per finding, and counts passes, warnings and failures. The counters and
 * the current step text live in a Totals block that shareTotals maps as shared anonymous memory,
 * so updates made by a forked child are visible to the parent. shareTotals must run before any
 * call that touches the counters, because until then the pointer to them is null. Each finding
 * compares the set strictness with a level: at or above that level it fails, below it it warns.
 */
#include "report.h"

#include <sys/mman.h>

#include <cstdarg>
#include <new>

namespace validate {
namespace {

// The table is indexed directly by the numeric value of Check, so each entry must sit at its
// enumerator's position; the two static_asserts below enforce the count and the order at compile
// time.
constexpr CheckInfo kChecks[] = {
    {Check::LoadExports, "load: exported symbols", Level::Advice},
    {Check::LoadGlibc, "load: C library symbol versions", Level::Always},
    {Check::LoadModule, "load: module loads", Level::Always},
    {Check::LoadEntryPoint, "load: entry point", Level::Always},
    {Check::LoadReturnsEffect, "load: entry point returns an effect", Level::Always},
    {Check::LoadMagic, "load: record magic", Level::Always},
    {Check::LoadCounts, "load: channel and parameter counts", Level::Always},
    {Check::LoadFunctions, "load: record functions", Level::Tolerated},
    {Check::LifecycleOpenClose, "lifecycle: open and close 100 times", Level::Always},
    {Check::LifecycleCloseAfterCreation, "lifecycle: effClose right after creation", Level::Always},
    {Check::LifecycleTwoInstances, "lifecycle: two instances side by side", Level::Always},
    {Check::LifecycleSuspendResume, "lifecycle: suspend and resume repeated", Level::Always},
    {Check::LifecycleRatesAndBlocks, "lifecycle: sample rates and block sizes", Level::Always},
    {Check::LifecycleSmallerBlocks, "lifecycle: blocks smaller than announced", Level::Always},
    {Check::AudioSilence, "audio: silence in gives silence out", Level::Advice},
    {Check::AudioDecay, "audio: output decays after a burst", Level::Advice},
    {Check::AudioFinite, "audio: output finite", Level::Always},
    {Check::AudioBounded, "audio: output bounded", Level::Advice},
    {Check::AudioSubnormal, "audio: no subnormal output", Level::Exact},
    {Check::AudioHugeInput, "audio: huge input values", Level::BadInput},
    {Check::AudioHugeRecovery, "audio: recovers from huge input values", Level::BadInput},
    {Check::AudioNonFiniteInput, "audio: NaN and infinite input values", Level::OutOfRange},
    {Check::AudioNonFiniteRecovery, "audio: recovers from NaN and infinite input values", Level::BadInput},
    {Check::AudioInPlace, "audio: in-place processing matches separate buffers", Level::Realtime},
    {Check::AudioGivenFrames, "audio: reads and writes only the given frames", Level::Always},
    {Check::AudioInputUnchanged, "audio: input buffers left unchanged", Level::Tolerated},
    {Check::ParamsReadBack, "parameters: random values in 0..1 read back", Level::Exact},
    {Check::ParamsEdges, "parameters: edge values 0 and 1 read back", Level::Exact},
    {Check::ParamsOutOfRange, "parameters: values -1, 2 and NaN", Level::OutOfRange},
    {Check::ParamsTextsTerminated, "parameters: texts terminated within 64 bytes", Level::Always},
    {Check::ParamsTextsDocumented, "parameters: texts within the documented 8 characters", Level::Advice},
    {Check::ParamsAutomation, "parameters: random automation in 32-sample sub-blocks", Level::Advice},
    {Check::ParamsSecondThread, "parameters: set from a second thread while processing", Level::Always},
    {Check::DispatcherNoCrash, "dispatcher: opcodes -1 to 200 without a crash", Level::Always},
    {Check::DispatcherHostBuffers, "dispatcher: writes stay within the buffers hosts give", Level::Always},
    {Check::DispatcherDocumentedSizes, "dispatcher: writes stay within the documented sizes", Level::Advice},
    {Check::DispatcherReadOnly, "dispatcher: nothing written through pointers meant for reading or unused",
     Level::Pedantic},
    {Check::DispatcherCanDo, "dispatcher: effCanDo answers -1, 0 or 1", Level::Exact},
    {Check::DispatcherProcessesAfter, "dispatcher: still processes after the sweep", Level::Always},
    {Check::RealtimeProcess, "realtime: processReplacing allocates nothing and takes no lock", Level::Realtime},
    {Check::RealtimeParameters, "realtime: setParameter and getParameter allocate nothing and take no lock",
     Level::Realtime},
    {Check::CpuSubnormalStall, "cpu: silence after a loud burst costs no more than noise", Level::Exact},
};
static_assert(std::size(kChecks) == static_cast<std::size_t>(Check::kCount), "one entry per check");

// Evaluated at compile time: any entry whose id differs from its index, such as two swapped rows,
// makes the assertion below fail.
constexpr bool inOrder() {
    for (std::size_t i = 0; i < std::size(kChecks); ++i)
        if (static_cast<std::size_t>(kChecks[i].id) != i) return false;
    return true;
}
static_assert(inOrder(), "entries in the order of Check");

// Null until shareTotals succeeds, and every counter update dereferences it.
Totals* shared = nullptr;
// Replaced by setStrictness; every finding compares its level with this value.
int strictness = 5;

// Pads the verdict to four columns and adds ": detail" only when there is a detail. Flushing after
// each line keeps the order intact when child processes that inherit stdout also print, and keeps
// the line if the process dies right after.
void line(const char* verdict, const std::string& name, const std::string& detail) {
    std::printf("%-4s  %s%s%s\n", verdict, name.c_str(), detail.empty() ? "" : ": ", detail.c_str());
    std::fflush(stdout);
}

// Example: at strictness 5 a finding at Level::Exact (6) warns with " (fails at strictness 6 and
// above)", while one at Level::Always (1) fails. Advice is 11, above kHighestStrictness, so it
// always warns and never gets that suffix.
void finding(Check check, const std::string& detail, Level level) {
    const int from = static_cast<int>(level);
    if (strictness >= from) {
        ++shared->failed;
        line("FAIL", info(check).name, detail);
    } else {
        ++shared->warned;
        line("WARN", info(check).name,
             from > kHighestStrictness ? detail : detail + format(" (fails at strictness %d and above)", from));
    }
}

}  // namespace

// There is no range check, so check must be a real enumerator and not kCount.
const CheckInfo& info(Check check) { return kChecks[static_cast<std::size_t>(check)]; }
const CheckInfo* checksBegin() { return std::begin(kChecks); }
const CheckInfo* checksEnd() { return std::end(kChecks); }

Totals& totals() { return *shared; }

// MAP_SHARED with MAP_ANONYMOUS gives pages that parent and forked children keep sharing, so
// counts a child adds reach the parent. Placement new value-initialises the counters inside that
// memory.
bool shareTotals() {
    void* memory = mmap(nullptr, sizeof(Totals), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) return false;
    shared = new (memory) Totals();
    return true;
}

void setStrictness(int value) { strictness = value; }

void pass(Check check, const std::string& detail) {
    ++shared->passed;
    line("PASS", info(check).name, detail);
}

void fail(Check check, const std::string& detail) { finding(check, detail, Level::Always); }
// Takes the level from the table, so the same finding fails or warns depending on the current
// strictness.
void problem(Check check, const std::string& detail) { finding(check, detail, info(check).level); }
void problem(Check check, const std::string& detail, Level level) { finding(check, detail, level); }
void notRun(Check check, const std::string& why) { finding(check, "not run: " + why, info(check).level); }

// Level::Advice lies above the highest strictness, so this is a warning at every setting.
void notApplicable(Check check, const std::string& why) { finding(check, "not run: " + why, Level::Advice); }

// Counts a failure at any strictness and prints the group's name in place of a check's name.
void failGroup(const std::string& group, const std::string& detail) {
    ++shared->failed;
    line("FAIL", group, detail);
}

void note(const std::string& text) {
    std::printf("      %s\n", text.c_str());
    std::fflush(stdout);
}

// The text is cut to fit the 256-byte buffer. Incrementing steps is the progress signal the parent
// watches to tell a slow child from a hung one, so long work needs regular calls here.
void step(const std::string& what) {
    std::snprintf(shared->step, sizeof shared->step, "%s", what.c_str());
    ++shared->steps;
}

// Text longer than 1023 characters is truncated by vsnprintf rather than overflowing the buffer.
std::string format(const char* fmt, ...) {
    char text[1024];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(text, sizeof text, fmt, args);
    va_end(args);
    return text;
}

}  // namespace validate
