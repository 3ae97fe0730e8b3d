// Morvex as an LV2 plug-in: the ports feed the format-free chain a block of values per run.
#include <lv2/core/lv2.h>

#include <algorithm>
#include <cstdint>
#include <new>

#include "../effect/chain.h"
#include "../effect/identity.h"
#include "ports.h"

namespace {

struct Instance {
    Chain chain;
    const float* inputs[2] = {};
    float* outputs[2] = {};
    const float* controls[kNumParams] = {};
    const float* enabled = nullptr;
};

// Frames per piece of a block whose inputs are copied first: small enough for the stack.
constexpr std::uint32_t kCopiedPiece = 256;

// A bypassed block, or one whose outputs are wired to the other channel's inputs (LV2 lets
// hosts reuse any input's buffer): each piece of both inputs is read before either output
// is written, so every channel sees its own input whatever the wiring.
void runCopied(Instance& m, const BlockParams* block, std::uint32_t frames) {
    float piece[2][kCopiedPiece];
    for (std::uint32_t start = 0; start < frames; start += kCopiedPiece) {
        const std::uint32_t n = std::min(kCopiedPiece, frames - start);
        for (int c = 0; c < 2; ++c) std::copy(m.inputs[c] + start, m.inputs[c] + start + n, piece[c]);
        if (block) {
            const float* in[2] = {piece[0], piece[1]};
            float* out[2] = {m.outputs[0] + start, m.outputs[1] + start};
            m.chain.process(*block, in, out, static_cast<int>(n));
        } else {
            for (int c = 0; c < 2; ++c) std::copy(piece[c], piece[c] + n, m.outputs[c] + start);
        }
    }
}

// [host's thread] Nothing to prepare: the chain needs neither the sample rate nor a feature.
LV2_Handle instantiate(const LV2_Descriptor*, double, const char*, const LV2_Feature* const*) {
    return new (std::nothrow) Instance;
}

// [audio thread or host's thread, never during run]
void connectPort(LV2_Handle handle, std::uint32_t port, void* data) {
    Instance& m = *static_cast<Instance*>(handle);
    if (port >= kLv2NumPorts) return;
    const Lv2Port p = lv2Port(port);
    switch (p.kind) {
        case Lv2PortKind::kAudioIn: m.inputs[p.which] = static_cast<const float*>(data); break;
        case Lv2PortKind::kAudioOut: m.outputs[p.which] = static_cast<float*>(data); break;
        case Lv2PortKind::kControl: m.controls[p.which] = static_cast<const float*>(data); break;
        case Lv2PortKind::kEnabled: m.enabled = static_cast<const float*>(data); break;
    }
}

// [audio thread] Hosts do not clamp controls: the chain clamps each to its range.
void run(LV2_Handle handle, std::uint32_t frames) {
    Instance& m = *static_cast<Instance*>(handle);
    if (!m.inputs[0] || !m.inputs[1] || !m.outputs[0] || !m.outputs[1]) return;
    if (m.enabled && *m.enabled < 0.5f) {  // NaN counts as enabled, the port's default
        runCopied(m, nullptr, frames);
        return;
    }
    BlockParams block;
    for (int i = 0; i < kNumParams; ++i) block.values[i] = m.controls[i] ? *m.controls[i] : kParameters[i].defaultValue;
    block.mode = filterModeNumbered(block.values[kMode]);
    if (m.outputs[0] == m.inputs[1] || m.outputs[1] == m.inputs[0]) {
        runCopied(m, &block, frames);
        return;
    }
    // The chain counts frames in an int; a longer block goes through in pieces.
    constexpr std::uint32_t kPiece = 1u << 30;
    for (std::uint32_t start = 0; start < frames; start += kPiece) {
        const int n = static_cast<int>(std::min(kPiece, frames - start));
        const float* in[2] = {m.inputs[0] + start, m.inputs[1] + start};
        float* out[2] = {m.outputs[0] + start, m.outputs[1] + start};
        m.chain.process(block, in, out, n);
    }
}

// [host's thread] The chain's memory is kept across deactivate and activate, as across the
// other format's suspend and resume: a filter ringing when processing stopped rings on.
void cleanup(LV2_Handle handle) { delete static_cast<Instance*>(handle); }

const void* extensionData(const char*) { return nullptr; }

const LV2_Descriptor kDescriptor = {
    kLv2Uri, instantiate, connectPort, nullptr, run, nullptr, cleanup, extensionData,
};

}  // namespace

extern "C" LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(std::uint32_t index) {
    return index == 0 ? &kDescriptor : nullptr;
}
