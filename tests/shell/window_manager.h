#pragma once
// Starts openbox on the test's X server and waits until it manages windows: a window mapped
// while it is still starting may never be exposed.

#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

namespace orvens::testing {

inline void StartWindowManager(QProcess& manager)
{
    if (QStandardPaths::findExecutable("openbox").isEmpty())
        return;
    manager.start("openbox", {"--sm-disable"});
    manager.waitForStarted();
    // A window manager that runs names a window of its own on the root window; one that was
    // stopped may have left the name of a window that is gone.
    const auto output = [](const QStringList& arguments) {
        QProcess probe;
        probe.start("xprop", arguments);
        return probe.waitForFinished(2000) && probe.exitCode() == 0 ? probe.readAllStandardOutput()
                                                                    : QByteArray();
    };
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 10000) {
        const QByteArray root = output({"-root", "_NET_SUPPORTING_WM_CHECK"});
        const qsizetype hash = root.indexOf('#');
        if (hash >= 0) {
            const QString id = QString::fromLatin1(root.mid(hash + 1).trimmed());
            if (output({"-id", id, "_NET_WM_NAME"}).contains("Openbox"))
                break;
        }
        QTest::qWait(50);
    }
    QTest::qWait(100);
}

inline void StopWindowManager(QProcess& manager)
{
    if (manager.state() == QProcess::NotRunning)
        return;
    // Asked to end, it takes its windows' frames away.
    manager.terminate();
    if (!manager.waitForFinished(3000)) {
        manager.kill();
        manager.waitForFinished();
    }
}

}  // namespace orvens::testing
