#pragma once
// Starts the image converter as a child process that outlives the program if it must: the
// window never waits for it, and it is never killed when the window goes away.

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

    // Starts `program`, found through PATH, with `arguments` handed over one by one (no shell).
    // False, with the reason in `error`, when it cannot be started.
    bool Start(const QString& program, const QStringList& arguments, QString* error = nullptr);

signals:
    // The process has ended; `succeeded` when it exited normally with status 0.
    void Ended(bool succeeded);

private:
    void Poll();

    qint64 pid_ = -1;
    QTimer poll_;
};

}  // namespace orvens
