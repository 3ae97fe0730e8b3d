// The render itself: the module started as a host starts it, fed block by block, its
// output written to a temporary file that becomes OUTPUT when complete.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "command_line.h"
#include "plugin.h"
#include "safe_output.h"
#include "sound_file.h"

namespace render {

// Fills up to `frames` frames of the two inputs; fewer only at the end of the source.
using Source = std::function<long(float* left, float* right, long frames)>;

struct RenderJob {
    int rate;
    long block;
    long long tailFrames;
    long long expectedFrames;  // of the source, for the progress bar; 0 if unknown
    std::string output;
    OutputTarget target;
    OutputFormat format;
};

// The output has as many frames as the source plus the tail, in time with the input: a
// module's latency (initialDelay, as it stands after the first block) is rendered past
// the end and dropped from the start.
// Non-finite output samples are written as 0 and counted in one warning.
void render(const Plugin& plugin, const std::vector<Setting>& settings, const Source& source, const RenderJob& job);

}  // namespace render
