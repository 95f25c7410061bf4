#include "shell/lasting_settings.h"

#include "shell/configuration.h"

namespace orvens {

namespace {

const QString kGeometry = QStringLiteral("window/geometry");
const QString kLastFolder = QStringLiteral("files/last_folder");
const QString kRecent = QStringLiteral("files/recent");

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
