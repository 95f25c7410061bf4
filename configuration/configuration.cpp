#include "configuration/configuration.h"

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

void ApplyLine(QStringView line, Configuration& config)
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
    }
    else if (key == u"SCREENSHOT")
        config.ShowScreenshotButton = value.toString().toUpper() == u"YES";
    else if (key == u"CONVERTER")
        config.Converter = value.toString();
    else if (key == u"CONVERTER_TIMEOUT") {
        bool number = false;
        const int seconds = value.toInt(&number);
        if (number && seconds > 0 && seconds <= 24 * 3600)
            config.ConverterTimeout = seconds;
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
    const QString text = QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
    qsizetype start = 0;
    while (start <= text.size()) {
        qsizetype end = start;
        while (end < text.size() && text[end] != u'\r' && text[end] != u'\n')
            ++end;
        ApplyLine(QStringView(text).mid(start, end - start), config);
        if (end < text.size() && text[end] == u'\r' && end + 1 < text.size() &&
            text[end + 1] == u'\n')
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
    const QString beside = WithTrailingSeparator(applicationFolder) + FileName();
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
