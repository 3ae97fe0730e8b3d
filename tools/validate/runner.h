// Runs each group of checks in a child process with its standard error in a file of its
// own, a time limit and, on a terminal, a progress line.
#pragma once

#include <functional>
#include <string>

namespace validate {

// Creates the folder for the groups' messages (the given one, or a fresh one under
// TMPDIR); false with a sentence in `error` when it cannot.
bool prepareLogs(const std::string& dir, std::string& error);
// Removes the folder again when no group left anything in it.
void finishLogs();

// Runs `body` in a child process (unless isolation is off). A crash, a sanitizer abort, a
// step that takes longer than the hang limit, a group beyond its time limit or a child that
// ends without having run the whole body fails `group`, or is only described in `abnormal`
// when given. Returns true when the body ended normally.
bool runIsolated(const char* group, const std::function<void()>& body, std::string* abnormal = nullptr);

}  // namespace validate
