// Loading the module and the host's lifecycle calls.
#include <algorithm>
#include <cmath>

#include "guarded_memory.h"

#include "module_file.h"
#include "validator.h"

namespace validate {
namespace {

const float kSampleRates[] = {22050.0f, 44100.0f, 48000.0f, 88200.0f, 96000.0f, 176400.0f, 192000.0f};
const int kBlockSizes[] = {1, 2, 3, 7, 16, 31, 64, 100, 128, 257, 512, 1000, 1024, 2048, 4096, 8192};

bool finite(const Audio& audio) {
    Scan scan;
    scan.add(audio);
    return scan.firstNonFinite < 0;
}

// A few blocks of noise; false if the output is not finite.
bool processNoise(vsthost::Effect& effect, int blockSize, int blocks) {
    AEffect* record = effect.record();
    // Both buffers hold all the blocks back to back, with channel counts taken from the effect's
    // own record. With blockSize 64 and blocks 1, each channel holds 64 frames.
    Audio in(record->numInputs, blockSize * blocks), out(record->numOutputs, blockSize * blocks);
    generate(in, Signal::Noise, 44100.0f);
    processAll(effect, in, out, blockSize);
    // The result is true only when no output sample in the whole span was NaN or infinite.
    return finite(out);
}

}  // namespace

// Returns true only when the module loads, its entry point gives a non-null effect with the right
// magic, all four function pointers are set and the counts are within bounds. A counts failure
// still lets the function checks below run, but the final result is false.
bool checkLoading() {
    const std::string& path = options().module;
    step("reading " + path);
    const ModuleFile file = readModuleFile(path);
    // Reading the file for its exports and glibc needs is independent of loading it. An unreadable
    // file only marks the exports check as not run, and loading is still attempted below.
    if (!file.readable) {
        notRun(Check::LoadExports, "cannot read the file: " + file.error);
    } else {
        std::vector<std::string> others;
        // Only exports named other than the two entry points are collected.
        for (const auto& name : file.exports)
            if (name != "VSTPluginMain" && name != "main") others.push_back(name);
        if (others.empty()) {
            pass(Check::LoadExports, "only the entry points");
        } else {
            std::string list;
            // At most five names are listed. Seven extra exports give the first five joined by
            // commas, then ", ...".
            for (std::size_t i = 0; i < others.size() && i < 5; ++i) list += (i ? ", " : "") + others[i];
            if (others.size() > 5) list += ", ...";
            problem(Check::LoadExports,
                    format("%zu besides the entry points (%s); they may clash with the host's", others.size(),
                           list.c_str()));
        }
        // This check passes whatever is found. It only reports the newest version required, or
        // "none required" when the list gives nothing.
        const std::string newest = newestGlibc(file.glibcVersions);
        pass(Check::LoadGlibc,
             newest.empty() ? "none required" : format("newest required is %s", newest.c_str()));
    }

    step("loading " + path);
    std::string error;
    // Failing to load ends the whole run's loading step with false, and main then stops the round.
    if (!useModule(error)) {
        fail(Check::LoadModule, error);
        return false;
    }
    pass(Check::LoadModule, "");
    pass(Check::LoadEntryPoint, std::string(module().entryPointName()) +
                                  (std::string(module().entryPointName()) == "main" ? " (older name only)" : ""));
    step("calling the entry point");
    // Calling the entry point yields the effect. A null result fails and stops here, because every
    // later check needs the record.
    auto effect = module().instantiate();
    if (!effect) {
        fail(Check::LoadReturnsEffect, "it returned null");
        return false;
    }
    AEffect* record = effect->record();
    // The magic is compared before any other field of the record is relied on.
    if (record->magic != kEffectMagic) {
        fail(Check::LoadMagic, format("0x%08X instead of 'VstP'", static_cast<unsigned>(record->magic)));
        return false;
    }
    pass(Check::LoadMagic, "'VstP'");
    // Bounds are 0 to 64 inputs, 1 to 64 outputs, and 0 to 100000 parameters and programs. A
    // module with no outputs fails here.
    const bool sane = record->numInputs >= 0 && record->numInputs <= 64 && record->numOutputs >= 1 &&
                      record->numOutputs <= 64 && record->numParams >= 0 && record->numParams <= 100000 &&
                      record->numPrograms >= 0 && record->numPrograms <= 100000;
    const std::string counts = format("%d in, %d out, %d parameters, %d programs", record->numInputs,
                                      record->numOutputs, record->numParams, record->numPrograms);
    if (sane) pass(Check::LoadCounts, counts);
    else fail(Check::LoadCounts, counts);
    // A null in any of these four ends loading with false, since later groups call each of them.
    const bool functions = record->dispatcher && record->processReplacing && record->setParameter &&
                           record->getParameter;
    if (!functions) {
        fail(Check::LoadFunctions, "dispatcher, processReplacing, setParameter or getParameter is null");
        return false;
    }
    // A missing replacing flag is only a problem, not a failure, because the pointer itself was
    // just found set.
    if (!(record->flags & effFlagsCanReplacing))
        problem(Check::LoadFunctions, "effFlagsCanReplacing is not set");
    else
        pass(Check::LoadFunctions, format("flags 0x%X", static_cast<unsigned>(record->flags)));
    return sane;
}

void checkLifecycle() {
    {
        const Check check = Check::LifecycleOpenClose;
        // Each of the 100 rounds opens an effect, processes one 64-frame block, stops and closes
        // it. A null effect and a non-finite output both count as one failed round.
        int failures = 0;
        for (int i = 0; i < 100; ++i) {
            step(format("%s, round %d", name(check), i));
            auto effect = startEffect();
            if (!effect) {
                ++failures;
                continue;
            }
            if (!processNoise(*effect, 64, 1)) ++failures;
            // Stop comes before close in every round, the order hosts use.
            effect->stop();
            effect->close();
        }
        if (failures) fail(check, format("%d of 100 rounds gave no effect or non-finite output", failures));
        else pass(check, "");
    }
    {
        const Check check = Check::LifecycleCloseAfterCreation;
        step(check);
        // Nothing is measured here. The check passes whenever ten create-and-close rounds without
        // starting come back, and a null result is simply skipped.
        for (int i = 0; i < 10; ++i) {
            auto effect = module().instantiate();
            if (effect) effect->close();
        }
        pass(check, "");
    }
    {
        const Check check = Check::LifecycleTwoInstances;
        step(check);
        auto first = startEffect();
        auto second = startEffect();
        bool ok = first && second;
        // Both instances stay live and are processed alternately. Because of the short-circuit, a
        // non-finite block from the first skips the second and ends the loop.
        for (int i = 0; ok && i < 20; ++i) ok = processNoise(*first, 128, 1) && processNoise(*second, 128, 1);
        if (ok) {
            // Only the first instance is closed; the second must then still give eight finite
            // blocks.
            first->close();
            ok = processNoise(*second, 128, 8);
        }
        if (ok) pass(check, "closing one leaves the other working");
        else fail(check, "an instance was missing or gave non-finite output");
    }
    {
        const Check check = Check::LifecycleSuspendResume;
        step(check);
        auto effect = startEffect();
        bool ok = effect != nullptr;
        for (int i = 0; ok && i < 50; ++i) {
            // Suspend and resume are sometimes repeated. The doubled suspend happens when i is 0,
            // 5, ..., 45, which is 10 times. The doubled resume happens when i is 0, 7, ..., 49,
            // which is 8 times.
            effect->mainsChanged(false);
            if (i % 5 == 0) effect->mainsChanged(false);
            effect->mainsChanged(true);
            if (i % 7 == 0) effect->mainsChanged(true);
            ok = processNoise(*effect, 256, 1);
        }
        if (ok) pass(check, "50 times, some calls repeated");
        else fail(check, "non-finite output after resume");
    }
    {
        const Check check = Check::LifecycleRatesAndBlocks;
        // One instance is reconfigured through all 7 by 16, or 112, rate and block combinations in
        // turn.
        auto effect = startEffect();
        std::string bad;
        for (float rate : kSampleRates)
            for (int block : kBlockSizes) {
                step(format("%s: %.0f Hz, %d frames", name(check), rate, block));
                reconfigure(*effect, Config{rate, block});
                // Blocks under 64 frames are processed 16 times, larger ones twice. A 1-frame
                // block gives 16 frames, an 8192-frame block 16384. Only the first bad combination
                // is kept.
                if (!processNoise(*effect, block, block < 64 ? 16 : 2) && bad.empty())
                    bad = format("non-finite output at %.0f Hz with %d frames", rate, block);
            }
        effect->stop();
        if (bad.empty())
            pass(check, format("%zu rates from 22050 to 192000 Hz, %zu block sizes from 1 to 8192",
                               std::size(kSampleRates), std::size(kBlockSizes)));
        else
            fail(check, bad);
    }
    {
        const Check check = Check::LifecycleSmallerBlocks;
        // 1024 frames are announced at 48000 Hz, but the calls below hand over from 0 to 1024
        // frames.
        auto effect = startEffect(Config{48000.0f, 1024});
        AEffect* record = effect->record();
        // The frames end where inaccessible memory begins: processing the announced size
        // instead of the given one faults.
        GuardedChannels in(record->numInputs, 1024), out(record->numOutputs, 1024);
        std::uniform_int_distribution<int> size(0, 1024);
        std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
        std::string bad;
        for (int i = 0; i < 300; ++i) {
            // The first three rounds use 0, 1 and 2 frames, so the zero-frame call is always
            // covered. The rest are drawn from 0 to 1024 inclusive.
            const int frames = i < 3 ? i : size(rng());
            step(format("%s: %d of 1024 frames (a fault here is an access beyond them)", name(check), frames));
            // The pointers are fetched again for each frame count, since the frames must end
            // exactly where the guarded memory begins.
            float** inputs = in.atEnd(frames);
            float** outputs = out.atEnd(frames);
            // Only the frames handed over are filled and, below, scanned.
            for (int c = 0; c < record->numInputs; ++c)
                for (int f = 0; f < frames; ++f) inputs[c][f] = noise(rng());
            effect->processReplacing(inputs, outputs, frames);
            for (int c = 0; c < record->numOutputs; ++c)
                for (int f = 0; f < frames; ++f)
                    if (!std::isfinite(outputs[c][f]) && bad.empty())
                        bad = format("non-finite output with %d frames", frames);
        }
        if (bad.empty()) pass(check, "300 blocks of 0 to 1024 frames after announcing 1024");
        else fail(check, bad);
    }
}

}  // namespace validate
