#include "shell/lasting_settings.h"

#include "decoding/layouts.h"

#include "shell/configuration.h"

namespace orvens {

namespace {

const QString kGeometry = QStringLiteral("window/geometry");
const QString kLastFolder = QStringLiteral("files/last_folder");
const QString kRecent = QStringLiteral("files/recent");
const QString kChartGeometry = QStringLiteral("chart/geometry");
const QString kChartSlots = QStringLiteral("chart/chosen");
// limits/<layout letter><slot> = low;high, either empty when there is none.
const QString kLimits = QStringLiteral("limits");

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
SlotLimits LastingSettings::Limits() const
{
    SlotLimits limits;
    const QString prefix = kLimits + u'/';
    for (const QString& path : settings_.allKeys()) {
        if (!path.startsWith(prefix))
            continue;
        const QString key = path.mid(prefix.size());
        bool slotOk = false;
        const int slot = key.mid(1).toInt(&slotOk);
        const LayoutTable* table = nullptr;
        for (const LayoutTable* t : kLayoutTables) {
            if (!key.isEmpty() && key.front() == QLatin1Char(t->Letter))
                table = t;
        }
        const QStringList parts = settings_.value(path).toString().split(u';');
        if (!table || !slotOk || slot < 0 || slot >= kSlotCount || parts.size() != 2)
            continue;
        SlotLimit limit;
        bool ok = false;
        if (const double low = parts[0].toDouble(&ok); ok)
            limit.Low = low;
        if (const double high = parts[1].toDouble(&ok); ok)
            limit.High = high;
        if (!limit.IsEmpty())
            limits[{table->Layout, slot}] = limit;
    }
    return limits;
}

void LastingSettings::SetLimits(const SlotLimits& limits)
{
    settings_.remove(kLimits);
    settings_.beginGroup(kLimits);
    for (const auto& [key, limit] : limits) {
        const LayoutTable* table = TableOf(key.first);
        if (!table || limit.IsEmpty())
            continue;
        const auto text = [](const std::optional<double>& v) {
            return v ? QString::number(*v, 'g', 17) : QString();
        };
        settings_.setValue(QString(QLatin1Char(table->Letter)) + QString::number(key.second),
                           text(limit.Low) + u';' + text(limit.High));
    }
    settings_.endGroup();
}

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
