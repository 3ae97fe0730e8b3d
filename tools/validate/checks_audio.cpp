// What comes out for the signals hosts send, and where the module reads and writes.
#include <cfloat>
#include <cmath>
#include <algorithm>
#include <cstring>
#include <limits>

#include "guarded_memory.h"
#include "validator.h"

namespace validate {
namespace {

// The 7 rates, 12 block sizes and 4 signals give 336 runs in the test-signal pass, and the block
// sizes include ones that are not powers of two (1, 7, 127, 441).
const float kSampleRates[] = {22050.0f, 44100.0f, 48000.0f, 88200.0f, 96000.0f, 176400.0f, 192000.0f};
const int kBlockSizes[] = {1, 7, 32, 64, 127, 256, 441, 512, 1024, 2048, 4096, 8192};
const Signal kSignals[] = {Signal::Noise, Signal::Sine, Signal::Impulse, Signal::Square};
constexpr float kBound = 16.0f;  // +24 dBFS: well beyond what a full-scale test signal should become

// The largest difference between two outputs over frames [from, to), infinite where either
// is NaN, and the peak of `b` there.
std::pair<double, double> largestDifference(const Audio& a, const Audio& b, int from, int to) {
    // Once a NaN sets `worst` to infinity, every later std::max keeps it infinite, so one NaN
    // anywhere decides the result.
    double worst = 0.0, peak = 0.0;
    for (int c = 0; c < a.channels(); ++c)
        for (int i = from; i < to; ++i) {
            const double d = std::fabs(static_cast<double>(a.channel(c)[i]) - b.channel(c)[i]);
            worst = std::isnan(d) ? INFINITY : std::max(worst, d);
            peak = std::max(peak, std::fabs(static_cast<double>(b.channel(c)[i])));
        }
    return {worst, peak};
}

// Comparing with a twin effect only means something when two effects given the same input
// give the same output.
bool repeatable(const Audio& a, const Audio& b) { return largestDifference(a, b, 0, a.frames()).first <= 1e-6; }
constexpr const char* kNotRepeatable = "the output for the same input is not repeatable, so there is nothing to compare";

// Output that follows one bad block: every sample from the block on must be finite, and a
// second later the output must match that of a twin that got zeros instead of the bad
// values (a state that latched the bad values never does).
// A module that passes bad input through as it comes fails from the level of `check`; one
// whose later output is still affected fails from the level of `recoverCheck`.
void checkBadInput(Check check, Check recoverCheck, const float* values, int count) {
    // The first effect gets the bad values and the other two the same input with zeros in their
    // place. Comparing `twin` with `third` shows whether clean output repeats at all before `out`
    // is compared with it.
    auto effect = startEffect();
    auto twin = startEffect();
    auto third = startEffect();
    AEffect* record = effect->record();
    // That is 51200 frames, with the bad block at frames 1024 to 1279.
    const int block = 256, blocks = 200, frames = block * blocks;
    Audio in(record->numInputs, frames), clean(record->numInputs, frames);
    Audio out(record->numOutputs, frames), twinOut(record->numOutputs, frames), thirdOut(record->numOutputs, frames);
    generate(in, Signal::Noise, 44100.0f);
    // The bad values are spread evenly over the block: with 6 values the spacing is 256 / 6 = 42,
    // so frames 1024, 1066, ... 1234; with 4 values it is 64, so frames 1024, 1088, 1152 and 1216.
    const int badBlock = 4, spacing = block / count;
    for (int c = 0; c < in.channels(); ++c) {
        std::copy(in.channel(c), in.channel(c) + frames, clean.channel(c));
        for (int i = 0; i < count; ++i) {
            in.channel(c)[badBlock * block + i * spacing] = values[i];
            // The clean copy is zeroed at exactly the frames that got bad values, so it differs
            // from `in` nowhere else.
            clean.channel(c)[badBlock * block + i * spacing] = 0.0f;
        }
    }
    step(check);
    processAll(*effect, in, out, block);
    processAll(*twin, clean, twinOut, block);
    processAll(*third, clean, thirdOut, block);
    Scan during, after;
    during.add(out, badBlock * block, (badBlock + 1) * block);
    after.add(out, (badBlock + 1) * block);
    // Non-finite output after the bad block is reported under `check`, but at `recoverCheck`'s
    // level, because the effect has also failed to recover.
    if (after.firstNonFinite >= 0)
        problem(check, format("non-finite output %ld frames after the bad block", after.firstNonFinite - (badBlock + 1) * block),
                info(recoverCheck).level);
    else if (during.firstNonFinite >= 0)
        problem(check, format("non-finite output in the bad block from its frame %ld on, finite after it",
                              during.firstNonFinite - badBlock * block));
    else
        pass(check, format("finite output in the bad block and the %d blocks after it", blocks - badBlock - 1));

    if (!repeatable(twinOut, thirdOut)) {
        notApplicable(recoverCheck, kNotRepeatable);
        return;
    }
    // Only the last 11025 frames are compared (40175 to 51199), which start 38895 frames after the
    // bad block ends at 1280.
    const auto [worst, peak] = largestDifference(out, twinOut, frames - 11025, frames);
    // The tolerance grows with the twin's peak but never drops below 1e-3: a peak of 0.5 allows
    // 1e-3, and a peak of 4 allows 4e-3.
    if (worst > 1e-3 * std::max(1.0, peak))
        problem(recoverCheck,
                format("a second later the output still differs by %g from an effect that never got them (state latched)",
                       worst));
    else
        pass(recoverCheck, "a second later the output matches an effect that never got them");
}

}  // namespace

void checkAudio() {
    {
        const Check check = Check::AudioSilence;
        step(check);
        auto effect = startEffect();
        AEffect* record = effect->record();
        // No signal is generated into `in` here. A fresh effect's 2 seconds of output must be
        // finite, and a peak above 1e-5 counts as a problem.
        Audio in(record->numInputs, 88200), out(record->numOutputs, 88200);
        processAll(*effect, in, out, 512);
        Scan scan;
        scan.add(out);
        if (scan.firstNonFinite >= 0) fail(check, "non-finite output");
        else if (scan.peak > 1e-5f) problem(check, format("peak %g from a fresh effect", scan.peak));
        else pass(check, scan.peak == 0.0f ? "exactly zero" : format("peak %g", scan.peak));
    }
    {
        const Check check = Check::AudioDecay;
        step(check);
        auto effect = startEffect();
        AEffect* record = effect->record();
        const int frames = 44100 * 4;
        Audio in(record->numInputs, frames), out(record->numOutputs, frames);
        generate(in, Signal::Noise, 44100.0f);
        // Only the first 4410 frames (0.1 s) keep noise, and the remaining 3.9 s of input are
        // zero.
        for (int c = 0; c < in.channels(); ++c) std::fill(in.channel(c) + 4410, in.channel(c) + frames, 0.0f);
        processAll(*effect, in, out, 512);
        Scan tail;
        // The tail is the last 22050 frames, from frame 154350 on.
        tail.add(out, frames - 22050);
        if (tail.firstNonFinite >= 0) fail(check, "non-finite output in the silence");
        else if (tail.peak > 1e-4f)
            problem(check, format("peak %g after 3.5 s of silence", tail.peak));
        else pass(check, format("peak %g after 3.5 s of silence", tail.peak));
    }
    {
        step("audio: test signals");
        Scan all;
        std::string firstBad, firstLoud, firstSubnormal;
        int runs = 0;
        for (float rate : kSampleRates)
            for (int block : kBlockSizes) {
                // Each rate and block size pair gets a fresh effect, but its four signals run
                // through the same instance, so each signal starts from the state the previous one
                // left.
                auto effect = startEffect(Config{rate, block});
                AEffect* record = effect->record();
                // At least 4096 frames, and two blocks once blocks are larger: block 8192 gives
                // 16384 frames.
                const int frames = std::max(block * 2, 4096);
                Audio in(record->numInputs, frames), out(record->numOutputs, frames);
                for (Signal signal : kSignals) {
                    step(format("audio: %s at %.0f Hz in blocks of %d", signalName(signal), rate, block));
                    generate(in, signal, rate);
                    processAll(*effect, in, out, block);
                    Scan scan;
                    scan.add(out);
                    ++runs;
                    const std::string where = format("%s at %.0f Hz in blocks of %d", signalName(signal), rate, block);
                    // Only the first run showing each kind of fault is kept for the message, while
                    // `runs` and the overall peak still take in every run.
                    if (scan.firstNonFinite >= 0 && firstBad.empty())
                        firstBad = where + format(", frame %ld", scan.firstNonFinite);
                    if (scan.peak > kBound && firstLoud.empty()) firstLoud = where + format(", peak %g", scan.peak);
                    if (scan.firstSubnormal >= 0 && firstSubnormal.empty())
                        firstSubnormal = where + format(", frame %ld", scan.firstSubnormal);
                    all.peak = std::max(all.peak, scan.peak);
                }
            }
        // Decays are where subnormal numbers appear: a burst, then silence, for each parameter set.
        int setNumber = 0;
        // The parameter count comes from a separately instantiated copy of the module. Set 0 is
        // reported as "the defaults".
        for (const auto& values : parameterSets(module().instantiate()->record()->numParams)) {
            step(format("audio: decay after a burst with parameter set %d", setNumber));
            auto effect = startEffect();
            // The parameters are applied before any audio, so the burst and its decay are
            // processed with the whole set in effect.
            applyParameters(*effect, values);
            AEffect* record = effect->record();
            const int frames = 44100 * 2;
            Audio in(record->numInputs, frames), out(record->numOutputs, frames);
            generate(in, Signal::Noise, 44100.0f);
            for (int c = 0; c < in.channels(); ++c) std::fill(in.channel(c) + 4410, in.channel(c) + frames, 0.0f);
            processAll(*effect, in, out, 512);
            Scan scan;
            scan.add(out);
            if (scan.firstSubnormal >= 0 && firstSubnormal.empty())
                firstSubnormal = format("decay after a burst with %s, frame %ld",
                                        setNumber ? format("random parameter set %d", setNumber).c_str() : "the defaults",
                                        scan.firstSubnormal);
            ++setNumber;
        }
        const std::string what = format("%d runs: noise, sine, impulse, square at 7 rates and %zu block sizes", runs,
                                        std::size(kBlockSizes));
        // One pass feeds three checks: non-finite output fails, while output beyond kBound and
        // subnormal numbers are only problems.
        if (firstBad.empty()) pass(Check::AudioFinite, what);
        else fail(Check::AudioFinite, "not a number or infinite: " + firstBad);
        if (firstLoud.empty()) pass(Check::AudioBounded, format("peak %g", all.peak));
        else problem(Check::AudioBounded, format("beyond %g: ", kBound) + firstLoud);
        if (firstSubnormal.empty()) pass(Check::AudioSubnormal, "");
        else problem(Check::AudioSubnormal, firstSubnormal);
    }
    {
        const float huge[] = {1e30f, -1e30f, FLT_MAX, -FLT_MAX, 1e20f, 3e38f};
        // Six huge but finite values, then four non-finite ones, each judged by checkBadInput with
        // its own pair of checks.
        checkBadInput(Check::AudioHugeInput, Check::AudioHugeRecovery, huge, 6);
        const float inf = std::numeric_limits<float>::infinity();
        const float nan = std::numeric_limits<float>::quiet_NaN();
        const float nonFinite[] = {nan, inf, -inf, -nan};
        checkBadInput(Check::AudioNonFiniteInput, Check::AudioNonFiniteRecovery,
                      nonFinite, 4);
    }
    {
        const Check check = Check::AudioInPlace;
        step(check);
        auto separate = startEffect();
        auto twin = startEffect();
        // `separate` and `twin` process into their own buffers to give the reference and its
        // repeatability. `inPlace` reads from and writes into the same memory.
        auto inPlace = startEffect();
        AEffect* record = separate->record();
        const int block = 256, frames = 256 * 64;
        Audio in(record->numInputs, frames), out(record->numOutputs, frames), twinOut(record->numOutputs, frames);
        generate(in, Signal::Noise, 44100.0f);
        processAll(*separate, in, out, block);
        processAll(*twin, in, twinOut, block);
        // The same input, with each output buffer also serving as the input of its channel.
        const int shared = std::min(record->numInputs, record->numOutputs);
        Audio work(record->numOutputs, frames), extra(record->numInputs, frames);
        for (int c = 0; c < record->numInputs; ++c)
            std::memcpy(c < shared ? work.channel(c) : extra.channel(c), in.channel(c), sizeof(float) * frames);
        // Each pointer array has at least one element even when the module declares zero channels.
        std::vector<float*> inputs(std::max(1, record->numInputs)), outputs(std::max(1, record->numOutputs));
        for (int at = 0; at < frames; at += block) {
            for (int c = 0; c < record->numInputs; ++c) inputs[c] = (c < shared ? work.channel(c) : extra.channel(c)) + at;
            for (int c = 0; c < record->numOutputs; ++c) outputs[c] = work.channel(c) + at;
            // processReplacing is called directly, so the pointers set up above reach the module
            // unchanged block by block.
            inPlace->processReplacing(inputs.data(), outputs.data(), block);
        }
        const double worst = largestDifference(work, out, 0, frames).first;
        // The negated comparison also counts a NaN difference as a problem. An effect whose output
        // does not repeat makes the check not applicable, whatever `worst` is.
        if (!repeatable(out, twinOut)) notApplicable(check, kNotRepeatable);
        else if (!(worst <= 1e-6)) problem(check, format("outputs differ by up to %g", worst));
        else pass(check, worst == 0.0 ? "identical" : format("within %g", worst));
    }
    {
        const Check check = Check::AudioGivenFrames;
        // The effect is configured for blocks of 1024, and every size tried below stays within
        // that.
        auto effect = startEffect(Config{44100.0f, 1024});
        AEffect* record = effect->record();
        GuardedChannels in(record->numInputs, 1024), out(record->numOutputs, 1024);
        std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
        std::string canaryDamage, inputDamage;
        const int sizes[] = {1, 2, 7, 64, 333, 512, 1000, 1024};
        // Eight sizes in three placements make 24 calls on one effect. Only the first canary
        // damage and the first changed input are kept.
        for (int frames : sizes)
            for (int placement = 0; placement < 3; ++placement) {
                step(format("%s: %d frames %s (a fault here is an access beyond them)", name(check), frames,
                            placement == 0 ? "against the following page" : placement == 1 ? "right after a page" : "between canaries"));
                // Placement 0 puts both inputs and outputs at the end of their guarded area, and
                // the other placements put the inputs at the start.
                float** inputs = placement == 0 ? in.atEnd(frames) : in.atStart(frames);
                std::vector<std::vector<float>> original(record->numInputs);
                for (int c = 0; c < record->numInputs; ++c) {
                    for (int f = 0; f < frames; ++f) inputs[c][f] = noise(rng());
                    // The inputs are copied before the call so that any write to them can be
                    // detected afterwards.
                    original[c].assign(inputs[c], inputs[c] + frames);
                }
                if (placement < 2) {
                    effect->processReplacing(inputs, placement == 0 ? out.atEnd(frames) : out.atStart(frames), frames);
                } else {
                    CanaryChannels canaries(record->numOutputs, frames);
                    // Placement 2 hands out canary-surrounded outputs instead of guarded ones, so
                    // writes just outside the frames show up as damage rather than as a fault.
                    effect->processReplacing(inputs, canaries.pointers(), frames);
                    int channel = 0, offset = 0;
                    if (canaries.damaged(channel, offset) && canaryDamage.empty())
                        canaryDamage = format("output %d written at frame %d of a %d-frame block", channel, offset, frames);
                }
                // The comparison is bytewise, so a module that writes the same value back does not
                // count as changing its input.
                for (int c = 0; c < record->numInputs && inputDamage.empty(); ++c)
                    if (std::memcmp(original[c].data(), inputs[c], sizeof(float) * frames) != 0)
                        inputDamage = format("input %d changed in a %d-frame block", c, frames);
            }
        if (canaryDamage.empty()) pass(check, "guard pages before and after the frames, canaries around outputs");
        else fail(check, canaryDamage);
        if (inputDamage.empty()) pass(Check::AudioInputUnchanged, "");
        else problem(Check::AudioInputUnchanged, inputDamage);
    }
}

}  // namespace validate
