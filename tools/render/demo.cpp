/*
 * Synthesises the demo input into one mono buffer: sixteen notes start one step apart, and each
 * rings on past its gate into the following notes until its release fades, the overlaps being
 * summed.
 */
#include "demo.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace render {

std::vector<float> demoBassLine(int rate) {
    constexpr int kNotes[16] = {33, 33, 45, 33, 36, 33, 38, 40, 33, 33, 45, 43, 41, 40, 36, 28};
    constexpr double kStep = 0.25;  // seconds per eighth note
    constexpr double kPi = 3.14159265358979323846;
    // At 44100 Hz a step is 11025 frames, so the buffer holds 16 × 11025 + 22050 = 198450 frames,
    // leaving half a second for the last note's release.
    const long stepFrames = std::lround(kStep * rate);
    std::vector<float> samples(16 * stepFrames + rate / 2);
    double phase = 0.0;
    double subPhase = 0.0;
    for (std::size_t n = 0; n < std::size(kNotes); ++n) {
        // Equal-tempered pitch from the note number, with 69 at 440 Hz: 33 gives 440 × 2^-3 = 55
        // Hz.
        const double frequency = 440.0 * std::pow(2.0, (kNotes[n] - 69) / 12.0);
        const double increment = frequency / rate;
        const long gate = std::lround(0.8 * stepFrames);
        // A note may run up to half a second past its step, but never past the end of the buffer.
        for (long i = 0; i < stepFrames + rate / 2 && n * stepFrames + i < samples.size(); ++i) {
            const double t = static_cast<double>(i) / rate;
            double envelope = std::min(1.0, t / 0.004) * (0.35 + 0.65 * std::exp(-t / 0.08));
            if (i >= gate) {
                // After the gate (80% of the step), the sound decays with a time constant of 0.01
                // × rate frames, and the loop stops once the envelope drops below 1e-5.
                envelope *= std::exp(-static_cast<double>(i - gate) / (0.01 * rate));
                if (envelope < 1e-5) break;
            }
            // Saw with a polynomial band-limited step at the wrap.
            double saw = 2.0 * phase - 1.0;
            // Within one increment of the wrap on either side, a quadratic correction is
            // subtracted to smooth the saw's jump.
            if (phase < increment) {
                const double x = phase / increment;
                saw -= x + x - x * x - 1.0;
            } else if (phase > 1.0 - increment) {
                const double x = (phase - 1.0) / increment;
                saw -= x * x + x + x + 1.0;
            }
            const double value = 0.35 * saw + 0.3 * std::sin(2.0 * kPi * subPhase);
            samples[n * stepFrames + i] += static_cast<float>(envelope * value);
            phase += increment;
            phase -= std::floor(phase);
            // Half the saw's increment puts the sine an octave lower. Both phases carry over from
            // note to note rather than restarting.
            subPhase += increment / 2.0;
            subPhase -= std::floor(subPhase);
        }
    }
    return samples;
}

}  // namespace render
