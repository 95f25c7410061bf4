#include "shell/lasting_settings.h"

#include <QFileInfo>
#include <QStandardPaths>

#include "configuration/configuration.h"

namespace orvens {

namespace {

const QString kGeometry = QStringLiteral("window/geometry");
const QString kLastFolder = QStringLiteral("files/last_folder");
const QString kRecent = QStringLiteral("files/recent");
const QString kChartGeometry = QStringLiteral("chart/geometry");
const QString kChartSlots = QStringLiteral("chart/chosen");

}  // namespace

// An INI file on every system, so that it lies in the folder of the user's conf.ini and not in
// a registry.
LastingSettings::LastingSettings()
    : path_(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + u'/' +
            QLatin1String(kConfigurationFolder) + QStringLiteral("/state.ini"))
{
    // Written through a link, the settings would replace whatever file it points to; read from
    // a FIFO or a device, they would hold up the start.
    const QFileInfo entry(path_);
    if (entry.isSymLink())
        refusal_ = QStringLiteral("it is a symbolic link");
    else if (entry.exists() && !entry.isFile())
        refusal_ = QStringLiteral("it is not a regular file");
    if (refusal_.isEmpty())
        settings_ = std::make_unique<QSettings>(path_, QSettings::IniFormat);
}

LastingSettings::~LastingSettings() = default;

QVariant LastingSettings::Value(const QString& key) const
{
    return settings_ ? settings_->value(key) : QVariant();
}

void LastingSettings::SetValue(const QString& key, const QVariant& value)
{
    if (settings_)
        settings_->setValue(key, value);
}

void LastingSettings::Clear()
{
    if (settings_)
        settings_->clear();
}

QByteArray LastingSettings::WindowGeometry() const
{
    return Value(kGeometry).toByteArray();
}

void LastingSettings::SetWindowGeometry(const QByteArray& geometry)
{
    SetValue(kGeometry, geometry);
}

QByteArray LastingSettings::ChartGeometry() const
{
    return Value(kChartGeometry).toByteArray();
}

void LastingSettings::SetChartGeometry(const QByteArray& geometry)
{
    SetValue(kChartGeometry, geometry);
}

// Kept as text, "0,2,5", so that the file stays readable.
QList<int> LastingSettings::ChartSlots() const
{
    QList<int> chosen;
    for (const QString& part : Value(kChartSlots).toString().split(u',', Qt::SkipEmptyParts)) {
        bool ok = false;
        const int slot = part.trimmed().toInt(&ok);
        if (ok)
            chosen.append(slot);
    }
    return chosen;
}

void LastingSettings::SetChartSlots(const QList<int>& chosen)
{
    QStringList parts;
    for (const int slot : chosen)
        parts << QString::number(slot);
    SetValue(kChartSlots, parts.join(u','));
}

QString LastingSettings::LastFolder() const
{
    return Value(kLastFolder).toString();
}

void LastingSettings::SetLastFolder(const QString& folder)
{
    SetValue(kLastFolder, folder);
}

QStringList LastingSettings::RecentFiles() const
{
    QStringList files = Value(kRecent).toStringList();
    files.removeAll(QString());
    files.removeDuplicates();
    return files.mid(0, kRecentFiles);
}

void LastingSettings::AddRecentFile(const QString& path)
{
    QStringList files = RecentFiles();
    files.removeAll(path);
    files.prepend(path);
    SetRecentFiles(files.mid(0, kRecentFiles));
}

void LastingSettings::RemoveRecentFile(const QString& path)
{
    QStringList files = RecentFiles();
    files.removeAll(path);
    SetRecentFiles(files);
}

void LastingSettings::SetRecentFiles(const QStringList& files)
{
    SetValue(kRecent, files);
}

}  // namespace orvens
