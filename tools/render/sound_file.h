// Sound files through libsndfile: the input, checked to be whole, and the output, whose type
// follows OUTPUT's extension and whose bytes depend on nothing but the audio.
#pragma once

#include <sndfile.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace render {

struct OutputFormat {
    int format;                     // libsndfile's major type | sample format
    bool compressed;                // Ogg Vorbis, Opus, MP3: --quality applies
    std::optional<double> quality;  // 0 smallest .. 1 best; libsndfile's default if empty
    std::string extension;          // for messages, as ".flac"
};

// The type from OUTPUT's extension; `sampleFormat` is --format (empty: float where the type
// holds it, else the widest integers).
OutputFormat outputFormat(const std::string& output, const std::string& sampleFormat, std::optional<double> quality);

using SndfileHandle = std::unique_ptr<SNDFILE, int (*)(SNDFILE*)>;

// A mono or stereo input file. Refuses one whose header announces more audio than the file
// holds: a cut-off download or copy must not pass for the whole recording.
class InputFile {
public:
    explicit InputFile(const std::string& path);
    int rate() const { return info_.samplerate; }
    long long frames() const { return info_.frames; }

    // Fills up to `frames` frames of both channels (mono feeds both); fewer only at the end.
    long read(float* left, float* right, long frames);

private:
    std::string path_;
    SF_INFO info_{};
    SndfileHandle file_{nullptr, sf_close};
    std::vector<float> buffer_;
    long long read_ = 0;
};

// Stereo output into an open file descriptor (the temporary output).
class OutputFile {
public:
    OutputFile(int fd, const std::string& name, const OutputFormat& format, int rate);
    void write(const float* interleaved, long frames);
    // Completes the file and reads its header back. Throws Failure with the reason.
    void finish(const std::string& path);

private:
    int fd_;
    std::string name_;
    OutputFormat format_;
    SndfileHandle file_{nullptr, sf_close};
    long long written_ = 0;
};

}  // namespace render
