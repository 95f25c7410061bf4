#include "configuration/configuration.h"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringView>

#include "decoding/text_encoding.h"

namespace orvens {

namespace {

QStringView TrimSpaces(QStringView text)
{
    while (!text.isEmpty() && text.front() == u' ')
        text = text.mid(1);
    while (!text.isEmpty() && text.back() == u' ')
        text.chop(1);
    return text;
}

bool HoldsControlCharacter(QStringView text)
{
    return std::any_of(text.begin(), text.end(),
                       [](QChar c) { return c.category() == QChar::Other_Control; });
}

// Plain digits, from 1 to a day; nothing for any other text.
std::optional<int> TimeoutSeconds(QStringView value)
{
    if (value.isEmpty() || value.size() > 5)
        return std::nullopt;
    int seconds = 0;
    for (const QChar c : value) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        seconds = seconds * 10 + (c.unicode() - u'0');
    }
    if (seconds < 1 || seconds > kLongestConverterTimeout)
        return std::nullopt;
    return seconds;
}

// `valid`: the line's bytes were UTF-8. Invalid bytes were read as U+FFFD, which no file name
// holds.
void ApplyLine(QStringView line, bool valid, Configuration& config)
{
    if (line.isEmpty() || line.front() == u'#')
        return;
    const qsizetype equals = line.indexOf(u'=');
    if (equals < 0)
        return;
    const QString key = TrimSpaces(line.left(equals)).toString().toUpper();
    const QStringView value = TrimSpaces(line.mid(equals + 1));
    if (key == u"IMAGE_PATH") {
        config.ImagePath = value.toString();
        config.CreateImageFolder = false;
        config.ImagePathFault =
            valid ? QString() : QStringLiteral("IMAGE_PATH in conf.ini is not valid UTF-8");
    } else if (key == u"SCREENSHOT")
        config.ShowScreenshotButton = value.toString().toUpper() == u"YES";
    else if (key == u"CONVERTER") {
        config.Converter = value.toString();
        config.ConverterFault.clear();
        // The system would cut the name at a NUL and start another program.
        if (!valid)
            config.ConverterFault = QStringLiteral("CONVERTER in conf.ini is not valid UTF-8");
        else if (HoldsControlCharacter(value))
            config.ConverterFault =
                QStringLiteral("CONVERTER in conf.ini holds a control character");
    } else if (key == u"CONVERTER_TIMEOUT") {
        if (const std::optional<int> seconds = TimeoutSeconds(value)) {
            config.ConverterTimeout = *seconds;
        } else {
            config.Warnings << QStringLiteral(
                                   "conf.ini: CONVERTER_TIMEOUT = %1 is not a whole number "
                                   "of seconds from 1 to %2; %3 s are used")
                                   .arg(value)
                                   .arg(kLongestConverterTimeout)
                                   .arg(config.ConverterTimeout);
        }
    }
}

const QString& FileName()
{
    static const QString name = QStringLiteral("conf.ini");
    return name;
}

// UTF-8 text, whatever encoding the file was in.
void ApplyLines(std::string_view utf8, Configuration& config)
{
    // CR LF, LF and CR all end a line, whichever editor wrote the file.
    std::size_t start = 0;
    while (start <= utf8.size()) {
        std::size_t end = utf8.find_first_of("\r\n", start);
        if (end == utf8.npos)
            end = utf8.size();
        const QByteArrayView bytes(utf8.data() + start, qsizetype(end - start));
        const QString line = QString::fromUtf8(bytes);
        ApplyLine(line, line.toUtf8() == bytes, config);
        if (end + 1 < utf8.size() && utf8[end] == '\r' && utf8[end + 1] == '\n')
            ++end;
        start = end + 1;
    }
}

}  // namespace

void ApplyConfigurationText(QByteArrayView bytes, Configuration& config)
{
    ApplyLines(Utf8FromFileBytes(std::string_view(bytes.data(), bytes.size())), config);
}

QString WithTrailingSeparator(const QString& folder)
{
    const QString separator = QDir::separator();
    if (folder.endsWith(separator) || folder.endsWith(u'/'))
        return folder;
    return folder + separator;
}

QString FindConfigurationFile(const QString& applicationFolder)
{
    QString beside = WithTrailingSeparator(applicationFolder) + FileName();
    if (QFileInfo::exists(beside))
        return beside;
    // The user's file, then the system's: the order QStandardPaths lists the folders in.
    return QStandardPaths::locate(QStandardPaths::GenericConfigLocation,
                                  QLatin1String(kConfigurationFolder) + u'/' + FileName());
}

Configuration ReadConfiguration(const QString& applicationFolder)
{
    Configuration config;
    // An installed program's folder is not the user's to write into.
    if (QFileInfo(applicationFolder).isWritable()) {
        config.ImagePath = WithTrailingSeparator(applicationFolder);
    } else {
        config.ImagePath = WithTrailingSeparator(
            QStandardPaths::writableLocation(QStandardPaths::PicturesLocation));
        config.CreateImageFolder = true;
    }
    config.ConfigPath = FindConfigurationFile(applicationFolder);
    if (config.ConfigPath.isEmpty())
        config.ConfigPath = WithTrailingSeparator(applicationFolder) + FileName();

    if (!QFileInfo(config.ConfigPath).isFile())
        return config;
    QFile file(config.ConfigPath);
    if (!file.open(QIODevice::ReadOnly))
        return config;

    const QByteArray bytes = file.read(kConfigurationReadLimit);
    std::string text = Utf8FromFileBytes(std::string_view(bytes.data(), bytes.size()));
    if (!file.atEnd()) {
        // The limit cut the file: its last line may be cut too. Line ends are looked for in
        // the decoded text, where they cannot be part of another character.
        text.resize(CompleteLinesEnd(text));
    }
    ApplyLines(text, config);
    return config;
}

}  // namespace orvens
