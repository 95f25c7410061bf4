#pragma once
// A PulseAudio server of the test's own, in a temporary folder, with a null sink named
// "radio": what is played into it is heard on "radio.monitor", as a receiver's audio would be.

#include <csignal>

#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace orvens::testing {

class NullSink {
public:
    NullSink()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("pulseaudio")).isEmpty() ||
            QStandardPaths::findExecutable(QStringLiteral("paplay")).isEmpty())
            return;
        const QString run = folder_.filePath(QStringLiteral("run"));
        QDir().mkpath(run + QStringLiteral("/pulse"));
        QFile::setPermissions(
            run, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        // The clients of this process (the window's sound input) find the server here.
        qputenv("XDG_RUNTIME_DIR", run.toLocal8Bit());
        qputenv("PULSE_RUNTIME_PATH", (run + QStringLiteral("/pulse")).toLocal8Bit());
        qputenv("HOME", folder_.path().toLocal8Bit());
        server_.setProgram(QStringLiteral("pulseaudio"));
        server_.setArguments(
            {QStringLiteral("-n"), QStringLiteral("--daemonize=no"),
             QStringLiteral("--exit-idle-time=-1"), QStringLiteral("--disallow-exit"),
             QStringLiteral("--system=false"), QStringLiteral("--load=module-native-protocol-unix"),
             QStringLiteral("--load=module-null-sink sink_name=radio"),
             QStringLiteral("--log-target=file:") + folder_.filePath(QStringLiteral("pulse.log"))});
        server_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        server_.start();
        if (!server_.waitForStarted())
            return;
        for (int i = 0; i < 100 && !ready_; ++i) {
            QProcess info;
            info.start(QStringLiteral("pactl"), {QStringLiteral("info")});
            ready_ = info.waitForFinished() && info.exitCode() == 0;
            if (!ready_)
                QTest::qWait(100);
        }
    }
    ~NullSink()
    {
        Freeze(false);
        player_.kill();
        player_.waitForFinished();
        server_.terminate();
        if (!server_.waitForFinished(3000))
            server_.kill();
        server_.waitForFinished();
    }
    NullSink(const NullSink&) = delete;
    NullSink& operator=(const NullSink&) = delete;

    bool Ready() const { return ready_; }
    // Plays a recording into the sink, in real time; returns at once. The buffer is short, so
    // that the sound reaches the listeners about when it is played, as a receiver's would, yet
    // long enough that a busy machine does not starve the player: the null sink would fill the
    // gap with digital silence in mid-character, which no receiver gives.
    void Play(const QString& path)
    {
        player_.start(QStringLiteral("paplay"), {QStringLiteral("--device=radio"),
                                                 QStringLiteral("--latency-msec=250"), path});
    }
    bool Playing() const { return player_.state() != QProcess::NotRunning; }
    // The server dies as a crashed one would: its clients learn it from the closed socket.
    void Kill()
    {
        server_.kill();
        server_.waitForFinished();
    }
    // The server hangs, and goes on again: its clients hear nothing meanwhile.
    void Freeze(bool frozen)
    {
        ::kill(static_cast<pid_t>(server_.processId()), frozen ? SIGSTOP : SIGCONT);
    }

private:
    QTemporaryDir folder_;
    QProcess server_;
    QProcess player_;
    bool ready_ = false;
};

}  // namespace orvens::testing
