// The recording reader and the CW decoder over arbitrary bytes: any header, any samples. The
// first byte chooses whether the bytes are a file for the reader or samples straight for the
// decoder (at a rate the next byte chooses). Lines that come out must be well formed, frames
// of their layout's full length; memory stays bounded (libFuzzer's -rss_limit_mb).

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "audio/cw_decoder.h"
#include "audio/recording_reader.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

using namespace orvens;
using fuzz::Check;

void CheckLine(const audio::DecodedLine& line)
{
    Check(line.Confidence.size() == line.Text.size(), "a confidence per character");
    for (const char c : line.Text)
        Check(c == ' ' || audio::SymbolOf(c) >= 0, "letters of the Morse alphabet and spaces");
    for (const float f : line.Confidence)
        Check(f >= 0 && f <= 1, "confidence within 0..1");
    if (line.Layout)
        Check(static_cast<int>(line.FrameConfidence.size()) == line.Layout->FrameLength,
              "a frame holds its full length");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 2, size - 2);
    if (data[0] & 1) {
        audio::RecordingReader reader;
        std::string error;
        if (!reader.OpenBytes(bytes, error))
            return 0;
        audio::CwDecoder decoder(reader.SampleRate(), CheckLine);
        // A header may announce hours: a few seconds of whatever it holds are enough.
        std::size_t read = 0;
        while (read < static_cast<std::size_t>(reader.SampleRate()) * 4) {
            const std::vector<float>& piece = reader.Read(4096);
            if (piece.empty())
                break;
            read += piece.size();
            decoder.Push(piece);
        }
        decoder.Finish();
        return 0;
    }
    static constexpr double kRates[] = {4000, 8000, 11025, 44100, 48000, 192000};
    audio::CwDecoder decoder(kRates[data[1] % std::size(kRates)], CheckLine);
    std::vector<float> samples(bytes.size() / sizeof(float));
    if (!samples.empty())  // an empty vector's data() may be null, which memcpy must not get
        std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(float));
    // Each sample held for a while, so that short inputs still make tones and keys.
    std::vector<float> held;
    for (const float x : samples)
        held.insert(held.end(), 64, std::isfinite(x) ? std::fmod(x, 1.0f) : x);
    decoder.Push(held);
    decoder.Finish();
    return 0;
}
