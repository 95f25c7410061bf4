// conf.ini's reader over arbitrary bytes: whatever the file holds, the values it takes are
// well formed, and the kind of line end changes nothing.

#include <cstdint>
#include <string_view>

#include <QByteArray>

#include "shell/configuration.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

using namespace orvens;
using fuzz::Check;

const QString kDefault = QStringLiteral("/opt/orvens/");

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

    if (config.ImagePath != kDefault) {
        Check(!config.ImagePath.contains(u'\r') && !config.ImagePath.contains(u'\n'),
              "a value never holds a line end");
        Check(!config.ImagePath.startsWith(u' ') && !config.ImagePath.endsWith(u' '),
              "a value is trimmed of blanks");
        Check(input.contains("="), "a value comes from a line with an equals sign");
    }
    if (!input.contains("="))
        Check(!config.ShowScreenshotButton, "without an equals sign no key takes effect");

    // CR LF and LF end lines alike.
    QByteArray lf = input.toByteArray();
    lf.replace("\r\n", "\n");
    const Configuration same = Apply(lf);
    Check(same.ImagePath == config.ImagePath &&
              same.ShowScreenshotButton == config.ShowScreenshotButton,
          "CR LF and LF line ends read alike");
    return 0;
}
