/*
 * Decodes a recording through libsndfile, from a path or from bytes in memory, and hands it back
 * as mono float samples one piece at a time. Open and OpenBytes both fill a Handle and copy the
 * header's rate, channel count and frame count. Both then go through Opened, which rejects
 * out-of-range headers and drops the handle on failure. Read reuses two member buffers, so each
 * call overwrites the vector the previous call returned. LooksLikeRecording checks magic bytes
 * without opening anything, and Origination reads the bext chunk of the open file.
 */
#include "audio/recording_reader.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>

#include <sndfile.h>

namespace orvens::audio {

namespace {

// Beyond these the file is taken for damaged: no radio records them.
constexpr int kMaxChannels = 16;
constexpr int kMinRate = 4000;
constexpr int kMaxRate = 768000;

// A read position over a borrowed byte view; the callbacks below keep Position within
// 0..Bytes.size().
struct MemoryFile {
    std::string_view Bytes;
    sf_count_t Position = 0;
};

sf_count_t MemoryLength(void* user)
{
    return static_cast<sf_count_t>(static_cast<MemoryFile*>(user)->Bytes.size());
}

sf_count_t MemorySeek(sf_count_t offset, int whence, void* user)
{
    auto* m = static_cast<MemoryFile*>(user);
    const auto size = static_cast<sf_count_t>(m->Bytes.size());
    sf_count_t to = offset;
    if (whence == SEEK_CUR)
        to = m->Position + offset;
    else if (whence == SEEK_END)
        to = size + offset;
    // Out-of-range targets are clamped rather than refused: on 100 bytes, SEEK_END with -4 gives
    // 96, and a SEEK_CUR past the end gives 100.
    m->Position = std::clamp<sf_count_t>(to, 0, size);
    return m->Position;
}

sf_count_t MemoryRead(void* into, sf_count_t count, void* user)
{
    auto* m = static_cast<MemoryFile*>(user);
    const auto size = static_cast<sf_count_t>(m->Bytes.size());
    // The smaller of what remains and what was asked, never negative: at Position 96 of 100 bytes,
    // a request for 10 copies 4.
    const sf_count_t n =
        std::clamp<sf_count_t>(size - m->Position, 0, std::max<sf_count_t>(count, 0));
    std::memcpy(into, m->Bytes.data() + m->Position, static_cast<std::size_t>(n));
    m->Position += n;
    return n;
}

// The reader only ever opens with SFM_READ, so writes report zero bytes.
sf_count_t MemoryWrite(const void*, sf_count_t, void*) { return 0; }
sf_count_t MemoryTell(void* user) { return static_cast<MemoryFile*>(user)->Position; }

bool Digits(const char* s, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i) {
        if (s[i] < '0' || s[i] > '9')
            return false;
    }
    return true;
}

}  // namespace

// Keeps Memory and Io at a fixed address for as long as File is open, since sf_open_virtual is
// handed pointers to both; the destructor body closes the file before those members go.
struct RecordingReader::Handle {
    SNDFILE* File = nullptr;
    MemoryFile Memory;
    SF_VIRTUAL_IO Io{};
    ~Handle()
    {
        if (File)
            sf_close(File);
    }
};

bool LooksLikeRecording(std::string_view b)
{
    // False rather than out of range when the view is shorter than at plus the magic's length.
    const auto starts = [b](std::string_view magic, std::size_t at = 0) {
        return b.size() >= at + magic.size() && b.substr(at, magic.size()) == magic;
    };
    return ((starts("RIFF") || starts("RF64") || starts("RIFX")) && starts("WAVE", 8)) ||
           starts("fLaC") || starts("OggS") ||
           (starts("FORM") && (starts("AIFF", 8) || starts("AIFC", 8))) || starts("caff") ||
           starts(".snd") || starts(std::string_view("riff\x2e\x91\xcf\x11", 8));
}

bool FileLooksLikeRecording(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    char head[16] = {};
    // A missing or unreadable file reads nothing, so gcount is 0 and the empty view matches no
    // magic; a file shorter than 16 bytes is tested on what was read.
    in.read(head, sizeof head);
    return LooksLikeRecording(std::string_view(head, static_cast<std::size_t>(in.gcount())));
}

RecordingReader::RecordingReader() = default;
RecordingReader::~RecordingReader() = default;

bool RecordingReader::Open(const std::string& path, std::string& error)
{
    handle_ = std::make_unique<Handle>();
    SF_INFO info{};
    handle_->File = sf_open(path.c_str(), SFM_READ, &info);
    if (!handle_->File) {
        // With a null handle, sf_strerror gives the error of the last failed open.
        error = sf_strerror(nullptr);
        handle_.reset();
        return false;
    }
    rate_ = info.samplerate;
    channels_ = info.channels;
    frames_ = info.frames;
    // Opened may still refuse the header, which leaves handle_ null so that Read and Origination
    // return nothing.
    return Opened(error);
}

bool RecordingReader::OpenBytes(std::string_view bytes, std::string& error)
{
    handle_ = std::make_unique<Handle>();
    handle_->Memory.Bytes = bytes;
    handle_->Io = {MemoryLength, MemorySeek, MemoryRead, MemoryWrite, MemoryTell};
    SF_INFO info{};
    handle_->File = sf_open_virtual(&handle_->Io, SFM_READ, &info, &handle_->Memory);
    if (!handle_->File) {
        error = sf_strerror(nullptr);
        handle_.reset();
        return false;
    }
    rate_ = info.samplerate;
    channels_ = info.channels;
    frames_ = info.frames;
    return Opened(error);
}

bool RecordingReader::Opened(std::string& error)
{
    if (channels_ < 1 || channels_ > kMaxChannels) {
        error = "unsupported number of channels";
    } else if (rate_ < kMinRate || rate_ > kMaxRate) {
        error = "unsupported sample rate";
    } else {
        // Integer samples are scaled to -1..1; floats are taken as they are, never clipped.
        sf_command(handle_->File, SFC_SET_NORM_FLOAT, nullptr, SF_TRUE);
        // A negative count or SF_COUNT_MAX means the header gave no length; Frames() then reports
        // 0, and so does Duration().
        if (frames_ < 0 || frames_ == SF_COUNT_MAX)
            frames_ = 0;
        return true;
    }
    handle_.reset();
    return false;
}

const std::vector<float>& RecordingReader::Read(std::size_t frames)
{
    mono_.clear();
    if (!handle_ || frames == 0)
        return mono_;
    const auto channels = static_cast<std::size_t>(channels_);
    // Resized rather than rebuilt, so once the buffer is large enough later calls reuse its
    // storage.
    interleaved_.resize(frames * channels);
    const sf_count_t got =
        sf_readf_float(handle_->File, interleaved_.data(), static_cast<sf_count_t>(frames));
    if (got <= 0)
        return mono_;
    mono_.resize(static_cast<std::size_t>(got));
    // Channels are averaged: a stereo frame of 0.5 and -0.1 gives 0.2.
    const float scale = 1.0f / static_cast<float>(channels);
    for (std::size_t i = 0; i < mono_.size(); ++i) {
        float sum = 0;
        for (std::size_t c = 0; c < channels; ++c)
            sum += interleaved_[i * channels + c];
        // A damaged float file may hold infinities or NaN: silence them.
        mono_[i] = std::isfinite(sum) ? sum * scale : 0.0f;
    }
    return mono_;
}

std::optional<std::string> RecordingReader::Origination() const
{
    if (!handle_)
        return std::nullopt;
    SF_BROADCAST_INFO bext{};
    if (sf_command(handle_->File, SFC_GET_BROADCAST_INFO, &bext, sizeof bext) != SF_TRUE)
        return std::nullopt;
    // The bext fields are fixed-size and not null-terminated, so exactly 10 date and 8 time
    // characters are used, and only the digit positions are checked.
    const char* d = bext.origination_date;  // yyyy-mm-dd (some writers use other separators)
    const char* t = bext.origination_time;  // hh:mm:ss
    if (!Digits(d, 4) || !Digits(d + 5, 2) || !Digits(d + 8, 2) || !Digits(t, 2) ||
        !Digits(t + 3, 2) || !Digits(t + 6, 2))
        return std::nullopt;
    std::string iso(d, 10);
    // Separators are overwritten, so a date written 2024/03/05 becomes 2024-03-05, in the form
    // ParseStartTime accepts.
    iso[4] = iso[7] = '-';
    iso += 'T';
    iso.append(t, 8);
    iso[13] = iso[16] = ':';
    return iso;
}

}  // namespace orvens::audio
