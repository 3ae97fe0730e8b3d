// The audio path and the parameter calls: no allocation, no lock, no stall on subnormals.
#include <algorithm>
#include <chrono>

#include "rt_watch.h"
#include "validator.h"

namespace validate {

void checkRealtime() {
    const Check processCheck = Check::RealtimeProcess;
    const Check parameterCheck = Check::RealtimeParameters;
    // The counts below rely on the interposer, so without it neither check can run.
    if (!rtwatch::interposerActive()) {
        const char* why = "something else replaced the allocator of this process (valgrind?)";
        notRun(processCheck, why);
        notRun(parameterCheck, why);
        return;
    }
    auto effect = startEffect(Config{44100.0f, 256});
    AEffect* record = effect->record();
    const int params = std::min(record->numParams, 512);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    // The max keeps the range valid when there are no parameters; it is then never drawn from.
    std::uniform_int_distribution<int> index(0, std::max(0, params - 1));
    Audio in(record->numInputs, 256), out(record->numOutputs, 256);
    generate(in, Signal::Noise, 44100.0f);
    // The first calls on a thread may bind symbols lazily and set up thread-local storage;
    // hosts warm up the same way, so those calls are not held against the module.
    step(processCheck);
    effect->processReplacing(in.at(0), out.at(0), 256);
    // Each parameter is written back with its own value, warming the parameter path without
    // changing any setting.
    for (int i = 0; i < params; ++i) effect->setParameter(i, effect->getParameter(i));

    rtwatch::Counts inProcess, inParameters;
    for (int block = 0; block < 400; ++block) {
        if (params > 0) {
            const int i = index(rng());
            const float value = unit(rng());
            // Each scope counts only the calls made between its creation and counts(). Only the
            // first offending change is kept for the report.
            rtwatch::Scope scope;
            effect->setParameter(i, value);
            (void)effect->getParameter(i);
            const auto counts = scope.counts();
            if (counts.total() && !inParameters.total()) inParameters = counts;
        }
        rtwatch::Scope scope;
        // Odd blocks use all 256 frames, and even blocks use 1 + block % 255. Block 0 gives 1
        // frame, 254 gives 255 and 256 gives 2, all within the announced 256.
        effect->processReplacing(in.at(0), out.at(0), block % 2 ? 256 : 1 + block % 255);
        const auto counts = scope.counts();
        if (counts.total() && !inProcess.total()) inProcess = counts;
    }
    if (inProcess.total()) problem(processCheck, "one block made: " + inProcess.describe());
    else pass(processCheck, "400 blocks with parameter changes between them");
    if (params == 0) notApplicable(parameterCheck, "the module has no parameters");
    else if (inParameters.total()) problem(parameterCheck, "one change made: " + inParameters.describe());
    else pass(parameterCheck, "400 changes");
}

void checkCpu() {
    const Check check = Check::CpuSubnormalStall;
    step(check);
    using Clock = std::chrono::steady_clock;
    // 44100 * 3 / 512 rounds down to 258 blocks, about 3 s. The timed part skips the first 8
    // blocks, leaving 250.
    const int block = 512, blocks = 44100 * 3 / 512;
    // Each run starts a fresh instance, so state from one run cannot carry into the next.
    auto timeRun = [&](bool burstThenSilence, const std::vector<float>& values) {
        auto effect = startEffect(Config{44100.0f, block});
        applyParameters(*effect, values);
        AEffect* record = effect->record();
        Audio in(record->numInputs, block * blocks), out(record->numOutputs, block * blocks);
        generate(in, Signal::Noise, 44100.0f);
        if (burstThenSilence)
            for (int c = 0; c < in.channels(); ++c) {
                float* x = in.channel(c);
                // The first 4096 frames become full-scale ±1 following the sign of the noise;
                // every frame after that is exact silence.
                for (int i = 0; i < in.frames(); ++i) x[i] = i < 4096 ? (x[i] < 0 ? -1.0f : 1.0f) : 0.0f;
            }
        // Only the part after the burst is timed, the same span for both inputs.
        for (int at = 0; at < 4096; at += block) effect->processReplacing(in.at(at), out.at(at), block);
        const auto start = Clock::now();
        for (int at = 4096; at + block <= in.frames(); at += block) effect->processReplacing(in.at(at), out.at(at), block);
        return std::chrono::duration<double>(Clock::now() - start).count();
    };
    // The fastest of three runs of each, to keep other processes out of the comparison; the
    // worst parameter set counts.
    double factor = 0.0;
    int worstSet = 0, setNumber = 0;
    for (const auto& values : parameterSets(module().instantiate()->record()->numParams)) {
        // Starting at 1e9 lets the first timing replace each value.
        double noise = 1e9, silence = 1e9;
        for (int round = 0; round < 3; ++round) {
            noise = std::min(noise, timeRun(false, values));
            silence = std::min(silence, timeRun(true, values));
        }
        // The noise time is floored at 1e-9 to keep the division finite. Set 0 is reported as the
        // defaults.
        if (silence / std::max(noise, 1e-9) > factor) {
            factor = silence / std::max(noise, 1e-9);
            worstSet = setNumber;
        }
        ++setNumber;
    }
    const double generous = 10.0;
    const std::string detail = format("silence after the burst takes %.2f times as long as noise (%s)", factor,
                                      worstSet ? format("random parameter set %d", worstSet).c_str() : "defaults");
    // A factor above 10 is only a problem, not a failure.
    if (factor > generous) problem(check, detail + format(", beyond %.0f", generous));
    else pass(check, detail);
}

}  // namespace validate
