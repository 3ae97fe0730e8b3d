// Who the effect says it is, in every plug-in format.
#pragma once

#include <cstdint>

constexpr const char* kEffectName = "Morvex";
constexpr const char* kProductName = "Morvex";
constexpr const char* kVendorName = "Tarnwick";
constexpr std::int32_t kVendorVersion = 448;
// Four characters; the most significant byte of the 32-bit code is the first one.
constexpr char kUniqueIdCode[5] = "TwMv";
// The version in the VST record, which preset files record beside the unique id.
constexpr std::int32_t kEffectVersion = 1;
// Hosts keep sessions by this name: it never changes, whatever else does.
constexpr const char* kLv2Uri = "urn:tarnwick:morvex";
constexpr const char* kLicenseUri = "http://opensource.org/licenses/MIT";
