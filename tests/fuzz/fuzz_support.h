#pragma once
// What the fuzz targets share: a check that stops the run, a UTF-8 test, and the command-line
// decoder run over a string.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "records/log_decoder.h"

namespace orvens::fuzz {

inline void Check(bool ok, const char* what)
{
    if (!ok) {
        std::fprintf(stderr, "check failed: %s\n", what);
        std::abort();
    }
}

// Well-formed UTF-8 (no overlong forms, surrogates or code points above U+10FFFF).
inline bool IsUtf8(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size()) {
        const auto b = static_cast<unsigned char>(text[i]);
        std::size_t more = 0;
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        if (b < 0x80) {
            more = 0;
        } else if (b >= 0xC2 && b <= 0xDF) {
            more = 1;
        } else if (b >= 0xE0 && b <= 0xEF) {
            more = 2;
            low = b == 0xE0 ? 0xA0 : 0x80;
            high = b == 0xED ? 0x9F : 0xBF;
        } else if (b >= 0xF0 && b <= 0xF4) {
            more = 3;
            low = b == 0xF0 ? 0x90 : 0x80;
            high = b == 0xF4 ? 0x8F : 0xBF;
        } else {
            return false;
        }
        ++i;
        for (std::size_t k = 0; k < more; ++k, ++i) {
            if (i >= text.size())
                return false;
            const auto c = static_cast<unsigned char>(text[i]);
            if (c < low || c > high)
                return false;
            low = 0x80;
            high = 0xBF;
        }
    }
    return true;
}

// UTF-16 code units as the bytes of a file with its byte-order mark.
inline std::string Utf16File(std::u16string_view units, bool littleEndian)
{
    std::string bytes = littleEndian ? "\xFF\xFE" : "\xFE\xFF";
    for (const char16_t unit : units) {
        const char low = static_cast<char>(unit & 0xFF);
        const char high = static_cast<char>(unit >> 8);
        bytes += littleEndian ? low : high;
        bytes += littleEndian ? high : low;
    }
    return bytes;
}

inline std::size_t CountLines(std::string_view text)
{
    std::size_t lines = 0;
    for (const char c : text)
        lines += c == '\n';
    return lines;
}

// The decoder's options from the first byte of an input: which layouts, which format, and
// whether CSV is made safe for spreadsheets.
inline records::DecodeOptions OptionsOf(std::uint8_t choice)
{
    records::DecodeOptions options;
    options.Only = choice % 3 == 0   ? FrameLayout::None
                   : choice % 3 == 1 ? FrameLayout::A
                                     : FrameLayout::B;
    options.Format = (choice >> 2) & 1 ? records::OutputFormat::Jsonl : records::OutputFormat::Csv;
    options.CsvSafe = (choice >> 3) & 1;
    if ((choice >> 1) & 1)
        options.FirstDate = DaysFromCivil(2026, 12, 13);
    return options;
}

// Decodes `input` cut at `cut`, then a second, empty input, with the sequential decoder. A
// small output buffer makes it flush often.
inline std::string RunDecoder(std::string_view input, std::size_t cut,
                              records::DecodeOptions options, std::uint64_t* frames = nullptr)
{
    std::string text;
    records::OutputBuffer out([&text](std::string_view bytes) { return text += bytes, true; }, 128);
    records::LogDecoder decoder(options, out);
    decoder.WriteHeader();
    decoder.Feed(input.substr(0, cut));
    decoder.Feed(input.substr(cut));
    decoder.EndInput();
    decoder.EndInput();
    out.Flush();
    if (frames)
        *frames = decoder.FrameCount();
    return text;
}

}  // namespace orvens::fuzz
