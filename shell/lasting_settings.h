#pragma once
// What the window remembers from one run to the next: its place and size, the last folder and
// the recent files. Kept by QSettings in the user's configuration folder
// ($XDG_CONFIG_HOME/orvens-telemetry/state.ini), never in conf.ini, which is the user's own.
// A state.ini that is a symbolic link, or anything but a regular file, is neither read nor
// written: nothing is remembered then, and Refusal() says why.

#include <memory>

#include <QByteArray>
#include <QList>
#include <QSettings>
#include <QString>
#include <QStringList>

#include "model/records_table.h"

namespace orvens {

class LastingSettings {
public:
    static constexpr int kRecentFiles = 8;

    LastingSettings();
    ~LastingSettings();

    QByteArray WindowGeometry() const;
    void SetWindowGeometry(const QByteArray& geometry);

    QString LastFolder() const;
    void SetLastFolder(const QString& folder);

    // The chart window's place and size, and its slots (empty when none was remembered).
    QByteArray ChartGeometry() const;
    void SetChartGeometry(const QByteArray& geometry);
    QList<int> ChartSlots() const;
    void SetChartSlots(const QList<int>& chosen);

    // The slots' low and high limits, by layout.
    SlotLimits Limits() const;
    void SetLimits(const SlotLimits& limits);

    // Newest first, at most kRecentFiles.
    QStringList RecentFiles() const;
    // Puts `path` first, once.
    void AddRecentFile(const QString& path);
    void RemoveRecentFile(const QString& path);

    // Where the settings are kept.
    QString FileName() const { return path_; }
    void Clear();

    // Why the settings are neither read nor written, or an empty text.
    const QString& Refusal() const { return refusal_; }

private:
    QVariant Value(const QString& key) const;
    void SetValue(const QString& key, const QVariant& value);
    void SetRecentFiles(const QStringList& files);

    QString path_;
    QString refusal_;
    std::unique_ptr<QSettings> settings_;  // none when refused
};

}  // namespace orvens
