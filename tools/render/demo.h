// The demo's input: a synthesised bass line.
#pragma once

#include <vector>

namespace render {

constexpr int kDemoRate = 44100;

// A bass line of sixteen eighth notes at 120 beats a minute, band-limited saw plus a sine
// an octave down, with a plucked envelope. Mono.
std::vector<float> demoBassLine(int rate);

}  // namespace render
