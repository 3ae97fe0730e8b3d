// Preset files (.fxp): the writer's bytes against a file laid out by hand, the reader on
// good and damaged files, and presets applied to the built module through host/.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "effect/identity.h"
#include "effect/presets.h"
#include "host/preset_file.h"
#include "module_fixture.h"

namespace {

// Compared with the module record's uniqueID in the tests below.
constexpr VstInt32 kMorvexId = fourCharCode(kUniqueIdCode);

using Bytes = std::vector<unsigned char>;

// Fields in order: effect id, effect version, program name, ten values all within 0..1.
const vsthost::PresetFile kFixturePreset{
    0x54774D76, 1, "Fixture", {0.0f, 0.25f, 0.5f, 0.75f, 1.0f, 0.2f, 0.1f, 0.95f, 0.001f, 0.6f}};

// kFixturePreset, written out by hand.
const Bytes kFixtureBytes{
    'C',  'c',  'n',  'K',                           // chunk magic
    0x00, 0x00, 0x00, 0x58,                          // 88 bytes follow
    'F',  'x',  'C',  'k',                           // parameter values
    0x00, 0x00, 0x00, 0x01,                          // format version 1
    'T',  'w',  'M',  'v',                           // unique id
    0x00, 0x00, 0x00, 0x01,                          // effect version 1
    0x00, 0x00, 0x00, 0x0A,                          // 10 parameters
    'F',  'i',  'x',  't',  'u',  'r',  'e',  0x00,  // name, 28 bytes
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  //
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  //
    0x00, 0x00, 0x00, 0x00,                          //
    0x00, 0x00, 0x00, 0x00,                          // 0
    0x3E, 0x80, 0x00, 0x00,                          // 0.25
    0x3F, 0x00, 0x00, 0x00,                          // 0.5
    0x3F, 0x40, 0x00, 0x00,                          // 0.75
    0x3F, 0x80, 0x00, 0x00,                          // 1
    0x3E, 0x4C, 0xCC, 0xCD,                          // 0.2
    0x3D, 0xCC, 0xCC, 0xCD,                          // 0.1
    0x3F, 0x73, 0x33, 0x33,                          // 0.95
    0x3A, 0x83, 0x12, 0x6F,                          // 0.001
    0x3F, 0x19, 0x99, 0x9A,                          // 0.6
};

// Values are compared by their bytes, so -0 and 0 differ and a subnormal must survive exactly; the
// format version is not compared.
void expectSamePreset(const vsthost::PresetFile& actual, const vsthost::PresetFile& expected) {
    EXPECT_EQ(actual.effectId, expected.effectId);
    EXPECT_EQ(actual.effectVersion, expected.effectVersion);
    EXPECT_EQ(actual.programName, expected.programName);
    ASSERT_EQ(actual.values.size(), expected.values.size());
    for (std::size_t i = 0; i < actual.values.size(); ++i)
        EXPECT_EQ(std::memcmp(&actual.values[i], &expected.values[i], sizeof(float)), 0) << "value " << i;
}

// The header takes 56 bytes and each value 4, so 10 values give 96; the size field says 88 because
// it leaves out the magic and itself.
TEST(PresetFileTest, WriterLaysOutTheFileByteForByte) {
    Bytes bytes;
    std::string error;
    ASSERT_TRUE(vsthost::encodePresetFile(kFixturePreset, bytes, error)) << error;
    EXPECT_EQ(bytes, kFixtureBytes);
    EXPECT_EQ(bytes.size(), vsthost::presetFileBytes(10));
}

TEST(PresetFileTest, ReaderTakesBackWhatTheWriterWrote) {
    struct Case {
        const char* what;
        vsthost::PresetFile preset;
    };
    // 27 bytes is the longest name that leaves room for its zero in the 28-byte field; the others
    // cover a negative id, no values and a subnormal.
    const Case cases[] = {
        {"the fixture", kFixturePreset},
        {"a name of 27 bytes, the longest with room for its zero", {-7, 3, std::string(27, 'x'), {0.5f}}},
        {"no parameters, empty name", {0x01020304, 0, "", {}}},
        {"smallest and largest values", {1, 1, "edges", {0.0f, std::numeric_limits<float>::denorm_min(), 1.0f}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes bytes;
        std::string error;
        ASSERT_TRUE(vsthost::encodePresetFile(c.preset, bytes, error)) << error;
        vsthost::PresetFile read;
        ASSERT_TRUE(vsthost::decodePresetFile(bytes.data(), bytes.size(), read, error)) << error;
        expectSamePreset(read, c.preset);
    }
}

TEST(PresetFileTest, WriterRefusesWhatTheFormatCannotHold) {
    Bytes bytes{1, 2, 3};
    std::string error;
    vsthost::PresetFile longName = kFixturePreset;
    longName.programName = std::string(28, 'n');
    EXPECT_FALSE(vsthost::encodePresetFile(longName, bytes, error));
    EXPECT_NE(error.find("longer than 27 bytes"), std::string::npos) << error;
}

// A copy of the bytes with the four characters of a literal written at offset; the array reference
// takes the literal's terminator into the type, so string arguments pick this form.
Bytes withWord(Bytes bytes, std::size_t offset, const char (&code)[5]) {
    std::memcpy(bytes.data() + offset, code, 4);
    return bytes;
}

// Writes most significant byte first, e.g. 0x00FF1234 becomes 00 FF 12 34.
Bytes withWord(Bytes bytes, std::size_t offset, std::uint32_t word) {
    for (int i = 0; i < 4; ++i) bytes[offset + i] = static_cast<unsigned char>(word >> (24 - 8 * i));
    return bytes;
}

// The values start right after the header, so value 3 sits at 56 + 12 = 68.
Bytes withValue(Bytes bytes, int index, float value) {
    std::uint32_t word;
    std::memcpy(&word, &value, sizeof(word));
    return withWord(std::move(bytes), vsthost::kPresetHeaderBytes + 4 * index, word);
}

Bytes cut(Bytes bytes, std::size_t size) {
    bytes.resize(size);
    return bytes;
}

// Offsets touched: 0 the magic, 4 the size field, 8 the kind, 12 the format version, 24 the count.
// A bank cut to 20 bytes still reports being a bank, so the kind is judged before the length.
TEST(PresetFileTest, ReaderRefusesDamagedAndOtherFilesWithOneLine) {
    struct Case {
        const char* what;
        Bytes bytes;
        const char* errorHas;
    };
    // One byte past the 96 the count calls for.
    Bytes longer = kFixtureBytes;
    longer.push_back(0);
    const Case cases[] = {
        {"empty file", {}, "truncated"},
        {"a wave file", withWord(kFixtureBytes, 0, "RIFF"), "starts with 'RIFF', not 'CcnK'"},
        {"magic of binary bytes", withWord(kFixtureBytes, 0, 0x00FF1234u), "starts with 0x00FF1234"},
        {"a bank of parameter values", withWord(kFixtureBytes, 8, "FxBk"), "a bank of programs ('FxBk')"},
        {"a bank chunk", withWord(kFixtureBytes, 8, "FBCh"), "a bank of programs ('FBCh')"},
        {"a short bank chunk", cut(withWord(kFixtureBytes, 8, "FBCh"), 20), "a bank of programs ('FBCh')"},
        {"an opaque program chunk", withWord(kFixtureBytes, 8, "FPCh"), "opaque chunk"},
        {"an unknown kind", withWord(kFixtureBytes, 8, "Abcd"), "unknown kind of preset 'Abcd'"},
        {"format version 2", withWord(kFixtureBytes, 12, 2u), "format version 2"},
        {"cut inside the magic", cut(kFixtureBytes, 3), "truncated: 3 bytes"},
        {"cut inside the header", cut(kFixtureBytes, 40), "truncated: 40 bytes"},
        {"header alone", cut(kFixtureBytes, 56), "truncated: 56 bytes, 10 parameters take 96"},
        {"cut inside the last value", cut(kFixtureBytes, 95), "truncated: 95 bytes"},
        {"a byte after the values", longer, "1 bytes follow"},
        {"size field disagrees with the count", withWord(kFixtureBytes, 4, 92u), "size field says 92"},
        {"count disagrees with the size field", withWord(kFixtureBytes, 24, 11u), "size field says 88"},
        {"an absurd count", withWord(kFixtureBytes, 24, 0x7FFFFFFFu), "claims 2147483647 parameters"},
        {"a negative count", withWord(kFixtureBytes, 24, 0xFFFFFFFFu), "claims 4294967295 parameters"},
        {"a value above 1", withValue(kFixtureBytes, 3, 1.5f), "parameter 3 holds 1.5"},
        {"a negative value", withValue(kFixtureBytes, 0, -0.25f), "parameter 0 holds -0.25"},
        {"a NaN value", withValue(kFixtureBytes, 9, std::nanf("")), "parameter 9 holds nan"},
        {"an infinite value", withValue(kFixtureBytes, 2, INFINITY), "parameter 2 holds inf"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A name set beforehand shows whether a refused read wrote into the preset.
        vsthost::PresetFile preset = kFixturePreset;
        preset.programName = "untouched";
        std::string error;
        EXPECT_FALSE(vsthost::decodePresetFile(c.bytes.data(), c.bytes.size(), preset, error));
        EXPECT_NE(error.find(c.errorHas), std::string::npos) << error;
        // No newline: each error is a single line.
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
        EXPECT_EQ(preset.programName, "untouched") << "a refused file changes nothing";
    }
}

TEST(PresetFileTest, FilesRoundTripAndReadErrorsNameThePath) {
    const std::string path = ::testing::TempDir() + "preset_file_test.fxp";
    std::string error;
    ASSERT_TRUE(vsthost::writePresetFile(path, kFixturePreset, error)) << error;
    vsthost::PresetFile read;
    ASSERT_TRUE(vsthost::readPresetFile(path, read, error)) << error;
    expectSamePreset(read, kFixturePreset);

    // Overwrites the good file with four bytes so that reading fails on content, not on opening.
    std::FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fwrite("FxBk", 1, 4, file);
    std::fclose(file);
    EXPECT_FALSE(vsthost::readPresetFile(path, read, error));
    // The error must begin with the path and a colon.
    EXPECT_EQ(error.rfind(path + ": ", 0), 0u) << error;
    std::remove(path.c_str());

    // The file is gone now, so this read fails on opening.
    EXPECT_FALSE(vsthost::readPresetFile(path, read, error));
    EXPECT_EQ(error, path + ": No such file or directory");
    EXPECT_FALSE(vsthost::writePresetFile(::testing::TempDir() + "no/such/folder.fxp", kFixturePreset, error));
    EXPECT_NE(error.find("no/such/folder.fxp"), std::string::npos) << error;
}

class PresetModuleTest : public ModuleTest {};

// The factory presets are built with these identity constants, so the record must carry the same
// id, version and count.
TEST_F(PresetModuleTest, FactoryPresetsAreMadeForThisModule) {
    EXPECT_EQ(record->uniqueID, kMorvexId);
    EXPECT_EQ(record->version, kEffectVersion);
    EXPECT_EQ(record->numParams, kNumParams);
}

TEST_F(PresetModuleTest, AppliedPresetSetsEveryValueAndTheProgramName) {
    // At least eight factory presets are expected.
    ASSERT_GE(kFactoryPresets.size(), 8u);
    for (const auto& factory : kFactoryPresets) {
        SCOPED_TRACE(factory.name);
        const vsthost::PresetFile preset{kMorvexId, kEffectVersion, factory.name,
                                         {factory.values.begin(), factory.values.end()}};
        std::string error;
        ASSERT_TRUE(vsthost::presetFitsEffect(preset, *record, error)) << error;
        vsthost::applyPreset(*effect, preset);
        // Each value must come back exactly as stored, with no rounding or clamping on the way.
        for (VstInt32 i = 0; i < kNumParams; ++i) EXPECT_EQ(effect->getParameter(i), factory.values[i]) << i;
        EXPECT_EQ(effect->programName(), factory.name);
    }
}

TEST_F(PresetModuleTest, PresetsOfOtherEffectsDoNotFit) {
    struct Case {
        const char* what;
        vsthost::PresetFile preset;
        const char* errorHas;
    };
    // The cases cover a foreign id and a value count one short or one over; both ids appear in the
    // error as four-character codes.
    const Case cases[] = {
        {"another effect's id", {0x4162636B, 1, "x", std::vector<float>(10, 0.5f)},
         "the effect with id 'Abck', this one's is 'TwMv'"},
        {"one value short", {kMorvexId, 1, "x", std::vector<float>(9, 0.5f)}, "holds 9 parameter values"},
        {"one value more", {kMorvexId, 1, "x", std::vector<float>(11, 0.5f)}, "holds 11 parameter values"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string error;
        EXPECT_FALSE(vsthost::presetFitsEffect(c.preset, *record, error));
        EXPECT_NE(error.find(c.errorHas), std::string::npos) << error;
    }
}

}  // namespace
