// The LV2 bundle's description, written from the parameter table at build time.
#pragma once

#include <ostream>
#include <string>

// manifest.ttl: the plug-in's URI, its binary (a file name inside the bundle) and its data.
void writeLv2Manifest(std::ostream& out, const std::string& binary, const std::string& pluginData);
// The plug-in's data: identity, class, features, port groups and every port.
void writeLv2Plugin(std::ostream& out);
// One "index symbol" line per port, the form in which the port list is kept.
void writeLv2PortList(std::ostream& out);

// The shortest decimal that reads back as the same float, always with a point so that
// Turtle takes it as a decimal rather than an integer.
std::string turtleDecimal(float v);
// A Turtle string of text that holds no quote, backslash or line break.
std::string turtleString(const char* text);
