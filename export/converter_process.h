#pragma once
// Starts the image converter as a child process. The window does not wait for it; it is
// stopped when it runs past its time limit, or when SIGINT, SIGTERM or SIGHUP ends the program
// (from the first start on, those stop every running converter's process group, then end the
// program as they would have), never when the window goes away.

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

namespace orvens {

class ConverterProcess : public QObject {
    Q_OBJECT
public:
    explicit ConverterProcess(QObject* parent = nullptr);
    ~ConverterProcess() override;

    // How long the converter may run before it is stopped, with every process it started;
    // 0 (the default): without limit. Set before Start.
    void SetTimeLimit(int milliseconds) { timeLimit_ = milliseconds; }

    // Starts `program`, found through PATH, with `arguments` handed over one by one (no shell).
    // Its standard input is empty and its standard output goes to standard error. False, with
    // the reason in `error`, when it cannot be started.
    bool Start(const QString& program, const QStringList& arguments, QString* error = nullptr);

signals:
    // The process has ended; `succeeded` when it exited normally with status 0, otherwise
    // `failure` says how it ended.
    void Ended(bool succeeded, const QString& failure);

private:
    void Poll();
    void Stop();

    qint64 pid_ = -1;
    int timeLimit_ = 0;
    bool stopped_ = false;
    QTimer poll_;
    QTimer limit_;
};

}  // namespace orvens
