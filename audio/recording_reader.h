#pragma once
// Reads a recording (WAV, FLAC, Ogg, AIFF... whatever libsndfile reads) as mono samples in
// pieces, so that memory does not grow with the recording's length.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvens::audio {

// True when the first bytes of a file start a recording rather than a text log.
bool LooksLikeRecording(std::string_view firstBytes);
// The same for a file's first bytes; false for what cannot be read.
bool FileLooksLikeRecording(const std::string& path);

class RecordingReader {
public:
    RecordingReader();
    ~RecordingReader();
    RecordingReader(const RecordingReader&) = delete;
    RecordingReader& operator=(const RecordingReader&) = delete;

    // False with `error` set when the file is no recording this reader can decode.
    bool Open(const std::string& path, std::string& error);
    // The same for bytes in memory, which must outlive the reader.
    bool OpenBytes(std::string_view bytes, std::string& error);

    double SampleRate() const { return rate_; }
    int Channels() const { return channels_; }
    // Frames the header announces; 0 when it does not say.
    std::int64_t Frames() const { return frames_; }
    double Duration() const { return rate_ > 0 ? static_cast<double>(frames_) / rate_ : 0; }

    // Up to `frames` samples, the channels mixed down; empty at the end or on an error.
    const std::vector<float>& Read(std::size_t frames = 8192);

    // The Broadcast WAV origination date and time ("YYYY-MM-DDTHH:MM:SS"), when the file has a
    // bext chunk that holds a valid one.
    std::optional<std::string> Origination() const;

private:
    struct Handle;
    bool Opened(std::string& error);

    std::unique_ptr<Handle> handle_;
    double rate_ = 0;
    int channels_ = 0;
    std::int64_t frames_ = 0;
    std::vector<float> interleaved_;
    std::vector<float> mono_;
};

}  // namespace orvens::audio
