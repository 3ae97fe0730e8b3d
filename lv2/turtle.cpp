/*
 * Writes the Turtle that describes the LV2 plug-in: the manifest, the plug-in's data with its
 * stereo port groups and every port, and a plain list of port indices and symbols. Ports come from
 * lv2Port in index order, so the index, symbol and name written match what connectPort maps. Each
 * kind of port gets its own properties from a helper, followed by the shared index, symbol and
 * name.
 */
#include "turtle.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "../effect/identity.h"
#include "ports.h"

namespace {

// Only coefficients have an LV2 unit here; for every other unit, no units:unit line is written.
const char* unitUri(ParameterUnit unit) {
    switch (unit) {
        case ParameterUnit::kCoefficient: return "units:coef";
        default: return nullptr;
    }
}

void writeAudioPort(std::ostream& out, const Lv2Port& port) {
    const bool input = port.kind == Lv2PortKind::kAudioIn;
    out << "        a lv2:" << (input ? "Input" : "Output") << "Port , lv2:AudioPort ;\n"
        << "        pg:group <" << kLv2Uri << (input ? "#in" : "#out") << "> ;\n"
        << "        lv2:designation pg:" << (port.which == 0 ? "left" : "right") << " ;\n";
}

void writeControlPort(std::ostream& out, const ParameterInfo& p) {
    out << "        a lv2:InputPort , lv2:ControlPort ;\n";
    // Mode is described as an integer enumeration from 0 to kNumFilterModes - 1, with one scale
    // point per mode name, instead of by its parameter range.
    if (p.display == ParameterDisplay::kModeName) {
        out << "        lv2:portProperty lv2:integer , lv2:enumeration ;\n"
            << "        lv2:default 0 ;\n"
            << "        lv2:minimum 0 ;\n"
            << "        lv2:maximum " << kNumFilterModes - 1 << " ;\n";
        for (std::int32_t m = 0; m < kNumFilterModes; ++m)
            out << "        lv2:scalePoint [ rdfs:label " << turtleString(kFilterModeNames[m]) << " ; rdf:value " << m
                << " ] ;\n";
        return;
    }
    out << "        lv2:default " << turtleDecimal(p.defaultValue) << " ;\n"
        << "        lv2:minimum " << turtleDecimal(p.minimum) << " ;\n"
        << "        lv2:maximum " << turtleDecimal(p.maximum) << " ;\n";
    if (const char* unit = unitUri(p.unit)) out << "        units:unit " << unit << " ;\n";
}

void writeEnabledPort(std::ostream& out) {
    out << "        a lv2:InputPort , lv2:ControlPort ;\n"
        << "        lv2:designation lv2:enabled ;\n"
        << "        lv2:portProperty lv2:integer , lv2:toggled ;\n"
        << "        lv2:default 1 ;\n"
        << "        lv2:minimum 0 ;\n"
        << "        lv2:maximum 1 ;\n";
}

}  // namespace

std::string turtleDecimal(float v) {
    char text[32];
    // Tries 1 to 9 significant digits and keeps the first that reads back as the same float; 9
    // digits always round-trip a float. For 0.1f, "%.1g" already gives "0.1".
    for (int digits = 1; digits <= 9; ++digits) {
        std::snprintf(text, sizeof text, "%.*g", digits, static_cast<double>(v));
        if (std::strtof(text, nullptr) == v) break;
    }
    std::string s = text;
    // Turtle reads bare digits as an integer, so 2.0f, printed as "2", becomes "2.0". An exponent
    // form such as "1e-05" is left as it is.
    if (s.find_first_of(".eE") == std::string::npos) s += ".0";
    return s;
}

std::string turtleString(const char* text) { return std::string("\"") + text + "\""; }

// The binary and the plug-in data file are written inside angle brackets exactly as the caller
// passes them.
void writeLv2Manifest(std::ostream& out, const std::string& binary, const std::string& pluginData) {
    out << "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
        << "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n\n"
        << "<" << kLv2Uri << ">\n"
        << "    a lv2:Plugin ;\n"
        << "    lv2:binary <" << binary << "> ;\n"
        << "    rdfs:seeAlso <" << pluginData << "> .\n";
}

void writeLv2Plugin(std::ostream& out) {
    out << "@prefix doap: <http://usefulinc.com/ns/doap#> .\n"
        << "@prefix foaf: <http://xmlns.com/foaf/0.1/> .\n"
        << "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
        << "@prefix pg: <http://lv2plug.in/ns/ext/port-groups#> .\n"
        << "@prefix rdf: <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n"
        << "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
        << "@prefix units: <http://lv2plug.in/ns/extensions/units#> .\n\n";
    out << "<" << kLv2Uri << "#in>\n"
        << "    a pg:InputGroup , pg:StereoGroup ;\n"
        << "    lv2:symbol \"in\" ;\n"
        << "    rdfs:label \"Input\" .\n\n"
        << "<" << kLv2Uri << "#out>\n"
        << "    a pg:OutputGroup , pg:StereoGroup ;\n"
        << "    lv2:symbol \"out\" ;\n"
        << "    rdfs:label \"Output\" .\n\n";
    out << "<" << kLv2Uri << ">\n"
        << "    a lv2:Plugin , lv2:DistortionPlugin , doap:Project ;\n"
        << "    doap:name " << turtleString(kEffectName) << " ;\n"
        << "    doap:license <" << kLicenseUri << "> ;\n"
        << "    doap:maintainer [ a foaf:Organization ; foaf:name " << turtleString(kVendorName) << " ] ;\n"
        << "    rdfs:comment \"Stereo distortion: a sine wave-shaper, a resonant state-variable filter "
           "(low-pass, high-pass, band-pass, notch or peak) whose cutoff an envelope follower can open, "
           "a soft clipper and an output gain.\" ;\n"
        // The vendor version is even, which LV2 reads as a release.
        << "    lv2:minorVersion " << kVendorVersion << " ;\n"
        << "    lv2:microVersion 0 ;\n"
        << "    lv2:optionalFeature lv2:hardRTCapable ;\n"
        << "    pg:mainInput <" << kLv2Uri << "#in> ;\n"
        << "    pg:mainOutput <" << kLv2Uri << "#out> ;\n"
        << "    lv2:port";
    // The first port opens with " [" and the rest with " , [". The " ." after the loop ends the
    // plug-in statement.
    for (std::uint32_t index = 0; index < kLv2NumPorts; ++index) {
        const Lv2Port port = lv2Port(index);
        out << (index == 0 ? " [\n" : " , [\n");
        switch (port.kind) {
            case Lv2PortKind::kAudioIn:
            case Lv2PortKind::kAudioOut: writeAudioPort(out, port); break;
            case Lv2PortKind::kControl: writeControlPort(out, kParameters[port.which]); break;
            case Lv2PortKind::kEnabled: writeEnabledPort(out); break;
        }
        out << "        lv2:index " << index << " ;\n"
            << "        lv2:symbol " << turtleString(port.symbol) << " ;\n"
            << "        lv2:name " << turtleString(port.name) << "\n"
            << "    ]";
    }
    out << " .\n";
}

// One line per port, "index symbol", in the same order as the ports in the bundle.
void writeLv2PortList(std::ostream& out) {
    for (std::uint32_t index = 0; index < kLv2NumPorts; ++index) out << index << ' ' << lv2Port(index).symbol << '\n';
}
