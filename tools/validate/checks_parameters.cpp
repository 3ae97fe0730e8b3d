// Parameter values, their texts, automation and a second thread setting them.
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <thread>

#include "validator.h"

namespace validate {
namespace {

constexpr int kHostText = 64;                          // what hosts give for parameter texts
constexpr int kDocumentedText = kVstMaxParamStrLen + 1;  // what the interface promises
constexpr int kMaxSwept = 512;                         // parameters looked at one by one

int sweptParams(AEffect* record) { return std::min(record->numParams, kMaxSwept); }

// One text read the way hosts read them, twice: into a zeroed buffer (what hosts hand over)
// and into one filled with 'x' (to see the terminator), each followed by canary bytes.
struct TextResult {
    int written = 0;       // bytes up to and including the last one changed
    bool terminated = true;
};

// The result is combined over both fills. Written is the larger of the two counts, and terminated
// can only be cleared by the 'x' pass.
TextResult readText(vsthost::Effect& effect, VstInt32 opcode, VstInt32 index) {
    TextResult result;
    for (char fill : {'\0', 'x'}) {
        unsigned char buffer[kHostText + 256];
        // The host-sized part gets the fill and the 256 bytes after it get a canary, so writes up
        // to 256 bytes past 64 are still seen.
        std::memset(buffer, fill, kHostText);
        std::memset(buffer + kHostText, 0xA5, sizeof buffer - kHostText);
        effect.dispatch(opcode, index, 0, buffer);
        // Scanning backwards for the last byte that differs from what was put there gives the
        // bytes written. "Gain" plus its terminator changes bytes 0 to 4 in the 'x' buffer, giving
        // 5, but only 0 to 3 in the zeroed one, giving 4; the maximum is 5. A written byte equal
        // to the fill is invisible, hence two fills.
        for (int i = sizeof buffer - 1; i >= 0; --i)
            if (buffer[i] != (i < kHostText ? static_cast<unsigned char>(fill) : 0xA5)) {
                result.written = std::max(result.written, i + 1);
                break;
            }
        // A first byte still 'x' counts as nothing written and is not flagged. Otherwise a missing
        // zero in the first 64 bytes marks the text as unterminated.
        if (fill == 'x' && buffer[0] != 'x' && !std::memchr(buffer, 0, kHostText)) result.terminated = false;
    }
    return result;
}

// Findings accumulate over every call to check. Overrun and unterminated keep the first case
// found, while long_ keeps the longest text beyond the documented size.
struct TextFindings {
    std::string overrun, unterminated, long_;
    int longest = 0;
    void check(vsthost::Effect& effect, VstInt32 index) {
        const std::pair<VstInt32, const char*> kinds[] = {
            {effGetParamName, "name"}, {effGetParamLabel, "label"}, {effGetParamDisplay, "display"}};
        for (const auto& [opcode, what] : kinds) {
            const TextResult text = readText(effect, opcode, index);
            const std::string where = format("parameter %d %s", index, what);
            // Only writes beyond the 64 bytes hosts hand over count as an overrun.
            if (text.written > kHostText && overrun.empty()) overrun = where + format(" wrote %d bytes", text.written);
            if (!text.terminated && unterminated.empty()) unterminated = where;
            // Texts that fit in 64 bytes but exceed the documented size are kept apart; only the
            // longest is reported, as a problem rather than a failure.
            if (text.written > kDocumentedText && text.written > longest) {
                longest = text.written;
                long_ = where + format(" wrote %d bytes", text.written);
            }
        }
    }
};

bool processFinite(vsthost::Effect& effect, int frames, int blockSize = 512) {
    AEffect* record = effect.record();
    Audio in(record->numInputs, frames), out(record->numOutputs, frames);
    generate(in, Signal::Noise, 44100.0f);
    processAll(effect, in, out, blockSize);
    Scan scan;
    scan.add(out);
    return scan.firstNonFinite < 0;
}

// Processing goes on until the other thread has changed parameters during enough blocks,
// however the two threads happen to be scheduled; if that does not happen within the time
// allowed, the check did not run.
void checkSecondThread(int params) {
    const Check check = Check::ParamsSecondThread;
    step(check);
    // 689 blocks of 64 frames make 44096 frames, just under one second at 44100 Hz. The buffers
    // stay that size even after the block grows.
    constexpr int kBlock = 64, kBlocks = 689, kOverlaps = 16, kMaxBlock = 8192;
    constexpr int kFrames = kBlock * kBlocks;
    constexpr double kSeconds = 10.0;
    // The effect is started with 8192 announced, the largest size the block below may double to.
    auto effect = startEffect(Config{44100.0f, kMaxBlock});
    AEffect* record = effect->record();
    std::atomic<bool> stop{false};
    std::atomic<long> changes{0};
    // The thread gets its own generator, seeded from the shared one, so its sequence still follows
    // the chosen seed without the two threads drawing from one generator.
    const std::uint64_t seed = rng()();
    // The lambda captures the effect and the atomics by reference, so the join below must come
    // before they go out of scope.
    std::thread ui([&] {
        std::mt19937_64 local(seed);
        // params is at least 1 here, because checkParameters returns early when it is 0.
        std::uniform_int_distribution<int> index(0, params - 1);
        std::uniform_real_distribution<float> value(0.0f, 1.0f);
        char text[kHostText];
        while (!stop.load(std::memory_order_relaxed)) {
            const int i = index(local);
            effect->setParameter(i, value(local));
            (void)effect->getParameter(i);
            std::memset(text, 0, sizeof text);
            effect->dispatch(effGetParamDisplay, i, 0, text);
            // A relaxed increment is enough, since the audio loop only compares the counter before
            // and after each block.
            changes.fetch_add(1, std::memory_order_relaxed);
        }
    });
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::duration<double>(kSeconds);
    // Audio starts once the other thread is under way, so that it cannot all be over first.
    while (changes.load() == 0 && Clock::now() < deadline) std::this_thread::yield();
    Audio in(record->numInputs, kFrames), out(record->numOutputs, kFrames);
    generate(in, Signal::Noise, 44100.0f);
    Scan scan;
    long blocks = 0, overlapped = 0;
    int block = kBlock;
    // At least kBlocks blocks are processed, and more until 16 overlapped. The loop stops early at
    // the deadline or at the first non-finite output.
    while ((blocks < kBlocks || overlapped < kOverlaps) && Clock::now() < deadline && scan.firstNonFinite < 0) {
        // The offset wraps within the buffer. With 64-frame blocks there are 689 positions; after
        // doubling to 128 there are 44096 / 128 = 344, so the last one ends at 44032 and stays
        // inside.
        const int at = static_cast<int>(blocks % (kFrames / block)) * block;
        const long before = changes.load();
        effect->processReplacing(in.at(at), out.at(at), block);
        // A block counts as overlapped when the other thread made at least one change during the
        // call.
        if (changes.load() != before) ++overlapped;
        scan.add(out, at, at + block);
        ++blocks;
        // A scheduler that runs one thread at a time (valgrind's) switches between short
        // blocks, not within them: longer blocks give it the chance to switch mid-block.
        if (blocks >= kBlocks && blocks % 64 == 0 && overlapped < kOverlaps && block < kMaxBlock) block *= 2;
    }
    // The thread is stopped and joined before the final counts are read.
    stop = true;
    ui.join();
    const std::string tally = format("%ld changes, %ld of %ld blocks with a change while they were processed",
                                     changes.load(), overlapped, blocks);
    // The loop exits right after the offending block, so blocks - 1 is its index.
    if (scan.firstNonFinite >= 0) fail(check, format("non-finite output in block %ld; ", blocks - 1) + tally);
    else if (overlapped < kOverlaps)
        notRun(check, format("fewer than %d blocks had a change while they were processed within %.0f s; ", kOverlaps,
                             kSeconds) + tally);
    else pass(check, tally);
}

}  // namespace

void checkParameters() {
    auto effect = startEffect();
    AEffect* record = effect->record();
    const int params = sweptParams(record);
    if (params == 0) {
        // With no parameters, all six parameter checks, including the second-thread one, are
        // marked not applicable at once.
        for (Check check : {Check::ParamsReadBack, Check::ParamsEdges, Check::ParamsTextsTerminated,
                            Check::ParamsTextsDocumented, Check::ParamsAutomation, Check::ParamsSecondThread})
            notApplicable(check, "the module has no parameters");
        return;
    }
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    TextFindings texts;
    // Texts are read first at the default values, then again at random and edge values below.
    for (int i = 0; i < params; ++i) texts.check(*effect, i);
    {
        const Check check = Check::ParamsReadBack;
        // The number of values per parameter grows with strictness: strictness 5 gives 12.
        const int perParameter = 2 + options().strictness * 2;
        std::string mismatch;
        for (int i = 0; i < params; ++i)
            for (int n = 0; n < perParameter; ++n) {
                const float value = unit(rng());
                step(format("%s: parameter %d = %g", name(check), i, value));
                effect->setParameter(i, value);
                const float back = effect->getParameter(i);
                // The negated comparison makes a NaN read back count as a mismatch too.
                if (!(std::fabs(back - value) <= 1e-5f) && mismatch.empty())
                    mismatch = format("parameter %d set to %.9g reads %.9g", i, value, back);
                // Texts are read once per parameter during the random values, after the first one.
                if (n == 0) texts.check(*effect, i);
            }
        if (mismatch.empty()) pass(check, format("%d values for each of %d parameters", perParameter, params));
        else problem(check, mismatch);
    }
    {
        const Check check = Check::ParamsEdges;
        std::string mismatch;
        for (int i = 0; i < params; ++i)
            for (float value : {0.0f, 1.0f}) {
                step(format("%s: parameter %d = %g", name(check), i, value));
                effect->setParameter(i, value);
                const float back = effect->getParameter(i);
                // The edges 0 and 1 must read back exactly, and each is followed by 512 frames
                // that must stay finite.
                if (back != value && mismatch.empty()) mismatch = format("parameter %d set to %g reads %.9g", i, value, back);
                texts.check(*effect, i);
                if (!processFinite(*effect, 512) && mismatch.empty())
                    mismatch = format("non-finite output with parameter %d at %g", i, value);
            }
        if (mismatch.empty()) pass(check, "");
        else problem(check, mismatch);
    }
    {
        const Check check = Check::ParamsTextsTerminated;
        // An overrun is reported in preference to a missing terminator. Long texts are judged
        // separately under the documented-size check.
        if (!texts.overrun.empty()) fail(check, texts.overrun);
        else if (!texts.unterminated.empty()) fail(check, texts.unterminated + " has no terminating zero within 64 bytes");
        else pass(check, "names, labels and displays at defaults, random and edge values");
        if (!texts.long_.empty())
            problem(Check::ParamsTextsDocumented,
                    texts.long_ + "; hosts that give only 9 bytes would be overrun");
        else
            pass(Check::ParamsTextsDocumented, "");
    }
    {
        const Check check = Check::ParamsAutomation;
        step(check);
        // A fresh instance is used, so values left by the edge sweep do not carry into the
        // automation.
        auto automated = startEffect();
        const int frames = 44100 * 2;
        Audio in(record->numInputs, frames), out(record->numOutputs, frames);
        generate(in, Signal::Noise, 44100.0f);
        std::uniform_int_distribution<int> index(0, params - 1);
        // A new random value is set every 32 frames. 88200 frames is 2756 full calls plus a last
        // call of 8 frames.
        for (int at = 0; at < frames; at += 32) {
            if (at % 4096 == 0) step(format("%s: frame %d", name(check), at));
            automated->setParameter(index(rng()), unit(rng()));
            automated->processReplacing(in.at(at), out.at(at), std::min(32, frames - at));
        }
        Scan scan;
        scan.add(out);
        // A peak above 16 is only a problem; non-finite output is a failure.
        if (scan.firstNonFinite >= 0) fail(check, format("non-finite output from frame %ld", scan.firstNonFinite));
        else if (scan.peak > 16.0f) problem(check, format("peak %g", scan.peak));
        else pass(check, format("2 s, peak %g", scan.peak));
    }
    checkSecondThread(params);
}

void checkParameterRange() {
    auto effect = startEffect();
    // This runs as its own group, so a crash or hang from these values becomes a finding of the
    // out-of-range check.
    const int params = sweptParams(effect->record());
    if (params == 0) {
        notApplicable(Check::ParamsOutOfRange, "the module has no parameters");
        return;
    }
    TextFindings texts;
    {
        const Check check = Check::ParamsOutOfRange;
        const float nan = std::numeric_limits<float>::quiet_NaN();
        std::string bad;
        for (int i = 0; i < params; ++i) {
            // The value read here is set again after the three out-of-range ones.
            const float before = effect->getParameter(i);
            // What reads back is ignored. Only the texts and the output after each value are
            // checked.
            for (float value : {-1.0f, 2.0f, nan}) {
                step(format("%s: parameter %d = %g", name(check), i, value));
                effect->setParameter(i, value);
                (void)effect->getParameter(i);
                texts.check(*effect, i);
                if (!processFinite(*effect, 1024) && bad.empty())
                    bad = format("non-finite output with parameter %d at %g", i, value);
            }
            effect->setParameter(i, before);
            // 4096 frames after restoring show whether an out-of-range value left lasting state
            // behind.
            if (!processFinite(*effect, 4096) && bad.empty())
                bad = format("non-finite output after parameter %d went back to %g", i, before);
        }
        if (bad.empty()) pass(check, "accepted, output stays finite");
        else problem(check, bad);
    }
    // Only overruns and missing terminators are reported from this sweep; long texts are not.
    if (!texts.overrun.empty()) fail(Check::ParamsTextsTerminated, texts.overrun + " after an out-of-range value");
    else if (!texts.unterminated.empty())
        fail(Check::ParamsTextsTerminated,
             texts.unterminated + " has no terminating zero within 64 bytes after an out-of-range value");
}

}  // namespace validate
