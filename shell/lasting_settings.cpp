/*
 * Keeps the window's remembered state in one INI file through QSettings, and refuses that file
 * when it is a symbolic link or exists as something other than a regular file. Value and SetValue
 * are the only access to the plain keys, and both do nothing without settings_, so after a refusal
 * every getter returns an empty value and every setter is dropped. Limits are stored by layout
 * letter and slot under the limits group, chart slots as comma-separated text, and recent files as
 * a list cut to kRecentFiles.
 */
#include "shell/lasting_settings.h"

#include <QFileInfo>
#include <QStandardPaths>

#include "configuration/configuration.h"
#include "decoding/layouts.h"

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

// An INI file on every system, so that it lies in the folder of the user's conf.ini and not in
// a registry.
LastingSettings::LastingSettings()
    : path_(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + u'/' +
            QLatin1String(kConfigurationFolder) + QStringLiteral("/state.ini"))
{
    // Written through a link, the settings would replace whatever file it points to; read from
    // a FIFO or a device, they would hold up the start.
    const QFileInfo entry(path_);
    // The link test comes first because QFileInfo's exists and isFile follow a link to its target.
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

QByteArray LastingSettings::WindowGeometry() const { return Value(kGeometry).toByteArray(); }

void LastingSettings::SetWindowGeometry(const QByteArray& geometry)
{
    SetValue(kGeometry, geometry);
}

QByteArray LastingSettings::ChartGeometry() const { return Value(kChartGeometry).toByteArray(); }

void LastingSettings::SetChartGeometry(const QByteArray& geometry)
{
    SetValue(kChartGeometry, geometry);
}

SlotLimits LastingSettings::Limits() const
{
    SlotLimits limits;
    if (!settings_)
        return limits;
    // A key such as limits/X12 splits into the letter X, matched against each table's Letter, and
    // slot 12, which must lie in 0..kSlotCount-1; the value must split at ';' into exactly two
    // parts.
    const QString prefix = kLimits + u'/';
    for (const QString& path : settings_->allKeys()) {
        if (!path.startsWith(prefix))
            continue;
        const QString key = path.mid(prefix.size());
        bool slotOk = false;
        const int slot = key.mid(1).toInt(&slotOk);
        const LayoutTable* table = nullptr;
        // The loop does not stop at a match, so if two tables shared a letter, the last of them
        // would be used.
        for (const LayoutTable* t : kLayoutTables) {
            if (!key.isEmpty() && key.front() == QLatin1Char(t->Letter))
                table = t;
        }
        const QStringList parts = settings_->value(path).toString().split(u';');
        if (!table || !slotOk || slot < 0 || slot >= kSlotCount || parts.size() != 2)
            continue;
        // A side that is empty or not a number stays unset; when both sides are unset, the entry
        // is skipped.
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
    if (!settings_)
        return;
    // Removing the whole group first deletes limits that are absent from `limits`, instead of
    // leaving them from an earlier save.
    settings_->remove(kLimits);
    settings_->beginGroup(kLimits);
    for (const auto& [key, limit] : limits) {
        const LayoutTable* table = TableOf(key.first);
        if (!table || limit.IsEmpty())
            continue;
        const auto text = [](const std::optional<double>& v) {
            return v ? QString::number(*v, 'g', 17) : QString();
        };
        settings_->setValue(QString(QLatin1Char(table->Letter)) + QString::number(key.second),
                            text(limit.Low) + u';' + text(limit.High));
    }
    settings_->endGroup();
}

// Kept as text, "0,2,5", so that the file stays readable.
QList<int> LastingSettings::ChartSlots() const
{
    QList<int> chosen;
    // Empty parts are skipped and parts that are not integers are dropped, so "0,,x,5" gives 0 and
    // 5; slot ranges are not checked here.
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

QString LastingSettings::LastFolder() const { return Value(kLastFolder).toString(); }

void LastingSettings::SetLastFolder(const QString& folder) { SetValue(kLastFolder, folder); }

QStringList LastingSettings::RecentFiles() const
{
    // Empty and repeated entries in the stored list are removed, keeping the first occurrence,
    // before the list is cut to kRecentFiles.
    QStringList files = Value(kRecent).toStringList();
    files.removeAll(QString());
    files.removeDuplicates();
    return files.mid(0, kRecentFiles);
}

void LastingSettings::AddRecentFile(const QString& path)
{
    QStringList files = RecentFiles();
    // Removing `path` before prepending keeps it only once; with kRecentFiles at 8, a ninth new
    // path pushes out the oldest.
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

void LastingSettings::SetRecentFiles(const QStringList& files) { SetValue(kRecent, files); }

}  // namespace orvens
