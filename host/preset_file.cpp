/*
 * Converts one program of parameter values between a PresetFile and the big-endian layout set out
 * in preset_file.h, and reads and writes such files. encodePresetFile and decodePresetFile do all
 * of the format work in memory; readPresetFile and writePresetFile add only the file input and
 * output, and they put the path in front of any error. Every failure returns false with a sentence
 * in `error`. decodePresetFile fills the caller's preset only after the whole file has passed its
 * checks. presetFitsEffect then compares a decoded preset with an effect's record before
 * applyPreset uses it.
 */
#include "preset_file.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace vsthost {

namespace {

// The magic and the kinds of chunk a file can hold. Only kParameterValues is accepted; the other
// kinds are named so that a refusal can say what the file is.
constexpr VstInt32 kChunkMagic = fourCharCode("CcnK");
constexpr VstInt32 kParameterValues = fourCharCode("FxCk");
constexpr VstInt32 kOpaqueChunk = fourCharCode("FPCh");
constexpr VstInt32 kBankValues = fourCharCode("FxBk");
constexpr VstInt32 kBankChunk = fourCharCode("FBCh");
// decodePresetFile refuses any other version, and encodePresetFile always writes this one.
constexpr VstInt32 kFormatVersion = 1;
// Bytes that the size field does not count: the magic and the size field itself.
constexpr std::size_t kUncountedBytes = 8;
// A preset file larger than this is not one: the reader stops before taking it all in.
constexpr std::size_t kLargestFile = presetFileBytes(kPresetMaxParameters);

// Appends the word most significant byte first, so 0x01020304 becomes the bytes 01 02 03 04
// whatever the host's byte order.
void putWord(std::vector<unsigned char>& bytes, std::uint32_t word) {
    for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<unsigned char>(word >> shift));
}

// Reads four bytes as a big-endian word. The caller must already have checked that offset + 4
// bytes are within the data.
std::uint32_t wordAt(const unsigned char* data, std::size_t offset) {
    return static_cast<std::uint32_t>(data[offset]) << 24 | static_cast<std::uint32_t>(data[offset + 1]) << 16 |
           static_cast<std::uint32_t>(data[offset + 2]) << 8 | static_cast<std::uint32_t>(data[offset + 3]);
}

// The same bits as a VstInt32, for comparing with the codes and for the signed id and version
// fields.
VstInt32 signedWordAt(const unsigned char* data, std::size_t offset) {
    return static_cast<VstInt32>(wordAt(data, offset));
}

}  // namespace

// Builds the quoted text from the high byte down. The first byte outside printable ASCII (0x20 to
// 0x7E) throws away the partial text, and the whole word is returned in hex instead: 0x00000001
// gives "0x00000001".
std::string fourCharText(VstInt32 code) {
    const auto word = static_cast<std::uint32_t>(code);
    std::string text = "'";
    for (int shift = 24; shift >= 0; shift -= 8) {
        const char c = static_cast<char>(word >> shift);
        if (c < 0x20 || c > 0x7E) {
            char hex[16];
            std::snprintf(hex, sizeof(hex), "0x%08X", word);
            return hex;
        }
        text += c;
    }
    return text + "'";
}

bool encodePresetFile(const PresetFile& preset, std::vector<unsigned char>& bytes, std::string& error) {
    // The 28-byte field must keep room for a terminating zero, so a 28-byte name is refused and 27
    // bytes is the longest accepted.
    if (preset.programName.size() >= kPresetNameBytes) {
        error = "program name '" + preset.programName + "' is longer than " + std::to_string(kPresetNameBytes - 1) +
                " bytes";
        return false;
    }
    if (preset.values.size() > kPresetMaxParameters) {
        error = std::to_string(preset.values.size()) + " values are more than a preset file holds";
        return false;
    }
    // With 3 values, total is 56 + 12 = 68 bytes, and the size field written below is 60.
    const std::size_t total = presetFileBytes(preset.values.size());
    bytes.clear();
    bytes.reserve(total);
    putWord(bytes, kChunkMagic);
    putWord(bytes, static_cast<std::uint32_t>(total - kUncountedBytes));
    putWord(bytes, kParameterValues);
    putWord(bytes, kFormatVersion);
    putWord(bytes, static_cast<std::uint32_t>(preset.effectId));
    putWord(bytes, static_cast<std::uint32_t>(preset.effectVersion));
    putWord(bytes, static_cast<std::uint32_t>(preset.values.size()));
    // The name starts at offset 28 and is at most 27 bytes long, so the resize only pads the rest
    // of the name field with zeros, up to offset 56.
    bytes.insert(bytes.end(), preset.programName.begin(), preset.programName.end());
    bytes.resize(kPresetHeaderBytes, 0);
    // memcpy takes the float's bit pattern unchanged, and putWord writes it big-endian.
    for (float value : preset.values) {
        std::uint32_t word;
        std::memcpy(&word, &value, sizeof(word));
        putWord(bytes, word);
    }
    return true;
}

bool decodePresetFile(const unsigned char* data, std::size_t size, PresetFile& preset, std::string& error) {
    // Twelve bytes are enough for the magic, size and kind, so a bank or a chunk file gets its own
    // message even when it is shorter than a program header.
    if (size < kUncountedBytes + 4) {
        error = "truncated: " + std::to_string(size) + " bytes, too few for a preset file's header";
        return false;
    }
    if (signedWordAt(data, 0) != kChunkMagic) {
        error = "not a VST preset file (it starts with " + fourCharText(signedWordAt(data, 0)) + ", not 'CcnK')";
        return false;
    }
    const VstInt32 kind = signedWordAt(data, 8);
    if (kind == kBankValues || kind == kBankChunk) {
        error = "a bank of programs (" + fourCharText(kind) + "), not a single preset (.fxp, 'FxCk')";
        return false;
    }
    if (kind == kOpaqueChunk) {
        error = "the preset is an opaque chunk ('FPCh') that only its own module reads, not parameter values";
        return false;
    }
    if (kind != kParameterValues) {
        error = "unknown kind of preset " + fourCharText(kind) + " (parameter values are 'FxCk')";
        return false;
    }
    // Version, id, version, count and name all lie between offsets 12 and 55, so the whole header
    // must be present before any of them is read.
    if (size < kPresetHeaderBytes) {
        error = "truncated: " + std::to_string(size) + " bytes, the header alone takes " +
                std::to_string(kPresetHeaderBytes);
        return false;
    }
    const VstInt32 version = signedWordAt(data, 12);
    if (version != kFormatVersion) {
        error = "format version " + std::to_string(version) + ", expected 1";
        return false;
    }
    const std::uint32_t counted = wordAt(data, 4);
    const std::uint32_t parameters = wordAt(data, 24);
    // Checked before presetFileBytes, so that expected can never exceed kLargestFile.
    if (parameters > kPresetMaxParameters) {
        error = "claims " + std::to_string(parameters) + " parameters, more than any module has";
        return false;
    }
    const std::size_t expected = presetFileBytes(parameters);
    // The size field must agree exactly with the count: 2 parameters make 64 bytes in all, so the
    // field must read 56.
    if (counted != expected - kUncountedBytes) {
        error = "its size field says " + std::to_string(counted) + " bytes follow it, but " +
                std::to_string(parameters) + " parameters take " + std::to_string(expected - kUncountedBytes);
        return false;
    }
    // With this check and the next, the file must be exactly the expected size; trailing bytes are
    // refused, not ignored.
    if (size < expected) {
        error = "truncated: " + std::to_string(size) + " bytes, " + std::to_string(parameters) + " parameters take " +
                std::to_string(expected);
        return false;
    }
    if (size > expected) {
        error = std::to_string(size - expected) + " bytes follow the preset's " + std::to_string(parameters) +
                " values";
        return false;
    }

    PresetFile result;
    result.effectId = signedWordAt(data, 16);
    result.effectVersion = signedWordAt(data, 20);
    const char* name = reinterpret_cast<const char*>(data + 28);
    // strnlen stops at the first zero or after 28 bytes, so a name field with no zero at all is
    // kept as 28 bytes.
    result.programName.assign(name, strnlen(name, kPresetNameBytes));
    for (std::uint32_t i = 0; i < parameters; ++i) {
        const std::uint32_t word = wordAt(data, kPresetHeaderBytes + 4 * i);
        float value;
        std::memcpy(&value, &word, sizeof(value));
        // The test is written negated so that NaN fails as well, because both of its comparisons
        // are false; infinities fall outside 0 to 1.
        if (!(value >= 0.0f && value <= 1.0f)) {
            char text[32];
            std::snprintf(text, sizeof(text), "%g", static_cast<double>(value));
            error = "parameter " + std::to_string(i) + " holds " + text + "; preset values are 0 to 1";
            return false;
        }
        result.values.push_back(value);
    }
    // Assigned only here, so on any failure the caller's preset keeps its old contents.
    preset = std::move(result);
    return true;
}

bool readPresetFile(const std::string& path, PresetFile& preset, std::string& error) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    // One byte beyond the largest file tells a file that is too large from one that fits.
    std::vector<unsigned char> bytes(kLargestFile + 1);
    // A short count at the end of the file is normal, so only ferror marks a failed read. errno is
    // saved before fclose can change it.
    const std::size_t size = std::fread(bytes.data(), 1, bytes.size(), file);
    const bool failed = std::ferror(file) != 0;
    const int readErrno = errno;
    std::fclose(file);
    if (failed) {
        error = path + ": cannot read: " + std::strerror(readErrno);
        return false;
    }
    // Only a file of at least kLargestFile + 1 bytes fills the whole buffer.
    if (size > kLargestFile) {
        error = path + ": larger than any preset file";
        return false;
    }
    if (!decodePresetFile(bytes.data(), size, preset, error)) {
        error = path + ": " + error;
        return false;
    }
    return true;
}

bool writePresetFile(const std::string& path, const PresetFile& preset, std::string& error) {
    std::vector<unsigned char> bytes;
    // Encoding comes first, so no file is opened for a preset that cannot be written.
    if (!encodePresetFile(preset, bytes, error)) {
        error = path + ": " + error;
        return false;
    }
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    // Both the write count and fclose are checked, because buffered data may fail only when it is
    // flushed. When the write itself failed, its saved errno is reported; otherwise the errno from
    // fclose is reported. The partial file is then removed.
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    const int writeErrno = errno;
    if (std::fclose(file) != 0 || !written) {
        error = path + ": cannot write: " + std::strerror(written ? errno : writeErrno);
        std::remove(path.c_str());
        return false;
    }
    return true;
}

bool presetFitsEffect(const PresetFile& preset, const AEffect& record, std::string& error) {
    if (preset.effectId != record.uniqueID) {
        error = "the preset is for the effect with id " + fourCharText(preset.effectId) + ", this one's is " +
                fourCharText(record.uniqueID);
        return false;
    }
    // A negative numParams turns into a huge size_t and therefore never matches.
    if (preset.values.size() != static_cast<std::size_t>(record.numParams)) {
        error = "the preset holds " + std::to_string(preset.values.size()) + " parameter values, the effect has " +
                std::to_string(record.numParams) + " parameters";
        return false;
    }
    return true;
}

}  // namespace vsthost
