// morvex-analyse: measures the Morvex module through its record, as a host drives it, and
// writes the results as data files for plotting:
//   response-<mode>.dat  small-signal magnitude response of each filter mode at a few
//                        Cutoff and Resonance settings (dB against frequency)
//   clipper.dat          the soft clipper's transfer curve at a few Disto settings
// With --presets, for each factory preset instead:
//   preset-<name>.dat    gain at each frequency for a sine at -20 dBFS, and the gain and
//                        harmonic distortion of a 1 kHz sine at levels from -40 to 0 dBFS
// and a summary table of them on standard output.
// With Pre Amp at 1/8 and Disto at 1/8 the shaper and the clipper both have unit gain for
// small signals, so a small impulse measures the filter alone; for the clipper the filter
// is held at DC, where its low-pass output equals its input.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "effect/parameters.h"
#include "effect/presets.h"
#include "host/vst_host.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kRate = 44100;
constexpr long kImpulseFrames = 8192;  // over ten decay times of the most resonant setting
constexpr float kImpulse = 1e-4f;       // small enough that shaper and clipper stay linear
constexpr int kFrequencies = 400;
constexpr double kLowest = 20.0;
constexpr double kHighest = 20000.0;
constexpr long kSettleFrames = 512;
constexpr int kClipperPoints = 201;

const float kCutoffs[] = {0.02f, 0.1f, 0.4f};
const float kResonances[] = {0.0f, 0.8f};
const float kDistos[] = {0.0f, 0.05f, 0.1f, 0.25f, 0.5f, 1.0f};
const char* const kModeFiles[] = {"lp", "hp", "band", "notch", "peak"};

const char kUsage[] =
    "usage: morvex-analyse [--plugin PATH] [--presets] FOLDER\n"
    "Measures the module's filter responses and clipper curve into data files in FOLDER;\n"
    "with --presets, each factory preset's response and level curve instead.\n";

struct Failure {
    std::string message;
};

std::string besideExecutable(const std::string& name) {
    char path[4096];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof(path) - 1);
    if (length <= 0) return name;
    path[length] = '\0';
    std::string directory(path);
    return directory.substr(0, directory.find_last_of('/') + 1) + name;
}

// Mode values in the middle of each mode's range.
float modeValue(int mode) { return 0.1f + 0.2f * static_cast<float>(mode); }

class Measurer {
public:
    explicit Measurer(const std::string& path) {
        std::string error;
        module_ = vsthost::Module::load(path, error);
        if (!module_) throw Failure{error};
    }

    // A fresh instance for each measurement, so no state carries over.
    std::unique_ptr<vsthost::Effect> instance(const std::vector<std::pair<int, float>>& settings) {
        auto effect = module_->instantiate();
        if (!effect) throw Failure{module_->path() + ": the entry point returned no effect"};
        if (effect->record()->numInputs != 2 || effect->record()->numOutputs != 2)
            throw Failure{module_->path() + ": not a module with 2 inputs and 2 outputs"};
        effect->start(static_cast<float>(kRate), kImpulseFrames, [&] {
            effect->setParameter(kPreAmp, 0.125f);
            effect->setParameter(kShape, 0.0f);
            effect->setParameter(kDisto, 0.125f);
            effect->setParameter(kEnv, 0.0f);
            effect->setParameter(kPostAmp, 1.0f);
            for (const auto& [index, value] : settings) effect->setParameter(index, value);
        });
        return effect;
    }

    // Left output for `input` fed to both inputs.
    static std::vector<float> process(vsthost::Effect& effect, std::vector<float> input) {
        std::vector<float> right(input), outLeft(input.size()), outRight(input.size());
        float* inputs[2] = {input.data(), right.data()};
        float* outputs[2] = {outLeft.data(), outRight.data()};
        effect.processReplacing(inputs, outputs, static_cast<VstInt32>(input.size()));
        return outLeft;
    }

private:
    std::unique_ptr<vsthost::Module> module_;
};

std::vector<double> frequencies() {
    std::vector<double> result;
    for (int i = 0; i < kFrequencies; ++i)
        result.push_back(kLowest * std::pow(kHighest / kLowest, static_cast<double>(i) / (kFrequencies - 1)));
    return result;
}

// |H(f)| in dB from the impulse response, by a direct Fourier sum at each frequency.
std::vector<double> magnitudeDb(const std::vector<float>& response, const std::vector<double>& frequencies) {
    std::vector<double> result;
    for (double frequency : frequencies) {
        const std::complex<double> step = std::polar(1.0, -2.0 * kPi * frequency / kRate);
        std::complex<double> rotation = 1.0, sum = 0.0;
        for (float sample : response) {
            sum += static_cast<double>(sample) * rotation;
            rotation *= step;
        }
        result.push_back(20.0 * std::log10(std::max(std::abs(sum) / kImpulse, 1e-12)));
    }
    return result;
}

FILE* create(const std::string& path) {
    FILE* file = std::fopen(path.c_str(), "w");
    if (!file) throw Failure{path + ": " + std::strerror(errno)};
    return file;
}

void writeResponses(Measurer& measurer, const std::string& folder) {
    const auto freqs = frequencies();
    for (int mode = kFilterLp; mode <= kFilterPeak; ++mode) {
        std::vector<std::vector<double>> columns;
        std::string header = "# frequency/Hz";
        for (float resonance : kResonances) {
            for (float cutoff : kCutoffs) {
                auto effect = measurer.instance({{kMode, modeValue(mode)}, {kCutoff, cutoff}, {kResonance, resonance}});
                std::vector<float> impulse(kImpulseFrames, 0.0f);
                impulse[0] = kImpulse;
                columns.push_back(magnitudeDb(Measurer::process(*effect, impulse), freqs));
                char label[64];
                std::snprintf(label, sizeof(label), "  cutoff=%g,resonance=%g", cutoff, resonance);
                header += label;
            }
        }
        const std::string path = folder + "/response-" + kModeFiles[mode] + ".dat";
        FILE* file = create(path);
        std::fprintf(file, "# Morvex %s mode, magnitude in dB; Pre Amp 0.125, Disto 0.125, Post Amp 1\n%s\n",
                     kFilterModeNames[mode], header.c_str());
        for (std::size_t i = 0; i < freqs.size(); ++i) {
            std::fprintf(file, "%.2f", freqs[i]);
            for (const auto& column : columns) std::fprintf(file, " %.4f", column[i]);
            std::fputc('\n', file);
        }
        if (std::fclose(file) != 0) throw Failure{path + ": " + std::strerror(errno)};
    }
}

void writeClipper(Measurer& measurer, const std::string& folder) {
    // Pre Amp 0.25 makes the shaper sin(2x): input asin(y)/2 reaches the clipper as y.
    std::vector<std::vector<float>> columns;
    std::vector<double> levels;
    for (int i = 0; i < kClipperPoints; ++i) levels.push_back(-1.0 + 2.0 * i / (kClipperPoints - 1));
    std::string header = "# clipper input";
    for (float disto : kDistos) {
        auto effect = measurer.instance(
            {{kPreAmp, 0.25f}, {kDisto, disto}, {kMode, modeValue(kFilterLp)}, {kCutoff, 1.0f}, {kResonance, 0.0f}});
        std::vector<float> column;
        for (double level : levels) {
            const std::vector<float> input(kSettleFrames, static_cast<float>(std::asin(level) / 2.0));
            column.push_back(Measurer::process(*effect, input).back());
        }
        columns.push_back(column);
        char label[32];
        std::snprintf(label, sizeof(label), "  disto=%g", disto);
        header += label;
    }
    const std::string path = folder + "/clipper.dat";
    FILE* file = create(path);
    std::fprintf(file, "# Morvex soft clipper: output against input at DC; Post Amp 1\n%s\n", header.c_str());
    for (std::size_t i = 0; i < levels.size(); ++i) {
        std::fprintf(file, "%.4f", levels[i]);
        for (const auto& column : columns) std::fprintf(file, " %.6f", column[i]);
        std::fputc('\n', file);
    }
    if (std::fclose(file) != 0) throw Failure{path + ": " + std::strerror(errno)};
}

// A sine's level in a steady signal: the Hann-windowed Fourier sum over the last
// kToneFrames frames, which fall after kToneSettle frames of the same sine.
constexpr long kToneSettle = 8192;
constexpr long kToneFrames = 8192;
constexpr int kPresetFrequencies = 61;
constexpr int kHarmonics = 10;

double toneAmplitude(const std::vector<float>& signal, double frequency) {
    const std::size_t start = signal.size() - kToneFrames;
    std::complex<double> sum = 0.0;
    double windowSum = 0.0;
    for (long i = 0; i < kToneFrames; ++i) {
        const double window = 0.5 - 0.5 * std::cos(2.0 * kPi * i / kToneFrames);
        sum += window * static_cast<double>(signal[start + i]) * std::polar(1.0, -2.0 * kPi * frequency * i / kRate);
        windowSum += window;
    }
    return 2.0 * std::abs(sum) / windowSum;
}

std::vector<float> sine(double frequency, double amplitude) {
    std::vector<float> signal(kToneSettle + kToneFrames);
    for (std::size_t i = 0; i < signal.size(); ++i)
        signal[i] = static_cast<float>(amplitude * std::sin(2.0 * kPi * frequency * i / kRate));
    return signal;
}

double toDb(double ratio) { return 20.0 * std::log10(std::max(ratio, 1e-12)); }

struct ToneResult {
    double gainDb;
    double distortionPercent;  // harmonics 2 to 10 against the fundamental
};

ToneResult measureTone(Measurer& measurer, const FactoryPreset& preset, double frequency, double level) {
    std::vector<std::pair<int, float>> settings;
    for (int i = 0; i < kNumParams; ++i) settings.emplace_back(i, preset.values[i]);
    auto effect = measurer.instance(settings);
    const double amplitude = std::pow(10.0, level / 20.0);
    const std::vector<float> output = Measurer::process(*effect, sine(frequency, amplitude));
    const double fundamental = toneAmplitude(output, frequency);
    double harmonics = 0.0;
    for (int h = 2; h <= kHarmonics && h * frequency < kRate / 2.0; ++h)
        harmonics += std::pow(toneAmplitude(output, h * frequency), 2.0);
    return {toDb(fundamental / amplitude), fundamental > 0.0 ? 100.0 * std::sqrt(harmonics) / fundamental : 0.0};
}

std::string fileNameOf(const FactoryPreset& preset) { return "preset-" + factoryPresetSlug(preset) + ".dat"; }

void writePresets(Measurer& measurer, const std::string& folder) {
    const double kLevels[] = {-40, -30, -20, -12, -6, 0};
    std::printf("%-24s %27s %35s\n", "", "gain/dB at -20 dBFS", "1 kHz: gain/dB (THD %) at");
    std::printf("%-24s %8s %8s %8s %11s %11s %11s\n", "preset", "100 Hz", "1 kHz", "5 kHz", "-30 dBFS", "-12 dBFS",
                "0 dBFS");
    for (const auto& preset : kFactoryPresets) {
        const std::string path = folder + "/" + fileNameOf(preset);
        FILE* file = create(path);
        std::fprintf(file, "# Morvex preset %s: gain in dB of a -20 dBFS sine against frequency\n", preset.name);
        std::fprintf(file, "# frequency/Hz gain/dB\n");
        for (int i = 0; i < kPresetFrequencies; ++i) {
            const double frequency = kLowest * std::pow(kHighest / kLowest, static_cast<double>(i) / (kPresetFrequencies - 1));
            std::fprintf(file, "%.2f %.3f\n", frequency, measureTone(measurer, preset, frequency, -20.0).gainDb);
        }
        std::fprintf(file, "\n\n# 1 kHz sine: level/dBFS gain/dB distortion/%%\n");
        for (double level : kLevels) {
            const ToneResult tone = measureTone(measurer, preset, 1000.0, level);
            std::fprintf(file, "%.0f %.3f %.3f\n", level, tone.gainDb, tone.distortionPercent);
        }
        if (std::fclose(file) != 0) throw Failure{path + ": " + std::strerror(errno)};

        std::printf("%-24s", preset.name);
        for (double frequency : {100.0, 1000.0, 5000.0})
            std::printf(" %8.1f", measureTone(measurer, preset, frequency, -20.0).gainDb);
        for (double level : {-30.0, -12.0, 0.0}) {
            const ToneResult tone = measureTone(measurer, preset, 1000.0, level);
            std::printf(" %5.1f(%3.0f)", tone.gainDb, tone.distortionPercent);
        }
        std::printf("\n");
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::string plugin = besideExecutable(MORVEX_DEFAULT_MODULE);
    std::string folder;
    bool presets = false;
    bool understood = true;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--help" || argument == "-h") {
            std::fputs(kUsage, stdout);
            return std::fflush(stdout) == 0 ? 0 : 1;
        }
        if (argument == "--plugin" && i + 1 < argc) plugin = argv[++i];
        else if (argument == "--presets") presets = true;
        else if (folder.empty() && !argument.empty() && argument[0] != '-') folder = argument;
        else understood = false;
    }
    if (plugin.find('/') == std::string::npos) plugin = "./" + plugin;  // a file, not a library search
    if (!understood || folder.empty()) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    try {
        std::error_code error;
        std::filesystem::create_directories(folder, error);
        if (error) throw Failure{folder + ": " + error.message()};
        Measurer measurer(plugin);
        if (presets) {
            writePresets(measurer, folder);
        } else {
            writeResponses(measurer, folder);
            writeClipper(measurer, folder);
        }
    } catch (const Failure& failure) {
        std::fprintf(stderr, "morvex-analyse: %s\n", failure.message.c_str());
        return 1;
    }
    return 0;
}
