// The byte-order mark detection and UTF-16 decoding of text files over arbitrary bytes, fed in
// pieces cut where the first byte says: the pieces change nothing, UTF-16 decodes as Qt
// decodes it (with U+FFFD for what Qt keeps broken), UTF-8 passes through, and valid UTF-8
// survives the trip through UTF-16 in either byte order.

#include <cstdint>
#include <string>
#include <string_view>

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringDecoder>

#include "decoding/text_encoding.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

using namespace orvens;
using fuzz::Check;

std::string Decode(std::string_view bytes, std::uint8_t cuts, TextEncoding* encoding = nullptr)
{
    TextDecoder decoder;
    std::string utf8;
    // Up to three cuts, at places the bits of `cuts` choose.
    std::size_t at = 0;
    for (int i = 0; i < 3; ++i) {
        const std::size_t step = (cuts >> (2 * i)) & 3;
        const std::size_t take = std::min(step * (1 + i), bytes.size() - at);
        utf8 += decoder.Feed(bytes.substr(at, take));
        at += take;
    }
    utf8 += decoder.Feed(bytes.substr(at));
    utf8 += decoder.Finish();
    if (encoding)
        *encoding = decoder.Encoding();
    return utf8;
}

std::string Utf8Of(const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    return std::string(utf8.constData(), static_cast<std::size_t>(utf8.size()));
}

std::string Utf16File(const QString& text, bool littleEndian)
{
    return fuzz::Utf16File(std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()),
                                               static_cast<std::size_t>(text.size())),
                           littleEndian);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    const std::uint8_t cuts = data[0];
    const std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);

    TextEncoding encoding = TextEncoding::Utf8;
    const std::string utf8 = Decode(input, cuts, &encoding);
    Check(utf8 == Utf8FromFileBytes(input), "pieces decode as the whole");

    if (encoding == TextEncoding::Utf8) {
        const std::string_view expected =
            input.starts_with("\xEF\xBB\xBF") ? input.substr(3) : input;
        Check(utf8 == expected, "UTF-8 passes through, without its mark");
        Check(!input.starts_with("\xFF\xFE") && !input.starts_with("\xFE\xFF"),
              "a UTF-16 mark is never missed");
    } else {
        const bool littleEndian = encoding == TextEncoding::Utf16Le;
        Check(input.starts_with(littleEndian ? "\xFF\xFE" : "\xFE\xFF"), "the mark decides");
        Check(fuzz::IsUtf8(utf8), "UTF-16 becomes valid UTF-8");
        const std::string_view units = input.substr(2);
        // Only the first mark is one: a second is a character, which Qt would drop too.
        QStringDecoder qt(littleEndian ? QStringConverter::Utf16LE : QStringConverter::Utf16BE,
                          QStringConverter::Flag::ConvertInitialBom);
        const QString text =
            qt.decode(QByteArrayView(units.data(), static_cast<qsizetype>(units.size())));
        // Qt keeps lone surrogates in its text and drops an odd last byte silently.
        QString whole;  // lone surrogates as U+FFFD; not fromUcs4, which drops a mark
        for (const uint c : text.toUcs4())
            whole.append(QChar::fromUcs4(c));
        std::string expected = Utf8Of(whole);
        if (units.size() % 2 != 0)
            expected += "\xEF\xBF\xBD";
        Check(utf8 == expected, "UTF-16 decodes as Qt decodes it");
    }

    // Valid UTF-8 through UTF-16 and back, in both byte orders; and to UTF-16 as Qt makes it.
    if (fuzz::IsUtf8(input)) {
        // Qt's own UTF-8 reader drops a mark; this one keeps every character.
        QStringDecoder fromUtf8(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
        const QString text =
            fromUtf8.decode(QByteArrayView(input.data(), static_cast<qsizetype>(input.size())));
        for (const bool littleEndian : {true, false})
            Check(Decode(Utf16File(text, littleEndian), cuts) == input, "UTF-16 round trip");
        const std::u16string units = Utf16FromUtf8(input);
        Check(units == std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()),
                                           static_cast<std::size_t>(text.size())),
              "UTF-8 to UTF-16 as Qt converts it");
    }
    // Whatever the bytes, UTF-16 from UTF-8 has no lone surrogate.
    const std::u16string units = Utf16FromUtf8(input);
    // QString::fromUtf16 would read a leading U+FFFE as a swapped mark; the view takes units as they are.
    Check(QStringView(units).isValidUtf16(), "UTF-8 becomes valid UTF-16");
    return 0;
}
