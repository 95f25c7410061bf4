// conf.ini's reader over arbitrary bytes: whatever the file holds, the values it takes are
// well formed, and neither the kind of line end nor UTF-16 changes anything.

#include <cstdint>
#include <string>
#include <string_view>

#include <QByteArray>

#include "configuration/configuration.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

using namespace orvens;
using fuzz::Check;

// The value ImagePath holds before each read; any other value afterwards was set by a line of the
// input, while a line that sets exactly this path escapes the checks below.
const QString kDefault = QStringLiteral("/opt/orvens/");

// Each call starts from a fresh Configuration, so two calls on variants of one file can be
// compared field by field.
Configuration Apply(QByteArrayView bytes)
{
    Configuration config;
    config.ImagePath = kDefault;
    ApplyConfigurationText(bytes, config);
    return config;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArrayView input(data, static_cast<qsizetype>(size));
    const Configuration config = Apply(input);

    // Only a value taken from the input is checked.
    if (config.ImagePath != kDefault) {
        Check(!config.ImagePath.contains(u'\r') && !config.ImagePath.contains(u'\n'),
              "a value never holds a line end");
        Check(!config.ImagePath.startsWith(u' ') && !config.ImagePath.endsWith(u' '),
              "a value is trimmed of blanks");
        Check(input.contains("="), "a value comes from a line with an equals sign");
    }
    // This passes only while a default Configuration has ShowScreenshotButton off.
    if (!input.contains("="))
        Check(!config.ShowScreenshotButton, "without an equals sign no key takes effect");

    // CR LF and LF end lines alike (in bytes of UTF-8).
    if (!input.startsWith("\xFF\xFE") && !input.startsWith("\xFE\xFF")) {
        // Rewriting bytes is skipped for files with a UTF-16 mark, where a 0D 0A pair could span
        // two code units.
        QByteArray lf = input.toByteArray();
        lf.replace("\r\n", "\n");
        const Configuration same = Apply(lf);
        Check(same.ImagePath == config.ImagePath &&
                  same.ShowScreenshotButton == config.ShowScreenshotButton,
              "CR LF and LF line ends read alike");
    }

    // The same file in UTF-16, or with a UTF-8 mark, reads alike.
    if (fuzz::IsUtf8(std::string_view(input.data(), static_cast<std::size_t>(input.size())))) {
        // Input here is well-formed UTF-8, so no byte is replaced and the re-encodings below carry
        // the same characters.
        const QString text = QString::fromUtf8(input);
        // The view borrows text's buffer and stays valid only while text lives.
        const std::u16string_view units(reinterpret_cast<const char16_t*>(text.utf16()),
                                        static_cast<std::size_t>(text.size()));
        // Utf16File adds the mark for each byte order, so the reader must detect it.
        for (const bool littleEndian : {true, false}) {
            const std::string utf16 = fuzz::Utf16File(units, littleEndian);
            const Configuration decoded = Apply(QByteArrayView(utf16.data(), utf16.size()));
            Check(decoded.ImagePath == config.ImagePath &&
                      decoded.ShowScreenshotButton == config.ShowScreenshotButton,
                  "a UTF-16 file reads as its UTF-8 form");
        }
        // A file already marked is left out, since a second mark would become a character of the
        // text.
        if (!input.startsWith("\xEF\xBB\xBF")) {
            const Configuration marked = Apply("\xEF\xBB\xBF" + input.toByteArray());
            Check(marked.ImagePath == config.ImagePath &&
                      marked.ShowScreenshotButton == config.ShowScreenshotButton,
                  "a UTF-8 mark changes nothing");
        }
    }
    return 0;
}
