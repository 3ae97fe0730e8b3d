/*
 * Turns morvex-render's arguments into an Options value: parseOptions walks argv, looks each
 * option up in kOptions and passes its value to that row's apply function, which stores it once a
 * parse helper has checked it. Every rejected argument ends in usageError, which throws Failure
 * with kUsageError, so no half-checked value is ever returned. Options may come in any order and
 * may repeat; a later value replaces an earlier one, except for --set, whose settings accumulate
 * in order. After the loop, the number of file names is checked against the mode that --info or
 * --demo chose.
 */
#include "command_line.h"

#include "common.h"
#include "preset.h"
#include "tools/number_text.h"

namespace render {
namespace {

constexpr long kMaxBlock = 65536;
// --tail accepts 0 to this many seconds; parseTail's message spells the limit as 3600, so the two
// must change together.
constexpr double kMaxTailSeconds = 3600.0;

const char kUsage[] =
    "usage: morvex-render [--plugin PATH] [--preset P] [--set NAME=VALUE]... [--block N]\n"
    "                     [--tail SECONDS] [--format float|pcm16|pcm24] [--quality Q] INPUT OUTPUT\n"
    "       morvex-render [--plugin PATH] [--preset P] [--set NAME=VALUE]... --info\n"
    "       morvex-render [--plugin PATH] [--preset P] [--set NAME=VALUE]... [--block N]\n"
    "                     [--tail SECONDS] [--format ...] [--quality Q] --demo OUTPUT\n"
    "\n"
    "NAME is a parameter's name as the module reports it (any case) or its index; VALUE is\n"
    "0..1. P is a factory preset's name (--info lists them) or a preset file (.fxp), whose\n"
    "values --set then changes. The output's type follows its extension (.wav, .aiff, .flac,\n"
    ".caf, .ogg, .opus, .mp3, ...); Q, from 0 to 1, is the quality of .ogg, .opus and .mp3\n"
    "output.\n";

Setting parseSetting(const std::string& text) {
    // The last '=' splits the name from the value, so a name may contain '=': 'a=b=0.5' gives name
    // 'a=b' and value 0.5. Spaces and tabs around each part are trimmed.
    const auto equals = text.find_last_of('=');
    if (equals == std::string::npos || trimmed(text.substr(0, equals)).empty())
        usageError("--set " + quoted(text) + ": expected NAME=VALUE");
    const auto value = numbertext::decimalNumber(trimmed(text.substr(equals + 1)));
    // The negated test rejects anything outside the range or anything that compares false; 0 and 1
    // themselves are allowed.
    if (!value || !(*value >= 0.0 && *value <= 1.0))
        usageError("--set " + quoted(text) + ": the value must be a number from 0 to 1");
    // The untrimmed text is kept for later messages, and the value is narrowed to float.
    return {text, trimmed(text.substr(0, equals)), static_cast<float>(*value)};
}

long parseBlock(const std::string& text) {
    const auto value = numbertext::wholeNumber(text);
    // wholeNumber has already refused spaces, '+', fractions and overflow; this check adds the
    // range, so '0', '-5' and '70000' are errors.
    if (!value || *value < 1 || *value > kMaxBlock)
        usageError("--block " + quoted(text) + ": expected a whole number of frames from 1 to " +
                   std::to_string(kMaxBlock));
    return static_cast<long>(*value);
}

double parseTail(const std::string& text) {
    const auto value = numbertext::decimalNumber(text);
    if (!value || !(*value >= 0.0 && *value <= kMaxTailSeconds))
        usageError("--tail " + quoted(text) + ": expected a number of seconds from 0 to 3600");
    return *value;
}

std::string parseFormat(const std::string& text) {
    // Only these exact lower-case words are accepted, so 'PCM16' is an error. Because usageError
    // never returns, no return statement follows it.
    if (text == "float" || text == "pcm16" || text == "pcm24") return text;
    usageError("--format " + quoted(text) + ": expected float, pcm16 or pcm24");
}

double parseQuality(const std::string& text) {
    const auto value = numbertext::decimalNumber(text);
    if (!value || !(*value >= 0.0 && *value <= 1.0))
        usageError("--quality " + quoted(text) + ": expected a number from 0 (smallest) to 1 (best)");
    return *value;
}

// One line per option; `value` names what it takes (null for a flag).
struct OptionRow {
    const char* name;
    const char* value;
    // Stores the checked value in Options; a flag's function receives an empty string.
    void (*apply)(Options&, const std::string& value);
};

// Each row fixes an option's spelling and whether it takes a value. Rows with a value accept both
// '--tail 2' and '--tail=2'; rows without one reject '--info=x'.
const OptionRow kOptions[] = {
    {"--plugin", "PATH", [](Options& o, const std::string& v) { o.plugin = v; }},
    {"--set", "NAME=VALUE", [](Options& o, const std::string& v) { o.settings.push_back(parseSetting(v)); }},
    {"--preset", "P", [](Options& o, const std::string& v) { o.preset = parsePreset(v); }},
    {"--block", "N", [](Options& o, const std::string& v) { o.block = parseBlock(v); }},
    {"--tail", "SECONDS", [](Options& o, const std::string& v) { o.tail = parseTail(v); }},
    {"--format", "float|pcm16|pcm24", [](Options& o, const std::string& v) { o.format = parseFormat(v); }},
    {"--quality", "Q", [](Options& o, const std::string& v) { o.quality = parseQuality(v); }},
    {"--info", nullptr, [](Options& o, const std::string&) { o.info = true; }},
    {"--demo", nullptr, [](Options& o, const std::string&) { o.demo = true; }},
};

// Exact, case-sensitive search; a null result makes parseOptions report an unknown option.
const OptionRow* findOption(const std::string& name) {
    for (const auto& option : kOptions)
        if (name == option.name) return &option;
    return nullptr;
}

}  // namespace

const char* usage() { return kUsage; }

Options parseOptions(int argc, char** argv) {
    Options options;
    bool endOfOptions = false;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        // After '--', and for '-' alone or any text not starting with '-', the argument is a file
        // name.
        if (endOfOptions || argument.size() < 2 || argument[0] != '-') {
            options.files.push_back(argument);
            continue;
        }
        if (argument == "--") {
            endOfOptions = true;
            continue;
        }
        // Returns a fresh Options with only help set, dropping everything parsed so far. Later
        // arguments are never looked at, but an error in an earlier argument will already have
        // been thrown.
        if (argument == "--help" || argument == "-h") {
            Options help;
            help.help = true;
            return help;
        }
        // '--tail=2' splits at the first '=' into '--tail' and '2'. Without '=', a value comes
        // from the next argument even if it starts with '-': '--tail -1' passes '-1', which
        // parseTail then rejects.
        const auto equals = argument.find('=');
        const OptionRow* option = findOption(argument.substr(0, equals));
        if (!option) usageError("unknown option " + quoted(argument) + " (--help lists the options)");
        std::string value;
        if (!option->value) {
            if (equals != std::string::npos) usageError(std::string(option->name) + " takes no value");
        } else if (equals != std::string::npos) {
            value = argument.substr(equals + 1);
        } else if (i + 1 < argc) {
            value = argv[++i];
        } else {
            usageError(std::string(option->name) + " needs a value");
        }
        option->apply(options, value);
    }
    if (options.info && options.demo) usageError("--info and --demo cannot be combined");
    // File names needed: none for --info, OUTPUT for --demo, and INPUT and OUTPUT otherwise.
    const std::size_t wanted = options.info ? 0 : options.demo ? 1 : 2;
    if (options.files.size() != wanted) {
        if (options.info) usageError("--info takes no files");
        if (options.demo) usageError("--demo takes one file, OUTPUT");
        usageError(options.files.empty() ? "no INPUT and OUTPUT given (--help shows the usage)"
                                         : "expected INPUT and OUTPUT, got " + std::to_string(options.files.size()) +
                                               " file names");
    }
    return options;
}

}  // namespace render
