// The output is written to a temporary file beside OUTPUT and renamed onto it only when
// complete. Every end of the program that a handler can catch removes that file first: an
// interrupt, a crash inside the module, the module calling exit(). A full disk, the
// file-size limit (SIGXFSZ) and a closed pipe (SIGPIPE) become ordinary write errors.
#pragma once

#include <string>
#include <sys/stat.h>

namespace render {

// Once, at the start of main.
void installSignalHandlers();

// When main returns; an exit before that is the module's doing.
void markFinished();

// Tells the handlers that a progress line without its newline is on standard error.
void setProgressLineOpen(bool open);

// Where the finished output goes: OUTPUT itself, or the file it links to, so that a link
// keeps pointing at the new result. Refuses a folder and the input file itself.
struct OutputTarget {
    std::string path;
    mode_t mode;
};
OutputTarget outputTarget(const std::string& output, const struct stat* input);

// The temporary file: removed in every case but commit().
class TemporaryOutput {
public:
    explicit TemporaryOutput(const OutputTarget& target);
    ~TemporaryOutput();
    TemporaryOutput(const TemporaryOutput&) = delete;
    TemporaryOutput& operator=(const TemporaryOutput&) = delete;

    int fd() const { return fd_; }
    const std::string& path() const { return path_; }

    // Gives the file OUTPUT's mode, syncs it and renames it onto OUTPUT.
    void commit();

private:
    OutputTarget target_;
    std::string path_;
    int fd_ = -1;
};

}  // namespace render
