// morvex-validate against a module with one known fault at a time: each fault must turn
// up as a failure of the check meant to find it, and the faultless module must pass them all.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>
#include <sys/wait.h>

namespace {

// Holds what one validator run printed and how it ended; status stays -1 when popen fails or the
// child does not end through exit, for example when a signal kills it.
struct Report {
    std::string output;
    int status = -1;
};

// The report with the validator's own standard error after it.
Report run(const std::string& arguments, const char* fault = "none") {
    // The fault goes to the validator as the MORVEX_FAULT environment variable for this one
    // command, and the arguments reach the shell unquoted, so quoting inside them (as in the ''
    // and ' 9' cases below) shapes the arguments the validator sees. The trailing 2>&1 puts
    // standard error into the same pipe.
    const std::string command =
        std::string("MORVEX_FAULT=") + fault + " " + MORVEX_VALIDATE_PATH + " " + arguments + " 2>&1";
    Report run;
    FILE* pipe = popen(command.c_str(), "r");
    // With no pipe the report keeps empty output and status -1, which none of the tests below
    // expect, so each of them fails.
    if (!pipe) return run;
    // fgets takes at most 4095 characters a call; longer lines come in several pieces, appended in
    // order, so the output stays whole.
    char buffer[4096];
    while (std::fgets(buffer, sizeof buffer, pipe)) run.output += buffer;
    // pclose gives the shell's wait status, not an exit code, hence the decoding on the next line.
    const int status = pclose(pipe);
    // Only a normal exit yields its code (0, 1 or 2 in these tests); death by a signal maps to -1.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// For example, validate(path, "subnormal", 5) runs "MORVEX_FAULT=subnormal <validator>
// --strictness 5 <path> 2>&1".
Report validate(const char* module, const char* fault, int strictness) {
    return run("--strictness " + std::to_string(strictness) + " " + module, fault);
}

// Strictness 10 is the highest accepted value, so a clean result here means no check failed at any
// level.
TEST(Validator, FaultlessModulePassesAtHighestStrictness) {
    const Report run = validate(FAULTY_MODULE_PATH, "none", 10);
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.output.find("FAIL"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find(" 0 failed"), std::string::npos) << run.output;
}

// Each fault must give status 1, its own check's line and the overall ": FAILED" verdict.
TEST(Validator, EachFaultFailsTheCheckMeantForIt) {
    struct Case {
        const char* fault;
        const char* expectedLine;
    };
    // A fault may appear more than once, as long-text does, when it must trip more than one check;
    // each pair is checked on its own run.
    const Case cases[] = {
        {"allocate-in-process", "FAIL  realtime: processReplacing allocates nothing"},
        {"lock-in-set-parameter", "FAIL  realtime: setParameter and getParameter"},
        {"write-beyond-frames", "(a fault here is an access beyond them)"},
        {"process-announced-size", "(a fault here is an access beyond them)"},
        {"long-text", "FAIL  parameters: texts terminated within 64 bytes"},
        {"long-text", "FAIL  dispatcher: writes stay within the buffers hosts give"},
        {"latch-nan", "FAIL  audio: recovers from NaN and infinite input values"},
        {"crash-on-opcode-150", "FAIL  dispatcher: opcodes -1 to 200 without a crash: 1 crashed, first: opcode 150"},
        {"subnormal", "FAIL  audio: no subnormal output"},
        {"non-finite-parameter", "FAIL  parameters: values -1, 2 and NaN"},
        {"in-place-differs", "FAIL  audio: in-place processing matches separate buffers"},
        // A child that ends without reporting, even with status 0, is a failure.
        {"exit-while-loading", "FAIL  loading: ended with status 0 before finishing its checks"},
        {"exit-in-process", "FAIL  lifecycle: ended with status 0 before finishing its checks"},
        // A check that could not exercise what it names does not pass.
        {"slow-from-other-thread", "FAIL  parameters: set from a second thread while processing: not run"},
    };
    for (const Case& c : cases) {
        // SCOPED_TRACE tags any failed expectation with the fault, and EXPECT rather than ASSERT
        // lets every case run even after one fails.
        SCOPED_TRACE(c.fault);
        const Report run = validate(FAULTY_MODULE_PATH, c.fault, 10);
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.output.find(c.expectedLine), std::string::npos) << run.output;
        EXPECT_NE(run.output.find(": FAILED"), std::string::npos) << run.output;
    }
}

// Without children the validator itself ends; it must not end as if all were well.
TEST(Validator, ExitFromTheModuleWithoutChildrenFails) {
    // With --no-fork the module's exit() ends the validator process itself, yet the run must still
    // report status 1 and name the phase.
    const Report report = run(std::string("--no-fork ") + FAULTY_MODULE_PATH, "exit-while-loading");
    EXPECT_EQ(report.status, 1) << report.output;
    EXPECT_NE(report.output.find(": the module ended the validator with exit() while: loading"), std::string::npos)
        << report.output;
}

TEST(Validator, ModuleMessagesGoIntoAFileTheReportNames) {
    // mkdtemp overwrites the XXXXXX in place, so the template must be a writable array, not a
    // string literal.
    char dir[] = "/tmp/validator-test.XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    // None of these levels exist yet, so the log can be read back only if the validator creates
    // every missing directory on the way.
    const std::string logs = std::string(dir) + "/made/on/the/way";
    const Report report = run("--log-dir " + logs + " " + FAULTY_MODULE_PATH, "chatty");
    EXPECT_EQ(report.status, 0) << report.output;
    // The chatty module's message must be kept out of the report and appear only in the named log
    // file.
    EXPECT_EQ(report.output.find("faulty module: instance created"), std::string::npos) << report.output;
    const std::string log = logs + "/lifecycle.log";
    EXPECT_NE(report.output.find("lines on standard error: " + log), std::string::npos) << report.output;
    std::ifstream file(log);
    // If the file cannot be opened, text stays empty and the expectation below fails.
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("faulty module: instance created"), std::string::npos);
    // Removal still runs after failed EXPECTs, since they do not leave the test; only a failed
    // mkdtemp returns early, when there is nothing to remove.
    std::system((std::string("rm -rf ") + dir).c_str());
}

TEST(Validator, CommandLine) {
    struct Case {
        const char* arguments;
        int status;
        const char* expected;
    };
    const std::string module = FAULTY_MODULE_PATH;
    // Status 2 marks a usage error; --help and --list-checks end with 0.
    const Case cases[] = {
        {"--help", 0, "usage: morvex-validate"},
        {"--list-checks", 0, "never  audio: output bounded"},
        {"--seed abc MODULE", 2, "--seed takes a whole number"},
        {"--seed 12x MODULE", 2, "--seed takes a whole number"},
        {"--seed -1 MODULE", 2, "--seed takes a whole number"},
        {"--seed '' MODULE", 2, "--seed takes a whole number"},
        {"--strictness 0 MODULE", 2, "--strictness takes a whole number from 1 to 10"},
        {"--strictness 11 MODULE", 2, "--strictness takes a whole number from 1 to 10"},
        {"--strictness 5.5 MODULE", 2, "--strictness takes a whole number from 1 to 10"},
        {"--repeat 0 MODULE", 2, "--repeat takes a whole number"},
        {"--timeout ' 9' MODULE", 2, "--timeout takes a whole number"},
        {"--timeout 99999999999999999999 MODULE", 2, "--timeout takes a whole number"},
        {"--strictness", 2, "--strictness needs a value"},
        {"--frobnicate MODULE", 2, "unknown option --frobnicate"},
        {"", 2, "no module given"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        std::string arguments = c.arguments;
        // Only the first "MODULE" (six characters) is replaced; the empty case has none and so
        // exercises the missing-module error.
        if (const auto at = arguments.find("MODULE"); at != std::string::npos) arguments.replace(at, 6, module);
        // The default fault "none" keeps every failure here on the command line itself, not in the
        // module.
        const Report report = run(arguments);
        EXPECT_EQ(report.status, c.status) << report.output;
        EXPECT_NE(report.output.find(c.expected), std::string::npos) << report.output;
    }
}

// Findings below their level, loudness, extra exports and checks with nothing to exercise
// warn, and the run stays ok.
TEST(Validator, FindingsThatOnlyWarn) {
    struct Case {
        const char* what;
        const char* module;
        const char* fault;
        int strictness;
        std::vector<std::string> present;
        std::vector<std::string> absent;
    };
    // At strictness 5 the subnormal fault only warns and names the level at which it fails; at 10,
    // in the test above, it fails.
    const Case cases[] = {
        {"a finding below its level", FAULTY_MODULE_PATH, "subnormal", 5,
         {"WARN  audio: no subnormal output", "(fails at strictness 6 and above)"}, {}},
        {"loudness", FAULTY_MODULE_PATH, "loud", 10,
         {"WARN  audio: output bounded: beyond 16", "WARN  parameters: random automation in 32-sample sub-blocks: peak"},
         {}},
        {"extra exports", FAULTY_EXPORTS_MODULE_PATH, "none", 10,
         {"WARN  load: exported symbols: 1 besides the entry points (faultyHelper)"}, {}},
        {"no parameters", FAULTY_MODULE_PATH, "no-parameters", 10,
         {"WARN  parameters: random values in 0..1 read back: not run: the module has no parameters",
          "WARN  parameters: set from a second thread while processing: not run",
          "WARN  parameters: values -1, 2 and NaN: not run",
          "WARN  realtime: setParameter and getParameter allocate nothing and take no lock: not run"},
         {"PASS  parameters", "PASS  realtime: setParameter"}},
        {"output that is not repeatable", FAULTY_MODULE_PATH, "random-output", 10,
         {"WARN  audio: in-place processing matches separate buffers: not run: the output for the same input is not "
          "repeatable",
          "WARN  audio: recovers from huge input values: not run",
          "WARN  audio: recovers from NaN and infinite input values: not run"},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Report run = validate(c.module, c.fault, c.strictness);
        // Warnings alone must leave status 0 and a summary of " 0 failed".
        EXPECT_EQ(run.status, 0) << run.output;
        for (const std::string& line : c.present) EXPECT_NE(run.output.find(line), std::string::npos) << line;
        // The absent lines make sure a check with nothing to exercise is not reported as a pass.
        for (const std::string& line : c.absent) EXPECT_EQ(run.output.find(line), std::string::npos) << line;
        EXPECT_NE(run.output.find(" 0 failed"), std::string::npos) << run.output;
    }
}

}  // namespace
