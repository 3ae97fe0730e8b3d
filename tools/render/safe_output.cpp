#include "safe_output.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <vector>

#include "common.h"

namespace render {
namespace {

// Shared with the handlers; the rest of the program changes them only with the signals
// blocked.
char gTempPath[4096];
volatile sig_atomic_t gTempExists = 0;
volatile sig_atomic_t gProgressShown = 0;

struct Ending {
    int signal;
    const char* message;  // after "morvex-render: "
};

// Signals that end the program: asked for from outside, or the module (or this program)
// faulting. Each removes the temporary output, says why in one line and then ends the
// program by the same signal, so the exit status tells what happened.
constexpr Ending kEndings[] = {
    {SIGINT, "interrupted"},
    {SIGTERM, "terminated"},
    {SIGHUP, "hung up"},
    {SIGSEGV, "crashed (segmentation fault)"},
    {SIGBUS, "crashed (bus error)"},
    {SIGFPE, "crashed (arithmetic exception)"},
    {SIGILL, "crashed (illegal instruction)"},
    {SIGABRT, "aborted"},
    {SIGSYS, "crashed (bad system call)"},
    {SIGTRAP, "stopped by a trap"},
};

void say(const char* text) { (void)!write(STDERR_FILENO, text, std::strlen(text)); }

extern "C" void onEnding(int signal) {
    if (gTempExists) unlink(gTempPath);
    if (gProgressShown) say("\n");
    say("morvex-render: ");
    for (const auto& ending : kEndings)
        if (ending.signal == signal) say(ending.message);
    say(gTempExists ? ", no output written\n" : "\n");
    std::signal(signal, SIG_DFL);
    raise(signal);  // delivered when this handler returns; a fault also recurs at its instruction
}

// exit() called before main has finished comes from the module, which has no business
// ending its host: not a success, whatever status it gave.
volatile sig_atomic_t gFinished = 0;

void onExit() {
    if (gFinished) return;
    const bool removed = gTempExists && unlink(gTempPath) == 0;
    if (gProgressShown) say("\n");
    say(removed ? "morvex-render: the module ended the program during rendering, no output written\n"
                : "morvex-render: the module ended the program\n");
    _exit(kFailure);
}

class EndingsBlocked {
public:
    EndingsBlocked() {
        sigset_t set;
        sigemptyset(&set);
        for (const auto& ending : kEndings) sigaddset(&set, ending.signal);
        sigprocmask(SIG_BLOCK, &set, &previous_);
    }
    ~EndingsBlocked() { sigprocmask(SIG_SETMASK, &previous_, nullptr); }

private:
    sigset_t previous_;
};

}  // namespace

void installSignalHandlers() {
    // A module that overflows the stack still gets its temporary file removed.
    static std::vector<char> alternateStack(1 << 16);
    stack_t stack{};
    stack.ss_sp = alternateStack.data();
    stack.ss_size = alternateStack.size();
    sigaltstack(&stack, nullptr);

    struct sigaction action {};
    action.sa_handler = onEnding;
    action.sa_flags = SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (const auto& ending : kEndings) sigaddset(&action.sa_mask, ending.signal);
    for (const auto& ending : kEndings) sigaction(ending.signal, &action, nullptr);
    // Writes beyond the file-size limit or into a closed pipe fail with EFBIG or EPIPE and
    // are reported like any other write error.
    std::signal(SIGXFSZ, SIG_IGN);
    std::signal(SIGPIPE, SIG_IGN);
    std::atexit(onExit);
}

void setProgressLineOpen(bool open) { gProgressShown = open ? 1 : 0; }

void markFinished() { gFinished = 1; }

OutputTarget outputTarget(const std::string& output, const struct stat* input) {
    struct stat existing {};
    if (stat(output.c_str(), &existing) != 0) {
        const mode_t mask = umask(0);
        umask(mask);
        return {output, static_cast<mode_t>(0666 & ~mask)};
    }
    if (S_ISDIR(existing.st_mode)) usageError(output + ": is a directory; OUTPUT must be a file name");
    if (input && existing.st_dev == input->st_dev && existing.st_ino == input->st_ino)
        usageError(output + ": is the input file itself; morvex-render never overwrites its input");
    char* real = realpath(output.c_str(), nullptr);
    std::string path = real ? real : output;
    std::free(real);
    return {path, static_cast<mode_t>(existing.st_mode & 07777)};
}

TemporaryOutput::TemporaryOutput(const OutputTarget& target) : target_(target) {
    std::string pattern = directoryOf(target.path) + "/." + baseNameOf(target.path) + ".XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (name.size() > sizeof(gTempPath)) failure(target.path + ": path too long");
    EndingsBlocked blocked;
    fd_ = mkstemp(name.data());
    if (fd_ < 0)
        failure("cannot create a temporary file in " + directoryOf(target.path) + ": " + std::strerror(errno));
    std::memcpy(gTempPath, name.data(), name.size());
    gTempExists = 1;
    path_ = name.data();
}

TemporaryOutput::~TemporaryOutput() {
    if (fd_ >= 0) close(fd_);
    if (!path_.empty()) {
        EndingsBlocked blocked;
        unlink(path_.c_str());
        gTempExists = 0;
    }
}

void TemporaryOutput::commit() {
    if (fchmod(fd_, target_.mode) != 0 || fsync(fd_) != 0 || close(fd_) != 0) {
        fd_ = -1;
        failure("cannot write " + path_ + ": " + std::strerror(errno));
    }
    fd_ = -1;
    EndingsBlocked blocked;
    if (rename(path_.c_str(), target_.path.c_str()) != 0)
        failure("cannot rename " + path_ + " to " + target_.path + ": " + std::strerror(errno));
    gTempExists = 0;
    path_.clear();
}

}  // namespace render
