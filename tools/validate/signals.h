// Audio that the validator owns, the test signals it sends and what it looks for in the
// output.
#pragma once

#include <vector>

#include "host/vst_host.h"

namespace validate {

class Audio {
public:
    Audio(int channels, int frames, float value = 0.0f);
    int channels() const { return static_cast<int>(data_.size()); }
    int frames() const { return frames_; }
    float* channel(int c) { return data_[c].data(); }
    const float* channel(int c) const { return data_[c].data(); }
    // Pointers to every channel starting at `offset`; never empty, so that a module with no
    // channels on one side still gets a valid array.
    float** at(int offset);

private:
    int frames_;
    std::vector<std::vector<float>> data_;
    std::vector<float*> pointers_;
};

enum class Signal { Silence, Noise, Sine, Impulse, Square };
const char* signalName(Signal signal);
void generate(Audio& audio, Signal signal, float sampleRate);

// Processes `in` into `out` block by block with processReplacing.
void processAll(vsthost::Effect& effect, Audio& in, Audio& out, int blockSize);

struct Scan {
    long firstNonFinite = -1;
    long firstSubnormal = -1;
    float peak = 0.0f;
    void add(const Audio& audio, long from = 0, long to = -1);
};

}  // namespace validate
