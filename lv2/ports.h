// The LV2 plug-in's ports. Hosts keep sessions by index and symbol: neither ever changes
// once shipped (ports.txt holds them, and a test holds the bundle to it).
#pragma once

#include <cstdint>

#include "../effect/parameters.h"

enum class Lv2PortKind { kAudioIn, kAudioOut, kControl, kEnabled };

struct Lv2Port {
    Lv2PortKind kind;
    std::int32_t which;  // the channel of an audio port, the parameter of a control
    const char* symbol;
    const char* name;
};

constexpr std::uint32_t kLv2FirstAudioIn = 0;
constexpr std::uint32_t kLv2FirstAudioOut = 2;
constexpr std::uint32_t kLv2FirstControl = 4;
// The host's bypass: 0 passes the input through unchanged.
constexpr std::uint32_t kLv2EnabledPort = kLv2FirstControl + kNumParams;
constexpr std::uint32_t kLv2NumPorts = kLv2EnabledPort + 1;

constexpr Lv2Port lv2Port(std::uint32_t index) {
    constexpr const char* inputs[2][2] = {{"in_l", "In L"}, {"in_r", "In R"}};
    constexpr const char* outputs[2][2] = {{"out_l", "Out L"}, {"out_r", "Out R"}};
    if (index < kLv2FirstAudioOut) {
        const auto c = static_cast<std::int32_t>(index - kLv2FirstAudioIn);
        return {Lv2PortKind::kAudioIn, c, inputs[c][0], inputs[c][1]};
    }
    if (index < kLv2FirstControl) {
        const auto c = static_cast<std::int32_t>(index - kLv2FirstAudioOut);
        return {Lv2PortKind::kAudioOut, c, outputs[c][0], outputs[c][1]};
    }
    if (index < kLv2EnabledPort) {
        const auto p = static_cast<std::int32_t>(index - kLv2FirstControl);
        return {Lv2PortKind::kControl, p, kParameters[p].symbol, kParameters[p].name};
    }
    return {Lv2PortKind::kEnabled, 0, "enabled", "Enabled"};
}
