// Loading a preset into an instance; apart from preset_file.cpp, which the build-time
// preset generator compiles without the rest of the host library.
#include <algorithm>
#include <cstring>

#include "preset_file.h"
#include "vst_host.h"

namespace vsthost {

void applyPreset(Effect& effect, const PresetFile& preset) {
    for (std::size_t i = 0; i < preset.values.size(); ++i) effect.setParameter(static_cast<VstInt32>(i), preset.values[i]);
    // The name buffer is larger than any module's limit reads.
    char name[kPresetNameBytes + 1] = {};
    std::memcpy(name, preset.programName.data(), std::min(preset.programName.size(), kPresetNameBytes));
    effect.dispatch(effSetProgramName, 0, 0, name);
}

}  // namespace vsthost
