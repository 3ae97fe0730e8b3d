// morvex-validate: drives a VST 2.4 module the way hosts do and reports what it finds.
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <type_traits>

#include "tools/number_text.h"
#include "validator.h"

namespace {

using namespace validate;

// The defaults are shown in parentheses.
const char kUsage[] =
    "usage: morvex-validate [options] MODULE\n"
    "  --strictness N   1 to 10 (5): findings of checks at or below N fail, the rest warn\n"
    "  --seed S         random values from seed S (1)\n"
    "  --repeat N       run everything N times, with seeds S, S+1, ... (1)\n"
    "  --timeout S      seconds each group of checks may take (120)\n"
    "  --hang S         seconds one step of a check may take before it counts as a hang (20)\n"
    "  --log-dir DIR    where each group's standard error goes (a fresh folder in TMPDIR)\n"
    "  --no-fork        run every group in this process (for a debugger)\n"
    "  --list-checks    print every check with the strictness from which it fails\n"
    "  --help           this text\n";

// Usage errors exit with 2, distinct from 1 for failed checks or setup errors.
int usageError(const std::string& why) {
    std::fprintf(stderr, "morvex-validate: %s\n%s", why.c_str(), kUsage);
    return 2;
}

void listChecks() {
    for (const CheckInfo* check = checksBegin(); check != checksEnd(); ++check) {
        const int level = static_cast<int>(check->level);
        // Checks whose level lies above the highest strictness never fail and are listed as
        // "never".
        if (level > kHighestStrictness) std::printf("never  %s\n", check->name);
        else std::printf("%5d  %s\n", level, check->name);
    }
}

// A module that ends the process itself (exit() while it loads, say) must not leave a
// report that reads as complete.
pid_t validatorPid = 0;
// Child processes inherit the atexit handler, so endedEarly acts only while running is set and
// only in the process whose id was recorded.
bool running = false;
void endedEarly() {
    if (!running || getpid() != validatorPid) return;
    std::fflush(stdout);
    std::printf("FAIL  %s: the module ended the validator with exit() while: %s\n",
                options().module.c_str(), totals().step);
    std::fflush(stdout);
    // _exit stops other exit handlers and stream flushing from running again after the report
    // line.
    _exit(1);
}

}  // namespace

int main(int argc, char** argv) {
    Options& o = mutableOptions();
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // The lambda consumes the next argument and returns 0 or usageError's 2. The range is
        // checked before the value is cast to the field's own type.
        auto number = [&](long long low, long long high, auto& into) {
            if (i + 1 >= argc) return usageError(arg + " needs a value");
            const auto value = numbertext::wholeNumber(argv[++i]);
            if (!value || *value < low || *value > high)
                return usageError(format("%s takes a whole number from %lld to %lld, not \"%s\"", arg.c_str(), low,
                                         high, argv[i]));
            into = static_cast<std::remove_reference_t<decltype(into)>>(*value);
            return 0;
        };
        int error = 0;
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (arg == "--list-checks") {
            listChecks();
            return 0;
        } else if (arg == "--strictness") error = number(1, kHighestStrictness, o.strictness);
        else if (arg == "--seed") error = number(0, LLONG_MAX, o.seed);
        else if (arg == "--repeat") error = number(1, 1000000, o.repeat);
        else if (arg == "--timeout") error = number(1, 86400, o.timeoutSeconds);
        else if (arg == "--hang") error = number(1, 86400, o.hangSeconds);
        else if (arg == "--log-dir") {
            if (i + 1 >= argc) return usageError("--log-dir needs a folder");
            o.logDir = argv[++i];
        } else if (arg == "--no-fork") o.isolate = false;
        else if (!arg.empty() && arg[0] != '-' && o.module.empty()) o.module = arg;
        else if (!arg.empty() && arg[0] == '-') return usageError("unknown option " + arg);
        else return usageError("one module only: " + arg);
        if (error) return error;
    }
    if (o.module.empty()) return usageError("no module given");
    // A bare file name means the file here, not one found along the loader's search path.
    if (o.module.find('/') == std::string::npos) o.module = "./" + o.module;
    setStrictness(o.strictness);
    // The shared totals must exist before any group runs in a child, since children report into
    // them.
    if (!shareTotals()) {
        std::fprintf(stderr, "morvex-validate: no shared memory for the child processes\n");
        return 1;
    }
    if (o.isolate) {
        std::string error;
        if (!prepareLogs(o.logDir, error)) {
            std::fprintf(stderr, "morvex-validate: %s\n", error.c_str());
            return 1;
        }
    }
    // The process id is recorded before the handler is registered, so endedEarly recognises this
    // process.
    validatorPid = getpid();
    std::atexit(endedEarly);
    running = true;

    std::printf("morvex-validate %s (strictness %d, seed %llu)\n", o.module.c_str(), o.strictness,
                static_cast<unsigned long long>(o.seed));
    // A group that ends abnormally fails outright, except the one that only tries values
    // outside 0..1: a crash or hang there is a finding of that check, at its level.
    struct Group {
        const char* name;
        void (*run)();
        const Check* owner;
    };
    static const Check outOfRange = Check::ParamsOutOfRange;
    const Group groups[] = {
        {"lifecycle", checkLifecycle, nullptr},   {"audio", checkAudio, nullptr},
        {"parameters", checkParameters, nullptr}, {"parameters out of range", checkParameterRange, &outOfRange},
        {"dispatcher", checkDispatcher, nullptr}, {"realtime", checkRealtime, nullptr},
        {"cpu", checkCpu, nullptr},
    };
    Totals& shared = totals();
    for (int round = 0; round < o.repeat; ++round) {
        if (o.repeat > 1) std::printf("round %d of %d\n", round + 1, o.repeat);
        shared.moduleUsable = false;  // stays so if loading crashes
        runIsolated("loading", [&] { shared.moduleUsable = checkLoading(); });
        // An unusable module ends all remaining rounds, not just this one.
        if (!shared.moduleUsable) break;
        for (const Group& group : groups) {
            // Each group is reseeded with seed plus round, so its random values do not depend on
            // the groups before it.
            rng().seed(o.seed + static_cast<std::uint64_t>(round));
            // The sweep isolates each stretch of opcodes itself, to carry on past a crash.
            if (group.run == checkDispatcher) {
                // The dispatcher group runs here directly, without the wrapper below that loads
                // the module.
                group.run();
                continue;
            }
            std::string abnormal;
            const bool ended = runIsolated(
                group.name,
                [&] {
                    std::string error;
                    // Each isolated group loads the module again through useModule before running.
                    if (!useModule(error)) {
                        failGroup(group.name, error);
                        return;
                    }
                    group.run();
                },
                group.owner ? &abnormal : nullptr);
            // When an owned group ends abnormally, the last step text locates it, with the check's
            // own "name: " prefix removed. "name: parameter 3 = 2" becomes "parameter 3 = 2".
            if (!ended && group.owner) {
                std::string where = shared.step;
                const std::string prefix = std::string(name(*group.owner)) + ": ";
                if (where.compare(0, prefix.size(), prefix) == 0) where.erase(0, prefix.size());
                problem(*group.owner, abnormal + " at " + where);
            }
        }
    }
    // Clearing running before the normal exit keeps endedEarly from reporting an early end.
    running = false;
    if (o.isolate) finishLogs();
    std::printf("summary: %d passed, %d warnings, %d failed (strictness %d, seed %llu): %s\n", shared.passed,
                shared.warned, shared.failed, o.strictness, static_cast<unsigned long long>(o.seed),
                shared.failed ? "FAILED" : "ok");
    // Any failure makes the exit status 1; warnings alone leave it 0.
    return shared.failed ? 1 : 0;
}
