// A small LV2 host for the tests and benchmarks: loads a built LV2 binary through the
// platform loader and drives one instance as LV2 hosts do: every port connected, controls
// written before run().
#pragma once

#include <lv2/core/lv2.h>

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "shared_library.h"
#include "../lv2/ports.h"

// Holds the loaded library open for as long as descriptors taken from it are in use. On failure
// entry stays null and error says why.
class Lv2Library {
public:
    // Fails the calling test (through the returned null descriptor) if anything is missing.
    explicit Lv2Library(const std::string& path) {
        library = vsthost::SharedLibrary::open(path, error);
        if (!library) return;
        entry = reinterpret_cast<LV2_Descriptor_Function>(library->symbol("lv2_descriptor"));
        if (!entry) error = path + ": no lv2_descriptor";
    }
    // Gives null when loading failed, and also when entry has no plug-in at that index.
    const LV2_Descriptor* descriptor(std::uint32_t index) const { return entry ? entry(index) : nullptr; }
    std::string error;

private:
    std::unique_ptr<vsthost::SharedLibrary> library;
    LV2_Descriptor_Function entry = nullptr;
};

struct Lv2Stereo {
    std::vector<float> left, right;
};

class Lv2Instance {
public:
    // The instance gets an empty bundle path and a feature list holding only its terminator.
    // Controls take their defaults before being connected, so the first run reads defaults. Every
    // control port and the enabled port are connected before activate.
    explicit Lv2Instance(const LV2_Descriptor* d, double rate = 44100.0) : descriptor(d) {
        const LV2_Feature* const features[] = {nullptr};
        handle = descriptor->instantiate(descriptor, rate, "", features);
        for (int i = 0; i < kNumParams; ++i) controls[i] = kParameters[i].defaultValue;
        for (int i = 0; i < kNumParams; ++i)
            descriptor->connect_port(handle, kLv2FirstControl + static_cast<std::uint32_t>(i), &controls[i]);
        descriptor->connect_port(handle, kLv2EnabledPort, &enabled);
        if (descriptor->activate) descriptor->activate(handle);
    }
    ~Lv2Instance() {
        // Deactivate comes before cleanup, which frees the instance.
        if (descriptor->deactivate) descriptor->deactivate(handle);
        descriptor->cleanup(handle);
    }
    Lv2Instance(const Lv2Instance&) = delete;
    Lv2Instance& operator=(const Lv2Instance&) = delete;

    // Reports whether instantiate returned a handle.
    bool valid() const { return handle != nullptr; }
    void connectAudio(const float* inL, const float* inR, float* outL, float* outR) {
        // connect_port takes a non-const pointer, but the plug-in only reads its input ports.
        descriptor->connect_port(handle, kLv2FirstAudioIn, const_cast<float*>(inL));
        descriptor->connect_port(handle, kLv2FirstAudioIn + 1, const_cast<float*>(inR));
        descriptor->connect_port(handle, kLv2FirstAudioOut, outL);
        descriptor->connect_port(handle, kLv2FirstAudioOut + 1, outR);
    }
    void run(std::uint32_t frames) { descriptor->run(handle, frames); }
    // Deactivating and then activating again resets the instance the way a host does between uses.
    void cycleActivation() {
        if (descriptor->deactivate) descriptor->deactivate(handle);
        if (descriptor->activate) descriptor->activate(handle);
    }
    // The whole signal through, in blocks of `block` frames.
    Lv2Stereo process(const Lv2Stereo& in, std::uint32_t block = 512) {
        Lv2Stereo out{std::vector<float>(in.left.size()), std::vector<float>(in.right.size())};
        // Ports are connected again for each block because the buffer offsets move. For 1000
        // frames and a block of 512, this runs 512 and then 488. Both channels take their length
        // from the left one.
        for (std::size_t start = 0; start < in.left.size(); start += block) {
            const auto n = static_cast<std::uint32_t>(std::min<std::size_t>(block, in.left.size() - start));
            connectAudio(&in.left[start], &in.right[start], &out.left[start], &out.right[start]);
            run(n);
        }
        return out;
    }

    // The plug-in's ports point into controls and enabled, so tests change parameters by writing
    // here between runs. Copying is deleted, so these addresses stay valid for the whole lifetime
    // of the instance.
    std::array<float, kNumParams> controls{};
    float enabled = 1.0f;

private:
    const LV2_Descriptor* descriptor;
    LV2_Handle handle = nullptr;
};
