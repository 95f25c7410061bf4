// Opens the window with a text in its paste box and saves pictures of it, for looking at the
// window by eye: window_snapshot <output folder> [text file or -] [slot to click] [row whose
// value hovers in the chart].
// Writes form1.png (the whole window as rendered) and info.png (the Info dialog).

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QThread>
#include <QTimer>

#include "shell/application.h"
#include "shell/main_window.h"
#include "view/slot_chart.h"

namespace {

QString SampleText()
{
    QStringList lines;
    const char* data[] = {"1a2b3c4d5e6f7a8b", "8f9e3c4d5e6f7a8b", "9a2b3c4d5e6f0a8b",
                          "a02b3c4d5e6f7a8b", "7a2b3c4d5e6f7a8b"};
    for (int i = 0; i < 12; ++i)
        lines << QStringLiteral("10:%1:30 QZ4RA X ABCDE 7 %2")
                     .arg(10 + i)
                     .arg(QLatin1String(data[i % 5]));
    lines << QStringLiteral("10:30:30 QZ4RB X ABCD 12 1A2B3C4D5E6F7A8B9C0D");
    return lines.join(QStringLiteral("\r\n"));
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    orvens::PrepareApplication(app);
    if (argc < 2)
        return 2;
    const QDir out(QString::fromLocal8Bit(argv[1]));
    QString text = SampleText();
    if (argc > 2 && QString::fromLocal8Bit(argv[2]) != QLatin1String("-")) {
        QFile file(QString::fromLocal8Bit(argv[2]));
        if (!file.open(QIODevice::ReadOnly))
            return 3;
        text = QString::fromUtf8(file.readAll());
    }

    orvens::Form1 window;
    window.SetScripted(true);  // the design size, and the user's settings left alone
    window.show();
    window.findChild<QPlainTextEdit*>(QStringLiteral("Text8"))->setPlainText(text);
    if (argc > 3) {
        const QString name = QStringLiteral("Option1(%1)").arg(QString::fromLocal8Bit(argv[3]));
        if (auto* option = window.findChild<QRadioButton*>(name))
            option->click();
    }
    if (argc > 4) {
        window.findChild<orvens::SlotChart*>(QStringLiteral("MSChart1"))
            ->ShowValueOf(QString::fromLocal8Bit(argv[4]).toInt());
    }
    window.findChild<QAction*>(QStringLiteral("MnuInfo"))->trigger();

    QTimer::singleShot(500, [&] {
        window.grab().save(out.filePath(QStringLiteral("form1.png")));
        if (window.InfoDialog())
            window.InfoDialog()->grab().save(out.filePath(QStringLiteral("info.png")));
        if (qEnvironmentVariableIsSet("SNAPSHOT_STAY"))
            return;
        QApplication::quit();
    });
    return app.exec();
}
