#pragma once
// A main window whose archive is a SQLite file of the test's own, and layout B logs to feed it.

#include <QFile>
#include <QTemporaryDir>

#include "archive/sqlite_archive.h"
#include "shell/window_archive.h"
#include "tests/shell/window_fixture.h"

namespace orvens::testing {

// A layout B line received at `when` ("2026-12-13 10:00:00", a time alone, or nothing) whose
// battery voltage byte (slot 0) is `volt`.
inline QString ArchiveLineB(const QString& when, int volt = 0x60)
{
    return (when.isEmpty() ? QString() : when + QLatin1Char(' ')) +
           QStringLiteral("qz4rb x abcd 12 %1823c3c4d5e6f7a820d")
               .arg(volt, 2, 16, QLatin1Char('0'));
}

// `count` frames `apartMinutes` apart from `start` (minutes from 2026-12-13 00:00 UTC), the
// battery byte stepping from `volt`.
inline QStringList ArchivePass(int start, int count, int apartMinutes = 1, int volt = 0x40)
{
    QStringList lines;
    for (int i = 0; i < count; ++i) {
        const QDateTime at = QDateTime(QDate(2026, 12, 13), QTime(0, 0), Qt::UTC)
                                 .addSecs(qint64(start + i * apartMinutes) * 60);
        lines << ArchiveLineB(at.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss'Z'")),
                              (volt + i * 7) % 256);
    }
    return lines;
}

class ArchiveWindowTest : public WindowTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        WindowTest::SetUp();
    }

    QString ArchiveFile() const { return folder.filePath(QStringLiteral("club archive.sqlite")); }
    WindowArchive& Archive() const { return window->Archive(); }
    QString Status() const { return Find<QLineEdit>(QStringLiteral("Text7"))->text(); }

    void TurnOn(const QString& station = QStringLiteral("DL1ABC"))
    {
        ASSERT_TRUE(Archive().SetSetup({true, station, ArchiveFile()})) << Status().toStdString();
    }

    QString WriteLog(const QString& name, const QStringList& lines) const
    {
        const QString path = folder.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write((lines.join(u'\n') + u'\n').toUtf8());
        return path;
    }

    // What the archive file holds, read as orvens-decode --from-archive reads it.
    std::vector<archive::ArchivedFrame> Stored() const
    {
        Archive().Settle();
        archive::SqliteArchive store(ArchiveFile().toStdString());
        std::vector<archive::ArchivedFrame> frames;
        store.ForEach({}, [&frames](const archive::ArchivedFrame& f) { frames.push_back(f); });
        return frames;
    }

    QTemporaryDir folder;
};

}  // namespace orvens::testing
