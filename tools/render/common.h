// What the parts of morvex-render share: the failure thrown up to main, and text helpers.
#pragma once

#include <cctype>
#include <string>
#include <utility>

namespace render {

constexpr int kUsageError = 2;
constexpr int kFailure = 1;

// Thrown to main, which prints the one-line message and exits with the status; everything
// on the way (temporary output, effect, module) is cleaned up by its owner.
struct Failure {
    int status;
    std::string message;
};
[[noreturn]] inline void usageError(std::string message) { throw Failure{kUsageError, std::move(message)}; }
[[noreturn]] inline void failure(std::string message) { throw Failure{kFailure, std::move(message)}; }

inline std::string quoted(const std::string& text) { return "'" + text + "'"; }

inline std::string counted(long long count, const char* noun) {
    return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

inline std::string lowered(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

inline std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

inline std::string directoryOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

inline std::string baseNameOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace render
