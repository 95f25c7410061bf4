#pragma once
// The screenshot button's work: render the window's inner area without the button, save it as
// a dated bitmap, and have the outside converter turn it into a PNG beside it.

#include <functional>
#include <optional>

#include <QDate>
#include <QDateTime>
#include <QImage>
#include <QMessageBox>
#include <QObject>
#include <QString>
#include <QStringList>

class QWidget;

namespace orvens {

class ConverterProcess;

// The window parts the screenshot reads: what is written is told by its signals.
struct ScreenshotControls {
    QWidget* InnerArea = nullptr;  // what the picture shows
    QWidget* Command1 = nullptr;   // hidden while the picture is taken
};

// ImagePath + "orvens_" + the date as DDMMYYYY + ".bmp".
QString BitmapPath(const QString& imagePath, QDate date);
// What the file names are appended to: an image path that names an existing folder is that
// folder, written with or without its trailing separator; anything else is a prefix as it is.
QString ImageFilePrefix(const QString& imagePath);
// The name a day's PNG is kept under when a newer picture takes its name: its own time of
// day added, orvens_DDMMYYYY_HHMMSS.png beside it.
QString KeptPngPath(const QString& pngPath, const QDateTime& taken);
// The bitmap path with its ".bmp" extension changed to ".png"; folders are left alone.
QString AnnouncedPngPath(const QString& bitmapPath);
// The converter's arguments; the path is one argument, whatever characters it holds, and
// never one that reads as an option.
QStringList ConverterArguments(const QString& bitmapPath);

inline constexpr const char* kConverterProgram = "nconvert";
// How long a converter may run before it is stopped, by default.
inline constexpr int kConverterTimeLimitSeconds = 60;
// The converter name (in any case) that has the program write the PNG itself.
inline constexpr const char* kBuiltinConverter = "BUILTIN";
// Added to the status line when nconvert cannot be started.
inline constexpr const char* kBuiltinConverterHint =
    "for a PNG without nconvert, put CONVERTER = BUILTIN in conf.ini";

class Screenshot : public QObject {
    Q_OBJECT
public:
    using MessageBox =
        std::function<void(QMessageBox::Icon icon, const QString& title, const QString& text)>;

    Screenshot(ScreenshotControls controls, QObject* parent = nullptr);

    void SetImagePath(const QString& imagePath) { imagePath_ = imagePath; }
    const QString& ImagePath() const { return imagePath_; }
    // Whether a missing image folder is made before the bitmap is written.
    void SetCreateImageFolder(bool create) { createImageFolder_ = create; }
    // Empty: nconvert found on PATH; kBuiltinConverter: the PNG is written in-process; anything
    // else: that program, started as nconvert would be.
    void SetConverter(const QString& converter) { converter_ = converter; }
    // Why every screenshot is refused before anything is written (a setting that cannot be
    // used as written), or empty.
    void SetFault(const QString& why) { fault_ = why; }
    // How long an outside converter may run before it is stopped and the conversion fails.
    void SetConverterTimeLimit(int milliseconds) { timeLimit_ = milliseconds; }

    // Seams for tests: how a message is shown, and what day it is.
    void SetMessageBox(MessageBox messageBox) { messageBox_ = std::move(messageBox); }
    void SetToday(std::function<QDate()> today) { today_ = std::move(today); }

    // Takes the picture at once. Its bitmap is written and converted when the conversion of
    // an earlier picture has ended, since all of a day's screenshots share their file names;
    // of several pictures waiting, the last one is kept.
    void TakeScreenshot();

    // The paths of the last screenshot's bitmap and of the PNG asked of the converter.
    const QString& LastBitmapPath() const { return lastBitmapPath_; }
    const QString& LastPngPath() const { return lastPngPath_; }
    // Where the day's earlier PNG was kept when the last screenshot took its name, or empty.
    const QString& LastKeptPath() const { return lastKeptPath_; }
    // Why the last conversion failed, or an empty text.
    const QString& LastFailure() const { return lastFailure_; }

signals:
    // What the status line says: the bitmap saved, or waiting.
    void Status(const QString& text);
    // How the conversion ended, for the window's title label; then ConversionEnded.
    void Converted(const QString& text);
    void ConversionEnded(bool succeeded);

private:
    struct Picture {
        QImage Image;
        QDate Day;
    };
    void Save(const Picture& picture);
    void ConverterEnded(const QString& bitmapPath, const QString& pngPath, const QString& keptPath,
                        bool converted, const QString& failure);

    ScreenshotControls controls_;
    QString imagePath_;
    bool createImageFolder_ = false;
    QString converter_;
    QString fault_;
    int timeLimit_ = kConverterTimeLimitSeconds * 1000;
    MessageBox messageBox_;
    std::function<QDate()> today_;
    QString lastBitmapPath_;
    QString lastPngPath_;
    QString lastKeptPath_;
    QString lastFailure_;
    bool converting_ = false;
    std::optional<Picture> waiting_;
};

}  // namespace orvens
