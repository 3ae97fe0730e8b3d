/*
 * Runs each group of checks in a forked child whose standard error is appended to a log file for
 * that group. Meanwhile the parent polls the child, enforces an overall time limit and a hang
 * limit for each step, and on a terminal redraws a progress line. The child reports only through
 * the shared Totals block: step() bumps its counter, and childReported is set once the body and
 * the module unload have finished. prepareLogs must run first so that logDir is set, and
 * finishLogs can remove only a folder it created itself.
 */
#include "runner.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <vector>

#include "report.h"
#include "session.h"

namespace validate {
namespace {

std::string logDir;
bool madeLogDir = false;

// Slashes and spaces become dashes so the group name is a single file name; for example "audio
// checks" gives "<dir>/audio-checks.log".
std::string logPath(const char* group) {
    std::string name = group;
    for (char& c : name)
        if (c == '/' || c == ' ') c = '-';
    return logDir + "/" + name + ".log";
}

// A missing file counts as size 0, which runIsolated relies on both to detect new output and to
// delete empty logs.
long fileSize(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? static_cast<long>(st.st_size) : 0;
}

// Lines in the file from byte `from` on; the last `keep` of them in `tail`.
int linesFrom(const std::string& path, long from, std::size_t keep, std::vector<std::string>& tail) {
    std::ifstream file(path);
    // Starts at `from`, so only what this child appended is counted even when earlier runs wrote
    // to the same file.
    file.seekg(from);
    int count = 0;
    for (std::string text; std::getline(file, text); ++count) {
        tail.push_back(text);
        // With keep 0 each line is pushed and dropped at once, so only the count remains.
        if (tail.size() > keep) tail.erase(tail.begin());
    }
    return count;
}

// One line on a terminal's standard error, rewritten in place while the group runs.
void showProgress(const char* group, double seconds) {
    // Output is limited to 100 characters, and the carriage return plus erase-line sequence
    // redraws the line in place.
    char text[320];
    std::snprintf(text, sizeof text, "%s, %.0f s: %s", group, seconds, totals().step);
    std::fprintf(stderr, "\r\033[K%.100s", text);
    std::fflush(stderr);
}

void sleepBriefly() {
    // Waits 50 ms between polls, so the limits and the progress line react within about that much
    // time.
    const timespec pause{0, 50 * 1000 * 1000};
    nanosleep(&pause, nullptr);
}

}  // namespace

bool prepareLogs(const std::string& dir, std::string& error) {
    if (!dir.empty()) {
        // Like mkdir -p: each missing folder on the way.
        for (std::size_t end = dir.find('/', 1);; end = dir.find('/', end + 1)) {
            // The search starts at 1 so that a leading slash is not treated as a part on its own:
            // "/a/b" creates "/a", then "/a/b". EEXIST is accepted for parts that already exist.
            const std::string part = dir.substr(0, end);
            if (mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) {
                error = "cannot create " + part + ": " + std::strerror(errno);
                return false;
            }
            if (end == std::string::npos) break;
        }
        logDir = dir;
        return true;
    }
    // Without a given folder, a fresh one is made under TMPDIR, or /tmp when TMPDIR is unset or
    // empty; only this folder is marked for removal by finishLogs.
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/morvex-validate.XXXXXX";
    if (!mkdtemp(pattern.data())) {
        error = "cannot create a folder for the module's messages under " + pattern + ": " + std::strerror(errno);
        return false;
    }
    logDir = pattern;
    madeLogDir = true;
    return true;
}

void finishLogs() {
    if (madeLogDir) rmdir(logDir.c_str());  // only succeeds when empty
}

bool runIsolated(const char* group, const std::function<void()>& body, std::string* abnormal) {
    // Resets the step text so that a group failing before its first step is described as starting.
    step("starting");
    // With isolation off the body runs in this process: a crash or hang ends the validator itself,
    // and no time limit applies.
    if (!options().isolate) {
        body();
        return true;
    }
    const std::string log = logPath(group);
    // The log is appended to across groups and repeats, so only bytes past this size belong to
    // this child.
    const long before = fileSize(log);
    // Cleared in the shared block before fork, so a true left over from an earlier group cannot
    // make this child look finished.
    totals().childReported = false;
    // Flushed before fork so that text still buffered is not inherited and printed a second time
    // by the child.
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t child = fork();
    if (child < 0) {
        failGroup(group, "cannot start a child process");
        return false;
    }
    if (child == 0) {
        // If open fails, the child keeps writing to the parent's standard error.
        const int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
        if (fd >= 0) {
            dup2(fd, STDERR_FILENO);
            close(fd);
        }
        body();
        std::fflush(stdout);
        step("unloading the module");
        // The module is unloaded before childReported is set, so a crash during unloading still
        // counts as abnormal.
        dropModule();
        totals().childReported = true;
        std::exit(0);
    }

    // The limit is kept here rather than by an alarm in the child, which a module can block.
    const bool terminal = isatty(STDERR_FILENO);
    bool killed = false;
    const auto start = std::chrono::steady_clock::now();
    int status = 0;
    std::string stopped;  // why the child was killed
    double shown = -1.0, lastStepAt = 0.0;
    // The hang limit measures time since the steps counter last changed; lastStepAt starts at 0,
    // so a body that never calls step counts as hung after hangSeconds.
    unsigned long lastSteps = totals().steps;
    for (;;) {
        const pid_t done = waitpid(child, &status, WNOHANG);
        if (done == child) break;
        // Any error other than an interrupted wait ends the polling.
        if (done < 0 && errno != EINTR) break;
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (totals().steps != lastSteps) {
            lastSteps = totals().steps;
            lastStepAt = seconds;
        }
        // Only the first reason is kept. SIGKILL is sent once, but polling goes on until waitpid
        // reaps the child so its status is known.
        if (stopped.empty() && seconds >= options().timeoutSeconds)
            stopped = format("timed out after %d s", options().timeoutSeconds);
        else if (stopped.empty() && seconds - lastStepAt >= options().hangSeconds)
            stopped = format("hangs: no progress for %d s", options().hangSeconds);
        if (!stopped.empty() && !killed) {
            killed = true;
            kill(child, SIGKILL);
        }
        if (terminal && seconds - shown >= 1.0) {
            showProgress(group, seconds);
            shown = seconds;
        }
        sleepBriefly();
    }
    // Clears the progress line only if one was drawn.
    if (terminal && shown >= 0.0) std::fprintf(stderr, "\r\033[K");

    // Exit status 0 alone is not enough: the child must also have set childReported, which catches
    // a module that calls exit itself.
    const bool normal = !killed && WIFEXITED(status) && WEXITSTATUS(status) == 0 && totals().childReported;
    std::vector<std::string> tail;
    // After a normal end only the line count is wanted; otherwise the last 30 lines are kept to
    // print below.
    const int lines = fileSize(log) > before ? linesFrom(log, before, normal ? 0 : 30, tail) : 0;
    // A log that ends up empty is removed, so that finishLogs can delete the folder.
    if (fileSize(log) == 0) unlink(log.c_str());
    if (lines > 0) note(format("%d line%s on standard error: %s", lines, lines == 1 ? "" : "s", log.c_str()));
    if (normal) return true;

    std::string how;
    if (killed)
        how = stopped;
    else if (WIFSIGNALED(status))
        how = format("crashed (%s)", strsignal(WTERMSIG(status)));
    else if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
        how = "ended with status 0 before finishing its checks (an exit() call in the module?)";
    else
        how = format("ended with status %d %s its checks", WIFEXITED(status) ? WEXITSTATUS(status) : -1,
                     totals().childReported ? "after" : "before finishing");
    if (!tail.empty()) {
        std::fprintf(stderr, "--- last lines of %s\n", log.c_str());
        for (const std::string& text : tail) std::fprintf(stderr, "%s\n", text.c_str());
        std::fprintf(stderr, "---\n");
    }
    // When `abnormal` is given, the caller decides what to report; otherwise the group fails,
    // naming the last step text the child wrote.
    if (abnormal) *abnormal = how;
    else failGroup(group, how + " while: " + totals().step);
    return false;
}

}  // namespace validate
