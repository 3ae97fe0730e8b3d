/*
 * Runs one render from start to finish. The effect is started with the settings applied through
 * its start callback. Blocks from the source, then silence for the tail, are fed through
 * processReplacing or process. The output is cleaned of non-finite samples, shifted by the
 * module's latency and written to a temporary file. Only after the effect has stopped and the file
 * has been finished is the file committed onto OUTPUT.
 */
#include "render_loop.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <unistd.h>

#include "common.h"

namespace render {
namespace {

// Renders shorter than this finish before a progress bar would tell anything.
constexpr double kProgressAfterSeconds = 5.0;
// Beyond this a reported latency is a fault in the module, not a lookahead.
constexpr double kMaxLatencySeconds = 60.0;

class ProgressBar {
public:
    // total_ is at least 1 so update never divides by zero. The bar appears only on a terminal and
    // for renders longer than five seconds: at 48000 Hz, that means more than 240000 frames.
    ProgressBar(long long totalFrames, int rate)
        : total_(std::max(1LL, totalFrames)),
          enabled_(isatty(STDERR_FILENO) && totalFrames > kProgressAfterSeconds * rate) {}
    void update(long long done) {
        if (!enabled_) return;
        // The percentage is capped at 100 because `done` also counts latency frames beyond the
        // expected total. For example, 120000 of 480000 frames gives 25%, which fills 10 of the 40
        // cells.
        const int percent = static_cast<int>(std::min<long long>(100, done * 100 / total_));
        // The bar is redrawn only when the percentage changes, so there are at most 101 writes.
        if (percent == shown_) return;
        shown_ = percent;
        constexpr int kWidth = 40;
        const int filled = percent * kWidth / 100;
        std::fprintf(stderr, "\rrendering [%s%s] %3d%%", std::string(filled, '#').c_str(),
                     std::string(kWidth - filled, ' ').c_str(), percent);
        setProgressLineOpen(true);
    }
    ~ProgressBar() {
        if (shown_ >= 0) std::fputc('\n', stderr);
        setProgressLineOpen(false);
    }

private:
    long long total_;
    bool enabled_;
    int shown_ = -1;
};

// At 48000 Hz the limit is 2880000 frames; a negative value is refused as well.
long long latencyOf(const Plugin& plugin, int rate) {
    const long long delay = plugin.effect->record()->initialDelay;
    if (delay < 0 || delay > kMaxLatencySeconds * rate)
        failure(plugin.path + ": reports a latency (initialDelay) of " + std::to_string(delay) +
                " frames; morvex-render takes 0 to " + std::to_string(static_cast<long long>(kMaxLatencySeconds)) +
                " seconds");
    return delay;
}

}  // namespace

void render(const Plugin& plugin, const std::vector<Setting>& settings, const Source& source, const RenderJob& job) {
    vsthost::Effect& effect = *plugin.effect;
    // The settings are applied through start's callback rather than after start returns.
    effect.start(static_cast<float>(job.rate), static_cast<VstInt32>(job.block),
                 [&] { applySettings(plugin, settings); });

    // The temporary file is constructed before `out`, so it is destroyed after it; if anything
    // below throws, its destructor removes the unfinished file.
    TemporaryOutput temporary(job.target);
    OutputFile out(temporary.fd(), job.output, job.format, job.rate);

    const bool replacing = (effect.record()->flags & effFlagsCanReplacing) != 0;
    const auto block = static_cast<std::size_t>(job.block);
    std::vector<float> left(block), right(block), outLeft(block), outRight(block), interleaved(2 * block);
    float* inputs[2] = {left.data(), right.data()};
    float* outputs[2] = {outLeft.data(), outRight.data()};

    ProgressBar progress(job.expectedFrames + job.tailFrames, job.rate);
    bool sourceEnded = false;
    long long silenceLeft = job.tailFrames;  // after the source
    long long dropLeft = 0;                  // from the start of the output
    bool latencyKnown = false;
    long long done = 0;
    long long nonFinite = 0;
    for (;;) {
        long frames = 0;
        if (!sourceEnded) {
            frames = source(left.data(), right.data(), job.block);
            // A short block marks the end of the source, which is not asked for again.
            sourceEnded = frames < job.block;
        }
        // This pads a short block with tail silence. For example, with a block of 512, 300 source
        // frames and 1000 tail frames left, 212 zeros are added and 788 remain.
        const long silence = static_cast<long>(std::min<long long>(job.block - frames, silenceLeft));
        std::fill_n(left.begin() + frames, silence, 0.0f);
        std::fill_n(right.begin() + frames, silence, 0.0f);
        silenceLeft -= silence;
        frames += silence;
        // The loop ends only once the source is exhausted and the tail, lengthened by the latency,
        // has run out.
        if (frames == 0) break;

        if (replacing) {
            effect.processReplacing(inputs, outputs, static_cast<VstInt32>(frames));
        } else {  // older modules accumulate into the outputs
            // Clearing the outputs keeps the previous block's samples from being added in again.
            std::fill(outLeft.begin(), outLeft.end(), 0.0f);
            std::fill(outRight.begin(), outRight.end(), 0.0f);
            effect.process(inputs, outputs, static_cast<VstInt32>(frames));
        }
        if (!latencyKnown) {
            // Some modules announce their latency on resume, others during their first
            // block (telling the host with audioMasterIOChanged): read it after that block.
            const long long latency = latencyOf(plugin, job.rate);
            // With a latency of 64 frames, 64 more silent frames are rendered at the end and the
            // first 64 output frames are dropped, so the output keeps the source's length plus the
            // tail. A latency longer than one block is dropped across several blocks.
            silenceLeft += latency;
            dropLeft = latency;
            latencyKnown = true;
        }
        const long dropped = static_cast<long>(std::min<long long>(frames, dropLeft));
        dropLeft -= dropped;
        const auto written = [&](float sample) {
            if (std::isfinite(sample)) return sample;
            ++nonFinite;
            return 0.0f;
        };
        long kept = 0;
        for (long i = dropped; i < frames; ++i, ++kept) {
            interleaved[2 * kept] = written(outLeft[i]);
            interleaved[2 * kept + 1] = written(outRight[i]);
        }
        out.write(interleaved.data(), kept);
        done += frames;
        progress.update(done);
    }
    // The effect is stopped, the file is finished and only then committed; a failure in finishing
    // leaves OUTPUT unchanged.
    effect.stop();
    out.finish(temporary.path());
    temporary.commit();
    // The warning comes after the commit, so it reports on a file that has actually been written.
    if (nonFinite > 0)
        std::fprintf(stderr, "morvex-render: warning: the module's output held %s (NaN or infinite), written as 0\n",
                     counted(nonFinite, "non-finite sample").c_str());
}

}  // namespace render
