// VST 2.4 preset files (.fxp) that hold one program as parameter values: reading, writing,
// and applying one to an effect instance. Big-endian throughout:
//
//   offset  bytes  field
//        0      4  'CcnK'
//        4      4  byte size of everything after this field (48 + 4 * parameters)
//        8      4  'FxCk' (parameter values)
//       12      4  format version, 1
//       16      4  the effect's unique id
//       20      4  the effect's version
//       24      4  number of parameters
//       28     28  program name, padded with zero bytes
//       56  4 * n  the values, 32-bit IEEE floats
//
// Banks ('FxBk', 'FBCh') and opaque chunks ('FPCh') are refused with a message that says so.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "../framework/aeffect.h"

namespace vsthost {

class Effect;

struct PresetFile {
    VstInt32 effectId = 0;
    VstInt32 effectVersion = 1;
    std::string programName;  // at most kPresetNameBytes - 1 bytes, so that a zero ends it
    std::vector<float> values;
};

constexpr std::size_t kPresetHeaderBytes = 56;
constexpr std::size_t kPresetNameBytes = 28;
// Far beyond any module's parameter count; keeps sizes small and their arithmetic exact.
constexpr std::size_t kPresetMaxParameters = 65536;

constexpr std::size_t presetFileBytes(std::size_t parameters) { return kPresetHeaderBytes + 4 * parameters; }

// The file's bytes. False, with a sentence in `error`, for a name too long to fit or too
// many values.
bool encodePresetFile(const PresetFile& preset, std::vector<unsigned char>& bytes, std::string& error);

// Parses and checks a whole file: magic, kind, version, size field against the parameter
// count and the bytes given, values finite and within 0..1. False, with a sentence in
// `error`, for anything else.
bool decodePresetFile(const unsigned char* data, std::size_t size, PresetFile& preset, std::string& error);

// The same for files; `error` then starts with the path.
bool readPresetFile(const std::string& path, PresetFile& preset, std::string& error);
bool writePresetFile(const std::string& path, const PresetFile& preset, std::string& error);

// Whether the preset was made for this effect: its unique id and parameter count. False,
// with a sentence in `error`, otherwise.
bool presetFitsEffect(const PresetFile& preset, const AEffect& record, std::string& error);

// Sets every value and the program name, as hosts do when they load a preset. The caller
// checks presetFitsEffect first. (In preset_apply.cpp.)
void applyPreset(Effect& effect, const PresetFile& preset);

// A four-character code as text: 'TwMv', or 0x... when a byte is not printable.
std::string fourCharText(VstInt32 code);

}  // namespace vsthost
