// The two-core decoder against the sequential one over arbitrary bytes: small pieces, so that
// pieces, pairs and streamed long lines all occur, must change nothing in what is written.
// The first two bytes choose the options, the piece size and where the input is cut. One
// helper thread serves every input, as a thread's start would cost more than the decoding.

#include <cstdint>
#include <string>
#include <string_view>

#include "tests/fuzz/fuzz_support.h"

namespace {

using namespace orvens;

std::string RunParallelDecoder(std::string_view input, std::size_t cut, std::size_t pieceSize,
                               records::DecodeOptions options)
{
    std::string text;
    records::OutputBuffer out([&text](std::string_view bytes) { return text += bytes, true; }, 128);
    static records::HelperThread helper;
    records::ParallelLogDecoder decoder(options, out, pieceSize, &helper);
    decoder.WriteHeader();
    decoder.Feed(input.substr(0, cut));
    decoder.Feed(input.substr(cut));
    decoder.EndInput();
    decoder.EndInput();
    out.Flush();
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    const std::uint8_t choice = data[0];
    const std::string_view input(reinterpret_cast<const char*>(data + 2), size - 2);
    const std::size_t cut = input.size() * data[1] / 255;

    const records::DecodeOptions options = fuzz::OptionsOf(choice);
    // From one byte, where every line is longer than a piece, to most of the input; each pair
    // of pieces is a hand-over between threads, so tiny pieces are the exception.
    const std::size_t step = choice >> 4;
    const std::size_t pieceSize = step * step * 8 + 1;

    fuzz::Check(
        RunParallelDecoder(input, cut, pieceSize, options) == fuzz::RunDecoder(input, cut, options),
        "the two-core decoder writes what the sequential one writes");
    return 0;
}
