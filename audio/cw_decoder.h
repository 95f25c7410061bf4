#pragma once
// A streaming CW decoder: samples are pushed in as they come (a file's or a sound card's),
// decoder lines come out, one per transmission, each character with how sure it is. It finds
// the tones in the band itself, follows each one's drift and speed, and reads a line that
// holds a beacon frame as that frame's layout says (its marker, its length, its hexadecimal
// positions).

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "audio/morse.h"

namespace orvens::audio {

// A character whose likelihood is below this is doubtful.
inline constexpr float kSureConfidence = 0.99f;

struct DecodedLine {
    double Time = 0;                // seconds from the stream's start to its first character
    std::string Text;               // as a CW decoder writes it: letters, digits and spaces
    std::vector<float> Confidence;  // per byte of Text, 0..1 (1 for spaces)
    // For a line that holds a beacon frame: its layout, where it starts in Text, and the
    // likelihood of each of its characters, counted from the marker's first.
    const LayoutTable* Layout = nullptr;
    std::size_t FrameStart = 0;
    std::vector<float> FrameConfidence;
    double ToneHz = 0;
    double Wpm = 0;
    double SnrDb = 0;
};

// The slots (numbered from 0) whose field holds a doubtful character, and whether the title
// does; nothing for a line without a frame.
struct Doubt {
    std::vector<int> Slots;
    bool Title = false;
    bool operator==(const Doubt&) const = default;
};
Doubt DoubtOf(const DecodedLine& line);

// A tone being decoded: what a status line shows.
struct ToneStatus {
    double Hz = 0;
    double Wpm = 0;
    double SnrDb = 0;  // key down, over the noise in 2500 Hz
};

// The band's last spectrum, for a waterfall: dB per bin from LowHz to HighHz.
struct SpectrumRow {
    double Time = 0;
    double LowHz = 0;
    double HighHz = 0;
    std::vector<float> Db;
};

struct DecoderOptions {
    double LowHz = 300;
    double HighHz = 2800;
    int MaxTones = 8;
    // Decode this tone only (a waterfall click); none: every tone found.
    std::optional<double> PinnedHz;
};

class CwDecoder {
public:
    using LineSink = std::function<void(const DecodedLine&)>;

    CwDecoder(double sampleRate, LineSink sink, DecoderOptions options = {});
    ~CwDecoder();
    CwDecoder(const CwDecoder&) = delete;
    CwDecoder& operator=(const CwDecoder&) = delete;

    // Samples in -1..1, in pieces of any size.
    void Push(std::span<const float> samples);
    // Ends the stream: every line still open is written.
    void Finish();

    void PinTone(std::optional<double> hz);
    std::vector<ToneStatus> Status() const;
    const SpectrumRow& Spectrum() const;
    double Time() const;  // seconds of samples pushed

private:
    class Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace orvens::audio
