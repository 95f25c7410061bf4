#include "shell/lasting_settings.h"

#include "configuration/configuration.h"

namespace orvens {

namespace {

const QString kGeometry = QStringLiteral("window/geometry");
const QString kLastFolder = QStringLiteral("files/last_folder");
const QString kRecent = QStringLiteral("files/recent");
const QString kChartGeometry = QStringLiteral("chart/geometry");
const QString kChartSlots = QStringLiteral("chart/chosen");

}  // namespace

// An INI file on every system, so that it lies in a folder beside conf.ini's and not in a
// registry.
LastingSettings::LastingSettings()
    : settings_(QSettings::IniFormat, QSettings::UserScope,
                QLatin1String(kConfigurationFolder), QStringLiteral("state"))
{
}

QByteArray LastingSettings::WindowGeometry() const
{
    return settings_.value(kGeometry).toByteArray();
}

void LastingSettings::SetWindowGeometry(const QByteArray& geometry)
{
    settings_.setValue(kGeometry, geometry);
}

QByteArray LastingSettings::ChartGeometry() const
{
    return settings_.value(kChartGeometry).toByteArray();
}

void LastingSettings::SetChartGeometry(const QByteArray& geometry)
{
    settings_.setValue(kChartGeometry, geometry);
}

// Kept as text, "0,2,5", so that the file stays readable.
QList<int> LastingSettings::ChartSlots() const
{
    QList<int> chosen;
    for (const QString& part : settings_.value(kChartSlots).toString().split(u',', Qt::SkipEmptyParts)) {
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
    settings_.setValue(kChartSlots, parts.join(u','));
}

QString LastingSettings::LastFolder() const
{
    return settings_.value(kLastFolder).toString();
}

void LastingSettings::SetLastFolder(const QString& folder)
{
    settings_.setValue(kLastFolder, folder);
}

QStringList LastingSettings::RecentFiles() const
{
    QStringList files = settings_.value(kRecent).toStringList();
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
    settings_.setValue(kRecent, files);
}

}  // namespace orvens
