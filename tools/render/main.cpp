// morvex-render: an offline host for VST 2.4 modules with two inputs and two outputs. It
// renders a sound file (or a synthesised bass line) through a module, or prints what the
// module reports. Morvex is the default module; any other can be given with --plugin.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

#include "command_line.h"
#include "common.h"
#include "demo.h"
#include "plugin.h"
#include "preset.h"
#include "render_loop.h"
#include "safe_output.h"
#include "sound_file.h"

namespace render {
namespace {

// Flushing and checking the error flag turns a failed write to standard output into exit status 1
// instead of a silent success.
void finishStandardOutput() {
    if (std::fflush(stdout) != 0 || std::ferror(stdout))
        failure(std::string("cannot write to standard output: ") + std::strerror(errno));
}

int run(int argc, char** argv) {
    const Options options = parseOptions(argc, argv);

    if (options.help) {
        std::fputs(usage(), stdout);
        finishStandardOutput();
        return 0;
    }

    if (options.info) {
        // Only --info passes Channels::Any; rendering loads the module with loadPlugin's default.
        Plugin plugin = loadPlugin(options.plugin, Channels::Any);
        applyPreset(plugin, options.preset);
        applySettings(plugin, options.settings);
        printInfo(*plugin.effect);
        finishStandardOutput();
        return 0;
    }

    if (options.demo) {
        const std::string& output = options.files[0];
        // The tail converts to frames at the demo rate, so 1.5 seconds becomes 66150 frames.
        // expectedFrames starts at 0 and is filled in once the bass line exists.
        RenderJob job{kDemoRate, options.block, std::llround(options.tail * kDemoRate), 0,
                      output, outputTarget(output, nullptr), outputFormat(output, options.format, options.quality)};
        Plugin plugin = loadPlugin(options.plugin);
        applyPreset(plugin, options.preset);
        const std::vector<float> bass = demoBassLine(kDemoRate);
        job.expectedFrames = static_cast<long long>(bass.size());
        std::size_t position = 0;
        // Hands out the bass line in pieces of at most `frames`, copying each piece to both
        // channels, and returns 0 once the line is used up.
        Source source = [&](float* left, float* right, long frames) -> long {
            const long count = static_cast<long>(std::min<std::size_t>(frames, bass.size() - position));
            std::copy_n(bass.begin() + position, count, left);
            std::copy_n(bass.begin() + position, count, right);
            position += count;
            return count;
        };
        render(plugin, options.settings, source, job);
        return 0;
    }

    const std::string& inputPath = options.files[0];
    const std::string& output = options.files[1];
    struct stat inputStat {};
    // INPUT is checked with stat before anything else, so a missing path or a directory is
    // reported by name. The result is also passed to outputTarget.
    if (stat(inputPath.c_str(), &inputStat) != 0) failure(inputPath + ": " + std::strerror(errno));
    if (S_ISDIR(inputStat.st_mode)) failure(inputPath + ": is a directory, not a sound file");
    // OUTPUT's target and format are worked out before the input is opened or the module loaded.
    const OutputTarget target = outputTarget(output, &inputStat);
    const OutputFormat format = outputFormat(output, options.format, options.quality);
    InputFile input(inputPath);

    Plugin plugin = loadPlugin(options.plugin);
    applyPreset(plugin, options.preset);
    // A negative frame count from the input becomes 0 expected frames.
    const RenderJob job{input.rate(), options.block, std::llround(options.tail * input.rate()),
                        std::max(0LL, input.frames()), output, target, format};
    render(plugin, options.settings, [&](float* left, float* right, long frames) {
        return input.read(left, right, frames);
    }, job);
    return 0;
}

}  // namespace
}  // namespace render

int main(int argc, char** argv) {
    // Signal handlers are installed before any work starts. markFinished runs after run both on
    // success and after a Failure has been caught.
    render::installSignalHandlers();
    int status = 0;
    try {
        status = render::run(argc, argv);
    } catch (const render::Failure& caught) {
        std::fprintf(stderr, "morvex-render: %s\n", caught.message.c_str());
        status = caught.status;
    }
    render::markFinished();
    return status;
}
