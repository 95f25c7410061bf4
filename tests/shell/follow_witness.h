#pragma once
// For checks that nothing arrives: a follower of the test's own on the same file, started after
// the one under test. A follower reads on the file's change notice or on its 100 ms timer; once
// this one has taken two lines appended one after the other, the notices of both have gone
// round and its timer has run between them, with the event loop turning, so a follower that
// should have stopped would have taken the first line too. A slow machine makes it wait longer
// rather than pass early, as a fixed sleep would.

#include <QCoreApplication>
#include <QFile>
#include <QObject>
#include <QString>
#include <QTest>

#include "shell/log_follower.h"

namespace orvens::testing {

class FollowWitness {
public:
    explicit FollowWitness(const QString& path) : path_(path), follower_(path)
    {
        follower_.ReadNow();
        QObject::connect(&follower_, &LogFollower::LinesAppended,
                         [this](const QString& lines) { seen_ += lines; });
        follower_.Start();
    }

    // Appends `first`, waits for this follower to see it, then appends `second` and waits
    // again; false when either never came (a generous limit against hangs).
    bool AppendTwiceAndWait(const QByteArray& first, const QByteArray& second)
    {
        return AppendAndWait(first) && AppendAndWait(second);
    }

private:
    bool AppendAndWait(const QByteArray& line)
    {
        {
            QFile file(path_);
            if (!file.open(QIODevice::WriteOnly | QIODevice::Append) ||
                file.write(line) != line.size())
                return false;
        }
        const QString wanted = QString::fromUtf8(line);
        const bool seen = QTest::qWaitFor([&] { return seen_.endsWith(wanted); }, 10000);
        QCoreApplication::processEvents();
        return seen;
    }

    QString path_;
    LogFollower follower_;
    QString seen_;
};

}  // namespace orvens::testing
