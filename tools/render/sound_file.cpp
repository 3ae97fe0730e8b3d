#include "sound_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <iterator>
#include <sstream>
#include <unistd.h>

#include "common.h"

namespace render {
namespace {

// Extensions that libsndfile's own list of types does not name, with their codec.
struct CompressedType {
    const char* extension;
    int format;
};
constexpr CompressedType kCompressedTypes[] = {
    {"ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS},
    {"oga", SF_FORMAT_OGG | SF_FORMAT_VORBIS},
    {"opus", SF_FORMAT_OGG | SF_FORMAT_OPUS},
    {"mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III},
};

bool writable(int format) {
    SF_INFO info{};
    info.samplerate = 48000;
    info.channels = 2;
    info.format = format;
    return sf_format_check(&info) != 0;
}

int majorTypeOf(const std::string& extension) {
    int count = 0;
    sf_command(nullptr, SFC_GET_FORMAT_MAJOR_COUNT, &count, sizeof(count));
    for (int i = 0; i < count; ++i) {
        SF_FORMAT_INFO info{};
        info.format = i;
        sf_command(nullptr, SFC_GET_FORMAT_MAJOR, &info, sizeof(info));
        if (info.extension && extension == info.extension) return info.format;
    }
    return 0;
}

// Lines of libsndfile's header log read "data : 2822400 (should be 49942)" where a chunk's
// announced size exceeds what the file holds. Sizes from 0x7FFF0000 up are what programs
// write when they stream to a pipe and cannot go back to fill the size in: unknown, not
// short.
// In W64 and RF64 files libsndfile checks only the whole file's size ("riff", "Riff size");
// one missing pad byte at the end is no shortfall.
constexpr unsigned long long kStreamedSize = 0x7FFF0000ull;
const char* const kAudioChunks[] = {"data", "SSND", "Data Size"};
const char* const kContainerSizes[] = {"riff", "Riff size"};

std::string shortfall(SNDFILE* file, int format) {
    const int type = format & SF_FORMAT_TYPEMASK;
    const bool containerCounts = type == SF_FORMAT_W64 || type == SF_FORMAT_RF64;
    char log[16384] = {};
    sf_command(file, SFC_GET_LOG_INFO, log, sizeof(log) - 1);
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) {
        const auto colon = line.find(" : ");
        if (colon == std::string::npos) continue;
        const std::string label = trimmed(line.substr(0, colon));
        bool counts = false;
        for (const char* chunk : kAudioChunks) counts = counts || label == chunk;
        for (const char* size : kContainerSizes) counts = counts || (containerCounts && label == size);
        if (!counts) continue;
        unsigned long long announced = 0, present = 0;
        if (std::sscanf(line.c_str() + colon + 3, "%llu (should be %llu)", &announced, &present) != 2) continue;
        if (announced > present + 1 && announced < kStreamedSize)
            return "its header announces " + std::to_string(announced) + " bytes, the file holds " +
                   std::to_string(present);
    }
    return "";
}

// Ogg pages carry a stream serial number that libsndfile draws at random; a fixed one keeps
// renders identical byte for byte. Each page's checksum covers the serial and is redone.
constexpr std::uint32_t kOggSerial = 0x4D727678;

std::uint32_t oggChecksum(const unsigned char* data, std::size_t size) {
    static const auto table = [] {
        std::uint32_t entries[256];
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t r = i << 24;
            for (int bit = 0; bit < 8; ++bit) r = (r & 0x80000000u) ? (r << 1) ^ 0x04C11DB7u : r << 1;
            entries[i] = r;
        }
        return std::vector<std::uint32_t>(entries, entries + 256);
    }();
    std::uint32_t crc = 0;
    for (std::size_t i = 0; i < size; ++i) crc = (crc << 8) ^ table[((crc >> 24) ^ data[i]) & 0xFF];
    return crc;
}

void putLittleEndian(unsigned char* at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<unsigned char>(value >> (8 * i));
}

bool readFully(int fd, unsigned char* data, std::size_t size, off_t at) {
    while (size > 0) {
        const ssize_t got = pread(fd, data, size, at);
        if (got <= 0) return false;
        data += got;
        size -= static_cast<std::size_t>(got);
        at += got;
    }
    return true;
}

// Returns an error text, empty on success.
std::string fixOggSerials(int fd) {
    std::vector<unsigned char> page;
    off_t at = 0;
    unsigned char header[27];
    while (readFully(fd, header, sizeof(header), at)) {
        if (std::memcmp(header, "OggS", 4) != 0) return "not an Ogg page at byte " + std::to_string(at);
        unsigned char lacing[255];
        if (!readFully(fd, lacing, header[26], at + 27)) return "Ogg page cut short";
        std::size_t body = 0;
        for (int i = 0; i < header[26]; ++i) body += lacing[i];
        page.resize(27 + header[26] + body);
        if (!readFully(fd, page.data(), page.size(), at)) return "Ogg page cut short";
        putLittleEndian(&page[14], kOggSerial);
        putLittleEndian(&page[22], 0);
        putLittleEndian(&page[22], oggChecksum(page.data(), page.size()));
        if (pwrite(fd, page.data(), page.size(), at) != static_cast<ssize_t>(page.size())) return std::strerror(errno);
        at += static_cast<off_t>(page.size());
    }
    return "";
}

// Float files of some types keep their PEAK chunk whatever libsndfile is told (RF64), or
// need it (AIFF: without it libsndfile writes an empty file that reads as four frames).
// The chunk holds the time of writing: that time becomes 0. After a 12-byte file header,
// chunks are an id, a size (little-endian in RF64, big-endian in AIFF) and the data padded
// to even length; the audio comes last.
std::string clearPeakTime(int fd, bool bigEndian) {
    off_t at = 12;
    unsigned char chunk[12];
    while (readFully(fd, chunk, sizeof(chunk), at)) {
        if (std::memcmp(chunk, "data", 4) == 0 || std::memcmp(chunk, "SSND", 4) == 0) break;
        if (std::memcmp(chunk, "PEAK", 4) == 0) {
            const unsigned char zero[4] = {};
            if (pwrite(fd, zero, sizeof(zero), at + 12) != sizeof(zero)) return std::strerror(errno);
            break;
        }
        std::uint32_t size = 0;
        for (int i = 0; i < 4; ++i) size |= std::uint32_t(chunk[bigEndian ? 7 - i : 4 + i]) << (8 * i);
        at += 8 + static_cast<off_t>(size) + (size & 1);
    }
    return "";
}

std::string makeReproducible(int fd, int format) {
    switch (format & SF_FORMAT_TYPEMASK) {
        case SF_FORMAT_OGG: return fixOggSerials(fd);
        case SF_FORMAT_RF64: return clearPeakTime(fd, false);
        case SF_FORMAT_AIFF: return clearPeakTime(fd, true);
        default: return "";
    }
}

}  // namespace

OutputFormat outputFormat(const std::string& output, const std::string& sampleFormat, std::optional<double> quality) {
    const std::string base = baseNameOf(output);
    const auto dot = base.find_last_of('.');
    if (dot == std::string::npos || dot + 1 == base.size())
        usageError(output + ": no extension to choose the file type from (.wav, .aiff, .flac, ...)");
    std::string extension = lowered(base.substr(dot + 1));
    if (extension == "aif") extension = "aiff";
    const std::string dotted = "." + extension;

    for (const auto& type : kCompressedTypes) {
        if (extension != type.extension) continue;
        if (!sampleFormat.empty())
            usageError(output + ": " + dotted + " files hold compressed audio; --format does not apply (--quality does)");
        if (!writable(type.format))
            usageError(output + ": the installed libsndfile cannot write " + dotted + " files");
        return {type.format, true, quality, dotted};
    }
    if (quality) usageError(output + ": --quality applies to .ogg, .opus and .mp3 output only");

    const int major = majorTypeOf(extension);
    if (major == 0) usageError(output + ": unknown file type " + dotted + " (use .wav, .aiff, .flac, .ogg, ...)");
    const std::pair<const char*, int> subtypes[] = {
        {"float", SF_FORMAT_FLOAT}, {"pcm24", SF_FORMAT_PCM_24}, {"pcm16", SF_FORMAT_PCM_16}};
    for (const auto& [name, subtype] : subtypes) {
        if (!sampleFormat.empty() && sampleFormat != name) continue;
        if (writable(major | subtype)) return {major | subtype, false, std::nullopt, dotted};
        if (!sampleFormat.empty())
            usageError(output + ": " + dotted + " files cannot hold " + sampleFormat + " samples");
    }
    usageError(output + ": morvex-render cannot write " + dotted + " files");
}

InputFile::InputFile(const std::string& path) : path_(path) {
    const int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0) failure(path + ": " + std::strerror(errno));
    file_.reset(sf_open_fd(fd, SFM_READ, &info_, SF_TRUE));
    if (!file_) failure(path + ": not a sound file that libsndfile can read (" + sf_strerror(nullptr) + ")");
    if (info_.channels > 2)
        failure(path + ": has " + counted(info_.channels, "channel") + "; morvex-render takes mono or stereo");
    const std::string missing = shortfall(file_.get(), info_.format);
    if (!missing.empty()) failure(path + ": the file is cut short: " + missing);
}

long InputFile::read(float* left, float* right, long frames) {
    const int channels = info_.channels;
    buffer_.resize(static_cast<std::size_t>(frames) * channels);
    const sf_count_t got = sf_readf_float(file_.get(), buffer_.data(), frames);
    read_ += got;
    if (got < frames) {
        const bool error = sf_error(file_.get()) != SF_ERR_NO_ERROR;
        const std::string reason = error ? std::string(" (") + sf_strerror(file_.get()) + ")" : "";
        if (info_.frames > 0 && read_ < info_.frames)
            failure(path_ + ": the file is cut short: it announces " + std::to_string(info_.frames) +
                    " frames and ends after " + std::to_string(read_) + reason);
        if (error) failure(path_ + ": cannot read after " + std::to_string(read_) + " frames" + reason);
    }
    for (sf_count_t i = 0; i < got; ++i) {
        left[i] = buffer_[i * channels];
        right[i] = buffer_[i * channels + channels - 1];
    }
    return static_cast<long>(got);
}

OutputFile::OutputFile(int fd, const std::string& name, const OutputFormat& format, int rate)
    : fd_(fd), name_(name), format_(format) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = 2;
    info.format = format.format;
    const int opusRates[] = {8000, 12000, 16000, 24000, 48000};
    if ((format.format & SF_FORMAT_SUBMASK) == SF_FORMAT_OPUS &&
        std::find(std::begin(opusRates), std::end(opusRates), rate) == std::end(opusRates))
        failure(name + ": Opus takes only sample rates of 8000, 12000, 16000, 24000 and 48000 Hz, not " +
                std::to_string(rate) + " Hz (resample the input, or write .ogg)");
    file_.reset(sf_open_fd(fd, SFM_WRITE, &info, SF_FALSE));
    if (!file_) failure(name + ": cannot write: " + sf_strerror(nullptr));
    // Integer samples beyond full scale are clipped rather than wrapped around.
    sf_command(file_.get(), SFC_SET_CLIPPING, nullptr, SF_TRUE);
    // The PEAK chunk of float files carries the time of writing: renders would differ.
    if ((format.format & SF_FORMAT_TYPEMASK) != SF_FORMAT_AIFF)
        sf_command(file_.get(), SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
    if (format.quality) {
        // libsndfile's MP3 encoder refuses its own lowest setting (quality exactly 0); the
        // nearest it takes is a thousandth above.
        double quality = *format.quality;
        double nearest = std::max(quality, 0.001);
        if (!sf_command(file_.get(), SFC_SET_VBR_ENCODING_QUALITY, &quality, sizeof(quality)) &&
            !sf_command(file_.get(), SFC_SET_VBR_ENCODING_QUALITY, &nearest, sizeof(nearest)))
            failure(name + ": libsndfile does not take a quality for " + format.extension + " files");
    }
}

void OutputFile::write(const float* interleaved, long frames) {
    errno = 0;
    if (sf_writef_float(file_.get(), interleaved, frames) != frames) {
        const int error = errno;
        const std::string reason = sf_strerror(file_.get());
        failure(name_ + ": cannot write: " + (error != 0 ? std::strerror(error) : reason));
    }
    written_ += frames;
}

void OutputFile::finish(const std::string& path) {
    errno = 0;
    if (sf_close(file_.release()) != 0) {
        const int error = errno;
        failure(name_ + ": cannot finish the file" + (error != 0 ? std::string(": ") + std::strerror(error) : ""));
    }
    const std::string error = makeReproducible(fd_, format_.format);
    if (!error.empty()) failure(name_ + ": cannot finish the file: " + error);
    // What was written must open: libsndfile leaves some types (FLAC among them) without
    // a header when no frame was written.
    SF_INFO info{};
    SndfileHandle check(sf_open(path.c_str(), SFM_READ, &info), sf_close);
    if (!check && written_ == 0)
        failure(name_ + ": nothing to write: the input has no frames, and libsndfile cannot write an empty " +
                format_.extension + " file (.wav can be empty)");
    if (!check) failure(name_ + ": the written file cannot be read back: " + sf_strerror(nullptr));
}

}  // namespace render
