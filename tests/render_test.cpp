// morvex-render end to end: the real binary on small generated files, checked against the
// same module driven through host/ directly.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "effect/parameters.h"
#include "effect/identity.h"
#include "effect/presets.h"
#include "host/preset_file.h"
#include "tools/factory_preset_file.h"
#include "host/vst_host.h"

extern char** environ;

namespace {

constexpr VstInt32 kMorvexId = fourCharCode(kUniqueIdCode);

namespace fs = std::filesystem;

// The sweep in testSignal builds its phase from this constant. The sine of that phase is computed
// in double and then stored as float, so the samples written to a file match the in-memory Sound
// that processDirectly reads.
constexpr double kPi = 3.14159265358979323846;

// TEST_MODULE_DIR comes from the build. Every test_module_*.so passed with --plugin below is
// looked up in this folder.
const std::string kModuleDir = TEST_MODULE_DIR;
// From dpf-plugins-vst: two inputs, two outputs, four parameters.
const std::string kThirdPartyModule = "/usr/lib/vst/3BandEQ-vst.so";

// The defaults matter: readSound returns {} when a file cannot be opened. That gives rate 48000, 2
// channels and no samples, so frames() stays well defined (0) and does not divide by zero.
struct Sound {
    int rate = 48000;
    int channels = 2;
    std::vector<float> samples;  // interleaved
    // Divides the interleaved count by the channel count. For example, 3000 stereo frames hold
    // 6000 samples and give 3000.
    long frames() const { return static_cast<long>(samples.size()) / channels; }
};

// A sweep plus noise from a fixed generator: every frequency and level range gets used.
Sound testSignal(int channels, long frames, int rate = 48000) {
    // Every call starts from the same seed, so equal arguments always give equal samples.
    Sound sound{rate, channels, {}};
    std::uint32_t seed = 12345;
    for (long i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / rate;
        for (int c = 0; c < channels; ++c) {
            // One LCG step per sample of every channel. The channels of one frame therefore get
            // different noise.
            seed = seed * 1664525u + 1013904223u;
            // seed >> 8 keeps the top 24 bits. Dividing by 2^24 gives [0, 1), and shifting and
            // scaling gives noise in [-0.1, 0.1).
            const double noise = (static_cast<double>(seed >> 8) / (1 << 24) - 0.5) * 0.2;
            // The phase is 2π(50t + 4000t²)(c + 1), so channel 0 sweeps at 50 + 8000t Hz. At t =
            // 0.0625 s (3000 frames at 48 kHz) that is 550 Hz, and channel 1 runs at twice the
            // frequency. The peak of 0.7 + 0.1 stays below 1, so PCM outputs never clip.
            sound.samples.push_back(static_cast<float>(0.7 * std::sin(2 * kPi * (50 + 4000 * t) * t * (c + 1)) + noise));
        }
    }
    return sound;
}

// Returns void so that the gtest ASSERT inside can end the helper early when sf_open fails. The
// default format is 32-bit float WAV, which holds the samples exactly.
void writeSound(const std::string& path, const Sound& sound, int format = SF_FORMAT_WAV | SF_FORMAT_FLOAT) {
    SF_INFO info{};
    info.samplerate = sound.rate;
    info.channels = sound.channels;
    info.format = format;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    // sf_strerror(nullptr) reports the error of the last failed sf_open, since no handle exists.
    ASSERT_NE(file, nullptr) << path << ": " << sf_strerror(nullptr);
    // libsndfile's writef functions count frames, not samples, so this compares against frames().
    EXPECT_EQ(sf_writef_float(file, sound.samples.data(), sound.frames()), sound.frames());
    sf_close(file);
}

// Returns a value, so failures are recorded with EXPECT (ASSERT cannot be used here) and the
// function returns an empty Sound. `format`, when given, receives libsndfile's major|minor format
// code.
Sound readSound(const std::string& path, int* format = nullptr) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    EXPECT_NE(file, nullptr) << path << ": " << sf_strerror(nullptr);
    if (!file) return {};
    Sound sound{info.samplerate, info.channels, std::vector<float>(info.frames * info.channels)};
    EXPECT_EQ(sf_readf_float(file, sound.samples.data(), info.frames), info.frames);
    sf_close(file);
    if (format) *format = info.format;
    return sound;
}

// What the module makes of `input` through host/ with the tool's sequence: stereo out,
// mono fed to both inputs, `tailFrames` of silence after the input, blocks of `block`.
std::vector<float> processDirectly(const std::string& modulePath, const Sound& input,
                                   const std::vector<std::pair<VstInt32, float>>& settings, long block,
                                   long tailFrames) {
    // This reference path bypasses morvex-render entirely and loads the module through host/.
    std::string error;
    auto module = vsthost::Module::load(modulePath, error);
    EXPECT_TRUE(module) << error;
    if (!module) return {};
    auto effect = module->instantiate();
    // The settings go through start's callback rather than after start returns, so they reach the
    // effect inside the start sequence that the tool is compared against.
    effect->start(static_cast<float>(input.rate), static_cast<VstInt32>(block), [&] {
        for (const auto& [index, value] : settings) effect->setParameter(index, value);
    });

    // The left and right buffers are zero-filled over input plus tail, so the tail frames feed the
    // effect silence.
    const long frames = input.frames() + tailFrames;
    std::vector<float> left(frames, 0.0f), right(frames, 0.0f), output;
    for (long i = 0; i < input.frames(); ++i) {
        left[i] = input.samples[i * input.channels];
        // Right takes the last channel. For mono, i * 1 + 1 - 1 = i, so both inputs get channel 0;
        // for stereo it is channel 1.
        right[i] = input.samples[i * input.channels + input.channels - 1];
    }
    // One block-sized pair of output buffers is reused for every block. Each block's output is
    // appended interleaved to `output` before the next call overwrites them.
    std::vector<float> outLeft(block), outRight(block);
    for (long start = 0; start < frames; start += block) {
        // The last block holds the remainder. For example, 3000 frames in blocks of 256 give 11
        // full blocks (2816 frames) and a final one of 184.
        const long count = std::min(block, frames - start);
        float* inputs[2] = {left.data() + start, right.data() + start};
        float* outputs[2] = {outLeft.data(), outRight.data()};
        effect->processReplacing(inputs, outputs, static_cast<VstInt32>(count));
        for (long i = 0; i < count; ++i) {
            output.push_back(outLeft[i]);
            output.push_back(outRight[i]);
        }
    }
    // Stops the effect after the last block and before the output is returned.
    effect->stop();
    return output;
}

// Index of the first sample that differs in bits, or -1.
long firstDifference(const std::vector<float>& a, const std::vector<float>& b) {
    // A size mismatch reports index 0, so any length difference fails a caller's check for -1. Two
    // empty vectors return -1.
    if (a.size() != b.size()) return 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::memcmp(&a[i], &b[i], sizeof(float)) != 0) return static_cast<long>(i);
    return -1;
}

struct Outcome {
    // Follows the shell's convention for killed processes. spawn uses -1 when the process could
    // not be started at all.
    int status;  // exit status, or 128 + signal
    std::string out;
    std::string err;
};

// Reads the whole file as bytes. A file that cannot be opened yields an empty string, since
// nothing is inserted into the stream.
std::string fileText(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

class RenderTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the XXXXXX in place, so `pattern` then holds the created folder's path.
        char pattern[] = "/tmp/morvex-render-test.XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        // The captured stdout and stderr live beside the test folder, not in it. This keeps them
        // out of folderContents, whose before/after maps must match.
        logs = dir + ".logs";
        fs::create_directory(logs);
    }
    // Both folders are removed whether or not the test passed.
    void TearDown() override {
        fs::remove_all(dir);
        fs::remove_all(logs);
    }

    std::string at(const std::string& name) const { return dir + "/" + name; }

    // "@name" stands for a file in the test's folder.
    void appendArgs(std::vector<std::string>& args, const std::vector<std::string>& given) const {
        // An empty argument passes through unchanged, since arg[0] of an empty std::string is
        // '\0'.
        for (const auto& arg : given) args.push_back(arg[0] == '@' ? at(arg.substr(1)) : arg);
    }

    Outcome render(const std::vector<std::string>& args, bool stdoutClosedPipe = false) {
        // MORVEX_RENDER_PATH is set by the build. The binary comes first, then the test's
        // arguments.
        std::vector<std::string> all{MORVEX_RENDER_PATH};
        all.insert(all.end(), args.begin(), args.end());
        return spawn(all, stdoutClosedPipe);
    }

    // morvex-render under a file-size limit of `blocks` 512-byte blocks (ulimit -f).
    Outcome renderWithFileSizeLimit(int blocks, const std::vector<std::string>& args) {
        // "$0" receives the first word after the script (the binary) and "$@" the rest. exec
        // replaces the shell, so the exit status and any signal are the tool's own. Sixteen
        // 512-byte blocks allow 8192 bytes.
        std::vector<std::string> all{"/bin/sh", "-c", "ulimit -f " + std::to_string(blocks) + " && exec \"$0\" \"$@\"",
                                     MORVEX_RENDER_PATH};
        all.insert(all.end(), args.begin(), args.end());
        return spawn(all);
    }

    // Takes `all` by value because posix_spawn needs non-const char* into the strings, which must
    // live until the child has started.
    Outcome spawn(std::vector<std::string> all, bool stdoutClosedPipe = false) {
        std::vector<char*> argv;
        for (auto& arg : all) argv.push_back(arg.data());
        argv.push_back(nullptr);
        const std::string out = logs + "/out", err = logs + "/err";
        // Removing the old capture matters in the closed-pipe case. Standard output then goes to
        // the pipe, so fileText(out) must read an absent file and give "" rather than an earlier
        // run's text.
        std::remove(out.c_str());
        int pipeEnds[2] = {-1, -1};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        if (stdoutClosedPipe) {
            if (pipe(pipeEnds) != 0) return {-1, "", "cannot make a pipe"};
            // The read end is closed before the child exists, so the pipe never has a reader.
            close(pipeEnds[0]);  // nobody reads: writing raises SIGPIPE
            // The write end becomes the child's descriptor 1.
            posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 1);
        } else {
            // O_TRUNC clears the previous run's capture.
            posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        }
        posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        pid_t pid = 0;
        // posix_spawnp searches PATH when argv[0] has no slash. It returns an error number rather
        // than setting errno, hence the check against 0.
        const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        // The parent's copy of the write end is closed after spawning so that only the child holds
        // it.
        if (pipeEnds[1] >= 0) close(pipeEnds[1]);
        if (spawned != 0) return {-1, "", "cannot start " + all[0]};
        int status = 0;
        waitpid(pid, &status, 0);
        // WTERMSIG is read only when the child did not exit normally. A SIGSEGV death becomes 128
        // + SIGSEGV, matching the cases in EveryCatchableEndRemovesThePartialOutput.
        return {WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), fileText(out), fileText(err)};
    }

    // Every file in the folder with its bytes, to show that nothing changed or was left.
    std::map<std::string, std::string> folderContents() const {
        // Maps each path to its bytes, and folders to "(not a file)". Comparing two maps catches
        // added, removed and altered files. An unreadable file reads as "" both times, so it still
        // compares equal.
        std::map<std::string, std::string> contents;
        for (const auto& entry : fs::recursive_directory_iterator(dir))
            contents[entry.path().string()] = entry.is_regular_file() ? fileText(entry.path()) : "(not a file)";
        return contents;
    }

    std::string dir;
    std::string logs;
};

TEST_F(RenderTest, OutputEqualsTheModuleDrivenDirectly) {
    struct Case {
        const char* what;
        int channels;
        std::vector<std::string> options;
        std::vector<std::pair<VstInt32, float>> settings;
        long block;
        double tailSeconds;
    };
    // Each case pairs the command-line options with the settings expected to reach the module.
    // "5=0.45" is paired with kMode, so the case requires parameter index 5 to be kMode.
    const Case cases[] = {
        {"defaults, stereo", 2, {}, {}, 512, 0.0},
        {"settings by name in any case and by index, short last block",
         2,
         {"--set", "Post Amp=0.7", "--set", "RESONANCE=0.8", "--set", "5=0.45", "--set", " cutoff = 0.1", "--block",
          "256"},
         {{kPostAmp, 0.7f}, {kResonance, 0.8f}, {kMode, 0.45f}, {kCutoff, 0.1f}},
         256,
         0.0},
        {"mono input feeds both inputs", 1, {"--set", "Mode=0.9", "--block", "100"}, {{kMode, 0.9f}}, 100, 0.0},
        {"the last setting of a parameter wins, one-frame blocks",
         2,
         {"--set", "Disto=0.9", "--set", "disto=0.3", "--block=1"},
         {{kDisto, 0.3f}},
         1,
         0.0},
        {"tail lets a ringing filter decay",
         2,
         {"--set", "Cutoff=0.05", "--set", "Resonance=0.95", "--tail", "0.05"},
         {{kCutoff, 0.05f}, {kResonance, 0.95f}},
         512,
         0.05},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Rewritten for each case because the channel count changes between cases.
        const Sound input = testSignal(c.channels, 3000);
        writeSound(at("in.wav"), input);
        std::vector<std::string> args = c.options;
        args.push_back(at("in.wav"));
        args.push_back(at("out.wav"));
        const Outcome run = render(args);
        ASSERT_EQ(run.status, 0) << run.err;
        // A clean run must print nothing on standard error.
        EXPECT_EQ(run.err, "");

        const Sound output = readSound(at("out.wav"));
        // 0.05 s at 48000 Hz gives 2400 extra frames.
        const long tailFrames = std::lround(c.tailSeconds * input.rate);
        EXPECT_EQ(output.channels, 2);
        EXPECT_EQ(output.rate, input.rate);
        EXPECT_EQ(output.frames(), input.frames() + tailFrames);
        const auto expected = processDirectly(MORVEX_MODULE_PATH, input, c.settings, c.block, tailFrames);
        // The rendered file must match the host/ reference bit for bit, not within a tolerance.
        EXPECT_EQ(firstDifference(output.samples, expected), -1);
        if (tailFrames > 0) {
            float tailPeak = 0.0f;
            // The samples are interleaved stereo, so the tail starts at index 2 * input frames.
            // With 3000 input frames and a 2400-frame tail, that is indices 6000 to 10799.
            for (long i = 2 * input.frames(); i < 2 * output.frames(); ++i)
                tailPeak = std::max(tailPeak, std::fabs(output.samples[i]));
            EXPECT_GT(tailPeak, 1e-3f) << "the tail should hold the filter's ringing";
        }
    }
}

TEST_F(RenderTest, SampleFormatFollowsOptionAndExtension) {
    struct Case {
        const char* what;
        const char* format;  // empty: none given
        const char* output;
        int expectedFormat;
        float tolerance;
    };
    // The tolerances are two quantisation steps of the stored word size: 2/32768 for 16 bits and
    // 2/8388608 for 24 bits. Float output must be exact. The .AIF case checks that the extension
    // matches in any case.
    const Case cases[] = {
        {"float by default", "", "out.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 0.0f},
        {"pcm16", "pcm16", "out.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2.0f / 32768},
        {"pcm24 in AIFF", "pcm24", "out.AIF", SF_FORMAT_AIFF | SF_FORMAT_PCM_24, 2.0f / 8388608},
        {"FLAC holds no floats: pcm24", "", "out.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 2.0f / 8388608},
    };
    const Sound input = testSignal(2, 2000);
    writeSound(at("in.wav"), input);
    // Computed once, since every case renders the same file with default settings and the tool's
    // 512-frame blocks.
    const auto expected = processDirectly(MORVEX_MODULE_PATH, input, {}, 512, 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> args;
        // The empty string means no --format option is given, so the tool chooses from the
        // extension.
        if (*c.format) args = {"--format", c.format};
        args.push_back(at("in.wav"));
        args.push_back(at(c.output));
        const Outcome run = render(args);
        ASSERT_EQ(run.status, 0) << run.err;
        int format = 0;
        const Sound output = readSound(at(c.output), &format);
        EXPECT_EQ(format, c.expectedFormat);
        ASSERT_EQ(output.samples.size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i)
            ASSERT_NEAR(output.samples[i], expected[i], c.tolerance) << "sample " << i;
    }
}

TEST_F(RenderTest, ReplacesAnExistingOutputKeepingItsModeAndLinks) {
    writeSound(at("in.wav"), testSignal(2, 1000));
    // The target deliberately holds text, not sound, so reading it as 1000 frames afterwards
    // proves it was replaced.
    std::ofstream(at("old.wav")) << "old contents";
    chmod(at("old.wav").c_str(), 0640);
    fs::create_symlink("old.wav", at("link.wav"));

    // Renders through the symbolic link. The tool must write into old.wav, keep link.wav a link,
    // and keep mode 0640.
    const Outcome run = render({at("in.wav"), at("link.wav")});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(fs::is_symlink(at("link.wav")));
    EXPECT_EQ(readSound(at("old.wav")).frames(), 1000);
    struct stat info {};
    ASSERT_EQ(stat(at("old.wav").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    // in.wav, old.wav and link.wav make exactly 3 entries, so any leftover temporary file raises
    // the count.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 3) << "no temporary file left";
}

TEST_F(RenderTest, BadInputGetsOneLineAndLeavesEveryFileAsItWas) {
    writeSound(at("in.wav"), testSignal(2, 500));
    writeSound(at("three.wav"), testSignal(3, 500));
    std::ofstream(at("out.wav")) << "precious";
    std::ofstream(at("text.txt")) << "not a sound file\n";
    fs::create_directory(at("sub"));
    fs::create_hard_link(at("in.wav"), at("hardlink.wav"));
    fs::create_symlink("in.wav", at("symlink.wav"));
    writeSound(at("locked.wav"), testSignal(2, 10));
    // Mode 0 makes the file unreadable for anyone but root.
    chmod(at("locked.wav").c_str(), 0);
    writeSound(at("in44.wav"), testSignal(2, 500, 44100));
    writeSound(at("empty.wav"), testSignal(2, 0));
    // Files whose header announces more audio than they hold, as a cut-off copy leaves them.
    const std::pair<const char*, int> cutShort[] = {{"cut.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT},
                                                    {"cut.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16},
                                                    {"cut.au", SF_FORMAT_AU | SF_FORMAT_PCM_16},
                                                    {"cut.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16},
                                                    {"cut.w64", SF_FORMAT_W64 | SF_FORMAT_PCM_16},
                                                    {"cut.rf64", SF_FORMAT_RF64 | SF_FORMAT_FLOAT}};
    for (const auto& [name, format] : cutShort) {
        writeSound(at(name), testSignal(2, 48000), format);
        // Keeping the first quarter of 48000 frames leaves a header that still announces the full
        // length.
        fs::resize_file(at(name), fs::file_size(at(name)) / 4);
    }
    // Root ignores permission bits, so the unreadable-input case is skipped under root.
    const bool canReadEverything = geteuid() == 0;

    struct Case {
        const char* what;
        std::vector<std::string> args;  // "@name" is a file in the test's folder
        int status;
        const char* message;  // part of the one line on standard error
    };
    const std::string noEntry = kModuleDir + "/test_module_no_entry.so";
    const std::string nullEntry = kModuleDir + "/test_module_null_entry.so";
    const std::string oneInput = kModuleDir + "/test_module_one_input.so";
    // In this table, command-line and argument errors expect status 2, and failures met while
    // opening files or modules expect 1. Each message is only part of the line, matched with find.
    const Case cases[] = {
        {"no files", {}, 2, "no INPUT and OUTPUT given"},
        {"one file", {"@in.wav"}, 2, "expected INPUT and OUTPUT, got 1"},
        {"unknown option", {"--loud", "@in.wav", "@out.wav"}, 2, "unknown option '--loud'"},
        {"option without its value", {"@in.wav", "@out.wav", "--block"}, 2, "--block needs a value"},
        {"block of zero", {"--block", "0", "@in.wav", "@out.wav"}, 2, "--block '0'"},
        {"block not a number", {"--block", "8k", "@in.wav", "@out.wav"}, 2, "--block '8k'"},
        {"negative tail", {"--tail", "-1", "@in.wav", "@out.wav"}, 2, "--tail '-1'"},
        {"unknown sample format", {"--format", "pcm8", "@in.wav", "@out.wav"}, 2, "--format 'pcm8'"},
        {"unknown output type", {"@in.wav", "@out.xyz"}, 2, "out.xyz: unknown file type .xyz"},
        {"output without extension", {"@in.wav", "@out"}, 2, "out: no extension"},
        {"float into FLAC", {"--format", "float", "@in.wav", "@out.flac"}, 2, ".flac files cannot hold float"},
        {"missing input", {"@missing.wav", "@out.wav"}, 1, "missing.wav: No such file or directory"},
        {"input is a folder", {"@sub", "@out.wav"}, 1, "sub: is a directory"},
        {"input not a sound file", {"@text.txt", "@out.wav"}, 1, "text.txt: not a sound file that libsndfile can read"},
        {"input with three channels", {"@three.wav", "@out.wav"}, 1, "three.wav: has 3 channels"},
        {"output is the input", {"@in.wav", "@in.wav"}, 2, "in.wav: is the input file itself"},
        {"output is the input by another path", {"@in.wav", "@sub/../in.wav"}, 2, "is the input file itself"},
        {"output is a hard link to the input", {"@in.wav", "@hardlink.wav"}, 2, "is the input file itself"},
        {"output is a symbolic link to the input", {"@in.wav", "@symlink.wav"}, 2, "is the input file itself"},
        {"output is a folder", {"@in.wav", "@sub"}, 2, "sub: is a directory"},
        {"output folder missing", {"@in.wav", "@nowhere/out.wav"}, 1, "cannot create a temporary file in"},
        {"unknown parameter name", {"--set", "Volume=0.5", "@in.wav", "@out.wav"}, 2, "no parameter named 'Volume'"},
        {"parameter index out of range", {"--set", "10=0.5", "@in.wav", "@out.wav"}, 2, "no parameter 10"},
        {"value above 1", {"--set", "Cutoff=1.5", "@in.wav", "@out.wav"}, 2, "the value must be a number from 0 to 1"},
        {"value below 0", {"--set", "Cutoff=-0.1", "@in.wav", "@out.wav"}, 2, "the value must be a number from 0"},
        {"value not a number", {"--set", "Cutoff=loud", "@in.wav", "@out.wav"}, 2, "the value must be a number"},
        {"value NaN", {"--set", "Cutoff=nan", "@in.wav", "@out.wav"}, 2, "the value must be a number"},
        {"setting without a value", {"--set", "Cutoff", "@in.wav", "@out.wav"}, 2, "expected NAME=VALUE"},
        {"module missing", {"--plugin", "@none.so", "@in.wav", "@out.wav"}, 1, "none.so: cannot open shared object"},
        {"module not a library", {"--plugin", "@text.txt", "@in.wav", "@out.wav"}, 1, "text.txt"},
        {"module without entry point", {"--plugin", noEntry, "@in.wav", "@out.wav"}, 1, "no VST 2.4 entry point"},
        {"module returns null", {"--plugin", nullEntry, "@in.wav", "@out.wav"}, 1, "entry point returned no effect"},
        {"module with one input", {"--plugin", oneInput, "@in.wav", "@out.wav"}, 1, "has 1 input and 2 outputs"},
        {"info with a file", {"--info", "@in.wav"}, 2, "--info takes no files"},
        {"demo without its file", {"--demo"}, 2, "--demo takes one file"},
        {"info and demo", {"--info", "--demo", "@out.wav"}, 2, "cannot be combined"},
        {"unreadable input", {"@locked.wav", "@out.wav"}, 1, "locked.wav: Permission denied"},
        {"WAV cut short", {"@cut.wav", "@out.wav"}, 1, "cut.wav: the file is cut short: its header announces"},
        {"AIFF cut short", {"@cut.aiff", "@out.wav"}, 1, "cut.aiff: the file is cut short"},
        {"AU cut short", {"@cut.au", "@out.wav"}, 1, "cut.au: the file is cut short"},
        {"FLAC cut short", {"@cut.flac", "@out.wav"}, 1, "cut.flac: the file is cut short"},
        {"W64 cut short", {"@cut.w64", "@out.wav"}, 1, "cut.w64: the file is cut short"},
        {"RF64 cut short", {"@cut.rf64", "@out.wav"}, 1, "cut.rf64: the file is cut short"},
        {"block with a leading space", {"--block", " 64", "@in.wav", "@out.wav"}, 2, "--block ' 64'"},
        {"block with a plus sign", {"--block", "+64", "@in.wav", "@out.wav"}, 2, "--block '+64'"},
        {"tail in hexadecimal", {"--tail", "0x1", "@in.wav", "@out.wav"}, 2, "--tail '0x1'"},
        {"tail with a leading space", {"--tail", " 1", "@in.wav", "@out.wav"}, 2, "--tail ' 1'"},
        {"tail infinite", {"--tail", "inf", "@in.wav", "@out.wav"}, 2, "--tail 'inf'"},
        {"value in hexadecimal", {"--set", "Cutoff=0x0.8", "@in.wav", "@out.wav"}, 2, "the value must be a number"},
        {"value with a trailing letter", {"--set", "Cutoff=0.5f", "@in.wav", "@out.wav"}, 2, "must be a number"},
        {"quality not a number", {"--quality", "high", "@in.wav", "@out.ogg"}, 2, "--quality 'high'"},
        {"quality above 1", {"--quality", "1.5", "@in.wav", "@out.ogg"}, 2, "--quality '1.5'"},
        {"quality for an uncompressed type", {"--quality", "0.5", "@in.wav", "@out.wav"}, 2, "--quality applies to"},
        {"sample format for a compressed type", {"--format", "pcm16", "@in.wav", "@out.ogg"}, 2,
         "--format does not apply"},
        {"Opus at a rate it does not take", {"@in44.wav", "@out.opus"}, 1, "Opus takes only sample rates of 8000, 12000, 16000, 24000 and 48000 Hz, not 44100 Hz"},
        {"empty input into FLAC", {"@empty.wav", "@out.flac"}, 1, "nothing to write: the input has no frames"},
        {"flag with a value", {"--info=yes"}, 2, "--info takes no value"},
    };
    // Taken once after setup. Every failing run must leave the folder byte-for-byte as it was,
    // including the "precious" out.wav.
    const auto before = folderContents();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (canReadEverything && std::string(c.what) == "unreadable input") continue;  // root reads it anyway
        std::vector<std::string> args;
        appendArgs(args, c.args);
        const Outcome run = render(args);
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.out, "");
        // rfind with position 0 only looks at the start, so this checks for the prefix.
        EXPECT_EQ(run.err.rfind("morvex-render: ", 0), 0u) << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        // Exactly one newline: the error must be a single line.
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_EQ(folderContents(), before);
    }
}

// Every end a handler can catch leaves the folder as it was and says why in one line.
TEST_F(RenderTest, EveryCatchableEndRemovesThePartialOutput) {
    writeSound(at("in.wav"), testSignal(2, 4000));
    // Any end that overwrote or removed the existing output would show in the folderContents
    // comparison.
    std::ofstream(at("out.wav")) << "precious";
    struct Case {
        const char* what;
        const char* module;    // a stand-in module, or empty for Morvex
        int fileSizeBlocks;    // ulimit -f, or 0
        bool closedPipe;       // standard output is a pipe nobody reads
        std::vector<std::string> args;
        int status;
        const char* message;
    };
    const Case cases[] = {
        {"interrupt", "interrupting", 0, false, {"@in.wav", "@out.wav"}, 128 + SIGINT,
         "interrupted, no output written"},
        {"module crashes", "crashing", 0, false, {"@in.wav", "@out.wav"}, 128 + SIGSEGV,
         "crashed (segmentation fault), no output written"},
        {"module calls exit(0)", "exiting", 0, false, {"@in.wav", "@out.wav"}, 1,
         "the module ended the program during rendering, no output written"},
        {"module calls exit(0) while loading", "exiting_on_load", 0, false, {"--info"}, 1,
         "the module ended the program"},
        {"file-size limit reached", "", 16, false, {"@in.wav", "@out.wav"}, 1, "File too large"},
        {"standard output closed", "", 0, true, {"--info"}, 1, "cannot write to standard output: Broken pipe"},
        {"standard output closed for the usage", "", 0, true, {"--help"}, 1, "cannot write to standard output"},
    };
    const auto before = folderContents();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Blocks of 1000 split the 4000 frames into four process calls, so the module is entered
        // several times.
        std::vector<std::string> args{"--block", "1000"};
        if (*c.module) args.insert(args.end(), {"--plugin", kModuleDir + "/test_module_" + c.module + ".so"});
        appendArgs(args, c.args);
        // With 8192 bytes allowed, 4000 stereo float frames (32000 bytes of samples) cannot fit,
        // so the write fails partway.
        const Outcome run = c.fileSizeBlocks ? renderWithFileSizeLimit(c.fileSizeBlocks, args) : render(args, c.closedPipe);
        EXPECT_EQ(run.status, c.status) << run.err;
        EXPECT_EQ(run.err.rfind("morvex-render: ", 0), 0u) << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_EQ(folderContents(), before);
    }
}

// A module's latency is rendered past the end of the input and dropped from the start: a
// delay line comes out as its input, frame for frame.
TEST_F(RenderTest, LatencyIsCompensated) {
    struct Case {
        const char* module;  // announcing its latency on resume, or during its first block
        // For example, 48000 Hz gives 240 frames of latency. The 100-frame case at 48 kHz is
        // shorter than its own latency.
        int rate;            // the stand-in's latency is rate / 200
        long frames;
        const char* block;
        const char* tail;
    };
    const Case cases[] = {{"delaying", 48000, 3000, "512", "0"},     {"delaying", 44100, 1000, "100", "0"},
                          {"delaying", 48000, 100, "64", "0"},       {"delaying", 22050, 2000, "4096", "0.01"},
                          {"delaying_late", 48000, 3000, "512", "0"}, {"delaying_late", 44100, 100, "64", "0.01"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.module) + ", " + std::to_string(c.rate) + " Hz, " + std::to_string(c.frames) +
                     " frames, block " + c.block);
        const Sound input = testSignal(2, c.frames, c.rate);
        writeSound(at("in.wav"), input);
        const Outcome run = render({"--plugin", kModuleDir + "/test_module_" + c.module + ".so", "--block", c.block,
                                    "--tail", c.tail, at("in.wav"), at("out.wav")});
        ASSERT_EQ(run.status, 0) << run.err;
        const Sound output = readSound(at("out.wav"));
        // At 44100 Hz a tail of 0.01 gives 441 frames. A 100-frame input then yields 541 frames,
        // with the last 441 silent.
        const long tailFrames = std::lround(std::stod(c.tail) * c.rate);
        ASSERT_EQ(output.frames(), c.frames + tailFrames);
        std::vector<float> expected = input.samples;
        // After compensation a delay line returns its input unchanged, followed by silence for the
        // tail. The expected samples are therefore the input padded with zeros.
        expected.resize(output.samples.size(), 0.0f);
        EXPECT_EQ(firstDifference(output.samples, expected), -1);
    }
}

TEST_F(RenderTest, NonFiniteOutputIsWrittenAsZeroWithOneWarning) {
    const Sound input = testSignal(2, 1000);
    writeSound(at("in.wav"), input);
    // Three non-finite samples in each of the two blocks, at these frames and channels.
    const std::pair<long, int> bad[] = {{10, 0}, {20, 1}, {99, 0}, {510, 0}, {520, 1}, {599, 0}};
    for (const char* format : {"pcm16", "float"}) {
        SCOPED_TRACE(format);
        const Outcome run = render({"--plugin", kModuleDir + "/test_module_non_finite.so", "--block", "500",
                                    "--format", format, at("in.wav"), at("out.wav")});
        ASSERT_EQ(run.status, 0) << run.err;
        // Six bad samples in total must give exactly this one warning, with no line per sample or
        // per block.
        EXPECT_EQ(run.err,
                  "morvex-render: warning: the module's output held 6 non-finite samples (NaN or infinite), "
                  "written as 0\n");
        const Sound output = readSound(at("out.wav"));
        ASSERT_EQ(output.frames(), input.frames());
        for (long frame = 0; frame < input.frames(); ++frame)
            for (int channel = 0; channel < 2; ++channel) {
                const bool isBad = std::find(std::begin(bad), std::end(bad), std::make_pair(frame, channel)) != std::end(bad);
                const float expected = isBad ? 0.0f : input.samples[2 * frame + channel];
                // The 16-bit tolerance is used for both formats. Float output meets it trivially.
                ASSERT_NEAR(output.samples[2 * frame + channel], expected, 2.0f / 32768)
                    << "frame " << frame << ", channel " << channel;
            }
    }
}

// Rendered twice, a second apart, every type gives the same bytes.
TEST_F(RenderTest, RendersAreReproducibleByteForByte) {
    writeSound(at("in.wav"), testSignal(2, 5000));
    const std::vector<std::pair<std::string, std::vector<std::string>>> outputs = {
        {"out.wav", {}}, {"out.aiff", {}}, {"out.caf", {}}, {"out.w64", {}}, {"out.rf64", {}},
        {"out.flac", {}}, {"out16.wav", {"--format", "pcm16"}}, {"out.ogg", {}}, {"out.opus", {}}, {"out.mp3", {}}};
    std::map<std::string, std::string> first;
    for (int pass = 0; pass < 2; ++pass) {
        // Waiting past the next second of the clock makes any time written into a file differ
        // between the passes.
        if (pass == 1) usleep(1100000);  // into the next second of the clock
        for (const auto& [name, options] : outputs) {
            SCOPED_TRACE(name);
            std::vector<std::string> args = options;
            args.insert(args.end(), {at("in.wav"), at(name)});
            const Outcome run = render(args);
            ASSERT_EQ(run.status, 0) << run.err;
            // The first pass records the bytes and the second compares them. Using == inside
            // EXPECT_TRUE keeps a failure from printing both binary files.
            if (pass == 0) first[name] = fileText(at(name));
            else EXPECT_TRUE(fileText(at(name)) == first[name]) << "the two renders differ";
        }
    }
}

TEST_F(RenderTest, CompressedTypesFollowTheExtensionWithAQuality) {
    const Sound input = testSignal(2, 24000);
    writeSound(at("in.wav"), input);
    struct Case {
        const char* output;
        int format;
    };
    const Case cases[] = {{"out.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS},
                          {"out.OGA", SF_FORMAT_OGG | SF_FORMAT_VORBIS},
                          {"out.opus", SF_FORMAT_OGG | SF_FORMAT_OPUS},
                          {"out.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.output);
        std::uintmax_t sizes[2] = {};
        for (const char* quality : {"0", "1"}) {
            const Outcome run = render({"--quality", quality, at("in.wav"), at(c.output)});
            ASSERT_EQ(run.status, 0) << run.err;
            int format = 0;
            const Sound output = readSound(at(c.output), &format);
            EXPECT_EQ(format, c.format);
            EXPECT_EQ(output.channels, 2);
            // The frame count may differ by up to 2048, since these encoders may pad or trim
            // frames.
            EXPECT_NEAR(output.frames(), input.frames(), 2048);
            // *quality - '0' turns "0" and "1" into indexes 0 and 1.
            sizes[*quality - '0'] = fs::file_size(at(c.output));
        }
        EXPECT_LT(sizes[0], sizes[1]) << "quality 1 should take more bytes than quality 0";
    }
}

// The checks for cut-short files pass every whole one.
TEST_F(RenderTest, WholeInputsOfEveryTypeRenderWhole) {
    const std::pair<const char*, int> inputs[] = {
        {"in.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16},   {"in.aiff", SF_FORMAT_AIFF | SF_FORMAT_FLOAT},
        {"in.au", SF_FORMAT_AU | SF_FORMAT_PCM_24},     {"in.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16},
        {"in.w64", SF_FORMAT_W64 | SF_FORMAT_PCM_16},   {"in.rf64", SF_FORMAT_RF64 | SF_FORMAT_FLOAT},
        {"in.caf", SF_FORMAT_CAF | SF_FORMAT_PCM_16},   {"in.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS},
        {"odd.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_U8}};
    for (const auto& [name, format] : inputs) {
        SCOPED_TRACE(name);
        // Only odd.wav starts with 'o'. Its 2001 one-byte mono frames make a data chunk of odd
        // length.
        const Sound input = testSignal(name[0] == 'o' ? 1 : 2, 2001);  // mono 8-bit: an odd data size
        writeSound(at(name), input, format);
        const Outcome run = render({at(name), at("out.wav")});
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(readSound(at("out.wav")).frames(), input.frames());
    }
}

// Programs that stream a WAV to a pipe cannot fill its sizes in and leave a placeholder:
// such a file is whole.
TEST_F(RenderTest, StreamedWavWithAPlaceholderSizeRendersWhole) {
    const Sound input = testSignal(2, 3000);
    writeSound(at("in.wav"), input, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    std::string bytes = fileText(at("in.wav"));
    // Takes the first "data" in the file as the data chunk's tag. The size field is the 4 bytes
    // after it.
    const auto data = bytes.find("data");
    ASSERT_NE(data, std::string::npos);
    const char placeholder[4] = {'\x00', '\xF0', '\xFF', '\x7F'};  // 0x7FFFF000, little-endian
    bytes.replace(data + 4, 4, placeholder, 4);
    // Offset 4 is the RIFF size field, so both sizes become the placeholder.
    bytes.replace(4, 4, placeholder, 4);
    std::ofstream(at("streamed.wav"), std::ios::binary) << bytes;
    const Outcome run = render({"--plugin", kModuleDir + "/test_module_delaying.so", at("streamed.wav"), at("out.wav")});
    ASSERT_EQ(run.status, 0) << run.err;
    // The frame count must come from the audio actually present, 3000 frames, not from the
    // placeholder.
    EXPECT_EQ(readSound(at("out.wav")).frames(), input.frames());
}

// Types that can be empty get a valid empty file; those that cannot are refused (in the
// bad-input table) unless a tail gives them frames.
TEST_F(RenderTest, EmptyInputGivesAValidFileWhereTheTypeCanBeEmpty) {
    writeSound(at("empty.wav"), testSignal(2, 0));
    struct Case {
        const char* output;
        const char* tail;
        long frames;
    };
    const Case cases[] = {{"out.wav", "0", 0},  {"out.aiff", "0", 0},      {"out.caf", "0", 0},
                          {"out.ogg", "0", 0},  {"out.flac", "0.01", 480}, {"out.opus", "0.01", 480}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.output) + ", tail " + c.tail);
        const Outcome run = render({"--tail", c.tail, at("empty.wav"), at(c.output)});
        ASSERT_EQ(run.status, 0) << run.err;
        const Sound output = readSound(at(c.output));
        EXPECT_EQ(output.channels, 2);
        EXPECT_NEAR(output.frames(), c.frames, c.frames / 2);
    }
}

TEST_F(RenderTest, HelpExitsZeroOnEveryTool) {
    for (const char* tool : {MORVEX_RENDER_PATH, MORVEX_ANALYSE_PATH}) {
        for (const char* option : {"--help", "-h"}) {
            SCOPED_TRACE(std::string(tool) + " " + option);
            // Called through spawn directly, since render always runs morvex-render.
            const Outcome run = spawn({tool, option});
            EXPECT_EQ(run.status, 0) << run.err;
            // The usage text must go to standard output and begin with "usage: ".
            EXPECT_EQ(run.out.rfind("usage: ", 0), 0u) << run.out;
            EXPECT_EQ(run.err, "");
        }
    }
}

TEST_F(RenderTest, TailIsRoundedToWholeFramesAtTheFileRate) {
    struct Case {
        const char* tail;
        int rate;
        long expectedExtraFrames;
    };
    // The tail is rounded to the nearest frame, not truncated: 0.00001 × 48000 = 0.48 gives 0, and
    // 0.00002 × 48000 = 0.96 gives 1.
    const Case cases[] = {{"0", 44100, 0}, {"1", 22050, 22050}, {"0.5", 8000, 4000}, {"0.00001", 48000, 0},
                          {"0.00002", 48000, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("--tail ") + c.tail + " at " + std::to_string(c.rate));
        writeSound(at("in.wav"), testSignal(1, 300, c.rate));
        const Outcome run = render({"--tail", c.tail, at("in.wav"), at("out.wav")});
        ASSERT_EQ(run.status, 0) << run.err;
        const Sound output = readSound(at("out.wav"));
        EXPECT_EQ(output.rate, c.rate);
        EXPECT_EQ(output.frames(), 300 + c.expectedExtraFrames);
    }
}

TEST_F(RenderTest, DemoRendersSecondsOfSound) {
    const Outcome run = render({"--set", "Post Amp=1", "--demo", at("demo.wav")});
    ASSERT_EQ(run.status, 0) << run.err;
    const Sound demo = readSound(at("demo.wav"));
    EXPECT_EQ(demo.channels, 2);
    // At least two seconds at the file's own rate.
    EXPECT_GE(demo.frames(), 2 * demo.rate);
    double energy = 0.0;
    for (float sample : demo.samples) energy += double(sample) * sample;
    // An RMS level above 0.05 over all samples of both channels.
    EXPECT_GT(std::sqrt(energy / demo.samples.size()), 0.05) << "the demo should be clearly audible";
}

// The columns of --info's parameter table, trimmed.
std::vector<std::string> columns(const std::string& line) {
    // Fixed (start, length) spans for index, name, value, display and label. The label runs to the
    // end of the line.
    const std::pair<std::size_t, std::size_t> spans[] = {{0, 5}, {7, 16}, {24, 10}, {35, 16}, {52, std::string::npos}};
    std::vector<std::string> fields;
    for (const auto& [start, length] : spans) {
        // A line shorter than a column's start gives an empty field instead of throwing from
        // substr.
        std::string field = start < line.size() ? line.substr(start, length) : "";
        const auto first = field.find_first_not_of(' ');
        // Trims spaces on both sides: "  0.5 " becomes "0.5", and an all-space field becomes "".
        field = first == std::string::npos ? "" : field.substr(first, field.find_last_not_of(' ') - first + 1);
        fields.push_back(field);
    }
    return fields;
}

TEST_F(RenderTest, InfoShowsIdentityAndEveryParameterAsTheModuleReportsThem) {
    const Outcome run = render({"--set", "mode=0.9", "--info"});
    ASSERT_EQ(run.status, 0) << run.err;
    std::istringstream lines(run.out);
    std::string line;
    // The identity block must match line for line, in this order, before the blank line and the
    // table header.
    const char* identity[] = {"effect name : Morvex",        "vendor      : Tarnwick",
                              "product     : Morvex",        "version     : 448",
                              "unique id   : 0x54774D76",    "channels    : 2 in, 2 out",
                              "program     : Default"};
    for (const char* expected : identity) {
        std::getline(lines, line);
        EXPECT_EQ(line, expected);
    }
    std::getline(lines, line);
    EXPECT_EQ(line, "");
    std::getline(lines, line);
    EXPECT_EQ(columns(line), (std::vector<std::string>{"index", "name", "value", "display", "label"}));

    std::string error;
    auto module = vsthost::Module::load(MORVEX_MODULE_PATH, error);
    ASSERT_TRUE(module) << error;
    auto effect = module->instantiate();
    // The reference instance gets the same Mode value as --set mode=0.9, so paramDisplay shows the
    // same text the tool prints.
    effect->setParameter(kMode, 0.9f);
    for (VstInt32 i = 0; i < kNumParams; ++i) {
        SCOPED_TRACE(kParameters[i].name);
        ASSERT_TRUE(std::getline(lines, line));
        const float value = i == kMode ? 0.9f : kParameters[i].defaultValue;
        std::ostringstream valueText;
        // Default ostream formatting (six significant digits) gives the text the value column is
        // expected to hold, such as "0.9".
        valueText << value;
        const std::string label = kParameters[i].label;
        EXPECT_EQ(columns(line), (std::vector<std::string>{std::to_string(i), kParameters[i].name, valueText.str(),
                                                           effect->paramDisplay(i), label == " " ? "" : label}));
    }
    std::getline(lines, line);
    EXPECT_EQ(line, "");
    std::getline(lines, line);
    EXPECT_EQ(line, "factory presets (--preset NAME, any case):");
    for (const auto& preset : kFactoryPresets) {
        ASSERT_TRUE(std::getline(lines, line));
        // Each name is padded with spaces, or cut, to kPresetNameLength, then followed by one
        // space and the description.
        EXPECT_EQ(line, "  " + (preset.name + std::string(kPresetNameLength, ' ')).substr(0, kPresetNameLength) + " " +
                            preset.description);
    }
    EXPECT_FALSE(std::getline(lines, line)) << "nothing after the presets";
}

TEST_F(RenderTest, InfoShowsModulesItCannotRender) {
    // --info must still describe a module with one input, which cannot be rendered.
    const Outcome run = render({"--plugin", kModuleDir + "/test_module_one_input.so", "--info"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("channels    : 1 in, 2 out\n"), std::string::npos) << run.out;
}

TEST_F(RenderTest, RendersAThirdPartyModule) {
    if (access(kThirdPartyModule.c_str(), R_OK) != 0)
        GTEST_SKIP() << kThirdPartyModule << " is not installed (Debian package dpf-plugins-vst)";
    const Sound input = testSignal(2, 3000, 44100);
    writeSound(at("in.wav"), input);
    const Outcome run =
        render({"--plugin", kThirdPartyModule, "--set", "low=0.2", "--set", "HIGH=0.9", at("in.wav"), at("out.wav")});
    ASSERT_EQ(run.status, 0) << run.err;
    const Sound output = readSound(at("out.wav"));
    // The third-party module gets "low" at index 0 and "HIGH" at index 2. The case relies on these
    // names mapping to those indexes.
    const auto expected = processDirectly(kThirdPartyModule, input, {{0, 0.2f}, {2, 0.9f}}, 512, 0);
    EXPECT_EQ(firstDifference(output.samples, expected), -1);
    // Also guards against the settings having no effect, since the output must differ from the
    // input.
    EXPECT_NE(firstDifference(output.samples, input.samples), -1) << "the settings should change the sound";
}

// A preset file written as the build writes the factory presets' files.
void writePreset(const std::string& path, const vsthost::PresetFile& preset) {
    std::string error;
    // Uses host/'s writer, so a failure ends only this helper through ASSERT.
    ASSERT_TRUE(vsthost::writePresetFile(path, preset, error)) << error;
}

std::vector<std::pair<VstInt32, float>> settingsOf(const FactoryPreset& preset) {
    std::vector<std::pair<VstInt32, float>> settings;
    // Lists every parameter, so a preset fully replaces the defaults in processDirectly.
    for (VstInt32 i = 0; i < kNumParams; ++i) settings.emplace_back(i, preset.values[i]);
    return settings;
}

std::string presetFilePath(const FactoryPreset& preset) {
    // MORVEX_PRESET_DIR is the build's output folder for the factory preset files.
    return std::string(MORVEX_PRESET_DIR) + "/" + factoryPresetFileName(preset);
}

TEST_F(RenderTest, BuiltPresetFilesHoldTheTable) {
    std::size_t files = 0;
    for (const auto& entry : fs::directory_iterator(MORVEX_PRESET_DIR))
        if (entry.path().extension() == ".fxp") ++files;
    // Any .fxp without a table entry, such as one left by an earlier build, breaks this count.
    EXPECT_EQ(files, kFactoryPresets.size()) << "one file per preset, nothing stale";
    for (const auto& preset : kFactoryPresets) {
        SCOPED_TRACE(preset.name);
        const std::string bytes = fileText(presetFilePath(preset));
        ASSERT_EQ(bytes.size(), vsthost::presetFileBytes(kNumParams));
        EXPECT_EQ(bytes.substr(0, 4), "CcnK");
        EXPECT_EQ(bytes.substr(8, 4), "FxCk");
        EXPECT_EQ(bytes.substr(16, 4), "TwMv");
        // The program name field starts at byte 28 and spans 28 bytes. A shorter name is padded
        // with zero bytes, and a longer one is cut.
        EXPECT_EQ(bytes.substr(28, 28), (preset.name + std::string(28, '\0')).substr(0, 28));
        vsthost::PresetFile read;
        std::string error;
        ASSERT_TRUE(vsthost::readPresetFile(presetFilePath(preset), read, error)) << error;
        // Reading the file back must give the table's values exactly.
        EXPECT_EQ(read.values, std::vector<float>(preset.values.begin(), preset.values.end()));
    }
}

TEST_F(RenderTest, EachPresetRendersTheSameByNameAndByFile) {
    const Sound input = testSignal(2, 4000, 44100);
    writeSound(at("in.wav"), input);
    const auto defaults = processDirectly(MORVEX_MODULE_PATH, input, {}, 512, 0);
    ASSERT_GE(kFactoryPresets.size(), 8u);
    for (const auto& preset : kFactoryPresets) {
        SCOPED_TRACE(preset.name);
        std::string shouted = preset.name;
        // The cast to unsigned char keeps toupper defined for bytes above 127.
        for (char& c : shouted) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        const auto expected = processDirectly(MORVEX_MODULE_PATH, input, settingsOf(preset), 512, 0);
        EXPECT_NE(firstDifference(expected, defaults), -1) << "the preset should change the sound";
        // The table name, its upper-case form and the built file must all render bit-identically
        // to the same settings.
        for (const std::string& given : {std::string(preset.name), shouted, presetFilePath(preset)}) {
            SCOPED_TRACE(given);
            const Outcome run = render({"--preset", given, at("in.wav"), at("out.wav")});
            ASSERT_EQ(run.status, 0) << run.err;
            EXPECT_EQ(run.err, "");
            EXPECT_EQ(firstDifference(readSound(at("out.wav")).samples, expected), -1);
        }
    }
}

TEST_F(RenderTest, SettingsChangeThePresetsValues) {
    const FactoryPreset& preset = kFactoryPresets[1];
    const Sound input = testSignal(2, 3000, 44100);
    writeSound(at("in.wav"), input);
    auto settings = settingsOf(preset);
    // Cutoff is appended after the preset values, so processDirectly applies it last, as the tool
    // must.
    settings.emplace_back(kCutoff, 0.6f);
    // --set comes after the preset whatever the order on the command line.
    const Outcome run = render({"--set", "Cutoff=0.6", "--preset", preset.name, at("in.wav"), at("out.wav")});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(firstDifference(readSound(at("out.wav")).samples,
                              processDirectly(MORVEX_MODULE_PATH, input, settings, 512, 0)),
              -1);

    const Outcome info = render({"--preset", presetFilePath(preset), "--set", "Cutoff=0.6", "--info"});
    ASSERT_EQ(info.status, 0) << info.err;
    EXPECT_NE(info.out.find("program     : " + std::string(preset.name) + "\n"), std::string::npos) << info.out;
    // The row's spacing places 0.6 in the value column of the Cutoff row, so the --set must be
    // applied on top of the preset file.
    EXPECT_NE(info.out.find("Cutoff           0.6 "), std::string::npos) << info.out;
}

TEST_F(RenderTest, BadPresetsGetOneLineAndNoRender) {
    // A valid preset for this effect. Each bad case alters exactly one 4-byte field of its encoded
    // bytes, or truncates them.
    const vsthost::PresetFile good{kMorvexId, kEffectVersion, "Good", std::vector<float>(kNumParams, 0.5f)};
    std::vector<unsigned char> bytes;
    std::string error;
    ASSERT_TRUE(vsthost::encodePresetFile(good, bytes, error)) << error;
    const std::string goodBytes(bytes.begin(), bytes.end());
    auto patched = [&](std::size_t offset, const char* code) {
        std::string text = goodBytes;
        // Overwrites the four bytes at `offset`. Offsets 0, 8, 16 and 24 are the fields the cases
        // patch.
        text.replace(offset, 4, code, 4);
        return text;
    };
    struct Case {
        const char* what;
        std::string preset;    // the --preset argument; a file "bad.fxp" with `content` if empty
        std::string content;
        int status;
        const char* errorHas;
    };
    const Case cases[] = {
        {"wrong magic", "", patched(0, "RIFF"), 1, "not a VST preset file"},
        {"a bank file", "", patched(8, "FxBk"), 1, "a bank of programs"},
        {"a bank chunk", "", patched(8, "FBCh"), 1, "a bank of programs"},
        {"truncated", "", goodBytes.substr(0, 70), 1, "truncated: 70 bytes"},
        {"another effect's id", "", patched(16, "Abcd"), 1, "for the effect with id 'Abcd'"},
        {"wrong count", "", patched(24, std::string("\0\0\0\x0B", 4).c_str()), 1, "size field says 88"},
        {"an empty file", "", "", 1, "truncated: 0 bytes"},
        {"a missing file", "missing.fxp", "", 1, "No such file or directory"},
        {"a folder", "folder.fxp", "", 1, "Is a directory"},
        {"an unknown preset name", "No Such Preset", "", 2, "no factory preset of that name"},
    };
    fs::create_directory(at("folder.fxp"));
    const Sound input = testSignal(2, 1000, 44100);
    writeSound(at("in.wav"), input);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // An empty `preset` means the case's content is written to bad.fxp. Names containing
        // ".fxp" are turned into paths in the test folder, and anything else is passed as a
        // factory preset name.
        std::string given = c.preset.empty() ? at("bad.fxp") : c.preset;
        if (c.preset.empty()) {
            std::ofstream(given, std::ios::binary) << c.content;
        } else if (c.preset.find(".fxp") != std::string::npos) {
            given = at(c.preset);
        }
        // Taken after bad.fxp is written, so only changes made by the tool count.
        const auto before = folderContents();
        // Rendering, the demo and --info must all refuse the preset the same way.
        for (const std::vector<std::string>& command :
             {std::vector<std::string>{"--preset", given, at("in.wav"), at("out.wav")},
              std::vector<std::string>{"--preset", given, "--demo", at("out.wav")},
              std::vector<std::string>{"--preset", given, "--info"}}) {
            // command[2] is in.wav, --demo or --info, which tells the three traces apart.
            SCOPED_TRACE(command[2]);
            const Outcome run = render(command);
            EXPECT_EQ(run.status, c.status) << run.err;
            EXPECT_EQ(run.out, "");
            EXPECT_EQ(run.err.rfind("morvex-render: --preset ", 0), 0u) << run.err;
            EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
            EXPECT_NE(run.err.find(c.errorHas), std::string::npos) << run.err;
            EXPECT_EQ(folderContents(), before) << "no output, nothing changed";
        }
        // Removed so the next case starts without this case's file.
        fs::remove(at("bad.fxp"));
    }
}

TEST_F(RenderTest, PresetFileOfAThirdPartyModule) {
    if (access(kThirdPartyModule.c_str(), R_OK) != 0)
        GTEST_SKIP() << kThirdPartyModule << " is not installed (Debian package dpf-plugins-vst)";
    std::string error;
    auto module = vsthost::Module::load(kThirdPartyModule, error);
    ASSERT_TRUE(module) << error;
    auto effect = module->instantiate();
    ASSERT_TRUE(effect);
    // The id and parameter count come from the module itself, so the preset file fits whatever
    // version is installed.
    const VstInt32 id = effect->record()->uniqueID;
    const VstInt32 count = effect->record()->numParams;
    // The instance is released before the tool loads the same module.
    effect.reset();
    ASSERT_GE(count, 3);

    vsthost::PresetFile preset{id, 1, "Scooped", {}};
    std::vector<std::pair<VstInt32, float>> settings;
    for (VstInt32 i = 0; i < count; ++i) {
        // Parameter 1 gets 0.1 and every other parameter 0.8. The same pairs form the settings for
        // the reference render.
        preset.values.push_back(i == 1 ? 0.1f : 0.8f);
        settings.emplace_back(i, preset.values.back());
    }
    writePreset(at("eq.fxp"), preset);
    const Sound input = testSignal(2, 3000, 44100);
    writeSound(at("in.wav"), input);
    const Outcome run = render({"--plugin", kThirdPartyModule, "--preset", at("eq.fxp"), at("in.wav"), at("out.wav")});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(firstDifference(readSound(at("out.wav")).samples,
                              processDirectly(kThirdPartyModule, input, settings, 512, 0)),
              -1);

    // Morvex's presets are not for it, by name or by file.
    for (const std::string& given : {std::string(kFactoryPresets[0].name), presetFilePath(kFactoryPresets[0])}) {
        SCOPED_TRACE(given);
        const Outcome refused = render({"--plugin", kThirdPartyModule, "--preset", given, "--info"});
        EXPECT_EQ(refused.status, 1);
        // The error names the id found in the factory preset: Morvex's presets carry 'TwMv', which
        // this module's id does not match.
        EXPECT_NE(refused.err.find("for the effect with id 'TwMv'"), std::string::npos) << refused.err;
    }
}

}  // namespace
