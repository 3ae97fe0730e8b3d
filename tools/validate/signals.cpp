/*
 * Provides audio buffers owned by the validator and fills them with test signals. It feeds them
 * through an effect block by block, then scans the output for non-finite values, subnormal values
 * and the peak level. Each Audio keeps a pointer array that at() refills for a given frame offset,
 * and this is how processAll hands the effect successive blocks.
 */
#include "signals.h"

#include <algorithm>
#include <cmath>

#include "session.h"

namespace validate {

Audio::Audio(int channels, int frames, float value) : frames_(frames) {
    // Room behind the frames for a module that processes a whole announced block when given
    // fewer frames: checks meant for other things go on, and the guarded checks catch it.
    for (int c = 0; c < channels; ++c) data_.emplace_back(static_cast<std::size_t>(frames) + 8192 + 64, value);
    // Holds at least one pointer: with no channels, at() leaves that single entry null.
    pointers_.resize(static_cast<std::size_t>(channels > 0 ? channels : 1), nullptr);
}

float** Audio::at(int offset) {
    // The array is rewritten on every call, so pointers obtained earlier from the same Audio now
    // point at the new offset.
    for (std::size_t c = 0; c < data_.size(); ++c) pointers_[c] = data_[c].data() + offset;
    return pointers_.data();
}

const char* signalName(Signal signal) {
    switch (signal) {
        case Signal::Silence: return "silence";
        case Signal::Noise: return "noise";
        case Signal::Sine: return "sine";
        case Signal::Impulse: return "impulse";
        case Signal::Square: return "square";
    }
    return "?";
}

void generate(Audio& audio, Signal signal, float sampleRate) {
    std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
    for (int c = 0; c < audio.channels(); ++c) {
        float* x = audio.channel(c);
        for (int i = 0; i < audio.frames(); ++i) {
            // Time in seconds from frame 0, so each call starts every signal at phase zero; noise
            // instead draws from the shared rng() and advances it.
            const double t = i / static_cast<double>(sampleRate);
            switch (signal) {
                case Signal::Silence: x[i] = 0.0f; break;
                case Signal::Noise: x[i] = uniform(rng()); break;
                case Signal::Sine: x[i] = static_cast<float>(std::sin(2.0 * M_PI * 997.0 * t)); break;
                case Signal::Impulse: x[i] = i == 0 ? 1.0f : 0.0f; break;
                // 100 Hz: at 44100 Hz, frames 0 to 220 are 1 and frames 221 to 440 are -1.
                case Signal::Square: x[i] = std::fmod(t * 100.0, 1.0) < 0.5 ? 1.0f : -1.0f; break;
            }
        }
    }
}

void processAll(vsthost::Effect& effect, Audio& in, Audio& out, int blockSize) {
    for (int at = 0; at < out.frames(); at += blockSize) {
        // The last block is shorter: 1000 frames in blocks of 512 become 512 and then 488. The
        // frame count comes from out, and in is read over the same range.
        const int frames = std::min(blockSize, out.frames() - at);
        effect.processReplacing(in.at(at), out.at(at), frames);
    }
}

void Scan::add(const Audio& audio, long from, long to) {
    // A negative end means the whole buffer. Repeated calls accumulate results, keeping the
    // earliest indices and the largest peak.
    if (to < 0) to = audio.frames();
    for (int c = 0; c < audio.channels(); ++c) {
        const float* y = audio.channel(c);
        for (long i = from; i < to; ++i) {
            const float v = y[i];
            if (!std::isfinite(v)) {
                // A non-finite sample only records the earliest frame across all channels and is
                // left out of the peak.
                if (firstNonFinite < 0 || i < firstNonFinite) firstNonFinite = i;
                continue;
            }
            if (std::fpclassify(v) == FP_SUBNORMAL && (firstSubnormal < 0 || i < firstSubnormal)) firstSubnormal = i;
            peak = std::max(peak, std::fabs(v));
        }
    }
}

}  // namespace validate
