#include "export/screenshot.h"

#include <algorithm>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include "export/converter_process.h"
#include "export/png_conversion.h"
#include "files/safe_file.h"
#include "files/shown_name.h"

namespace orvens {

namespace {

bool HoldsControlCharacter(const QString& path)
{
    return std::any_of(path.begin(), path.end(),
                       [](QChar c) { return c.category() == QChar::Other_Control; });
}

// Whether the file begins as every PNG does: a converter that only touched the name has not
// converted.
bool HoldsPng(const QString& path)
{
    QFile file;
    return OpenRegularFile(path, file, nullptr) &&
           file.read(8) == QByteArrayView("\x89PNG\r\n\x1a\n", 8);
}

}  // namespace

QString BitmapPath(const QString& imagePath, QDate date)
{
    return imagePath + QStringLiteral("orvens_") + date.toString(QStringLiteral("ddMMyyyy")) +
           QStringLiteral(".bmp");
}

QString ImageFilePrefix(const QString& imagePath)
{
    if (imagePath.isEmpty() || imagePath.endsWith(u'/') || imagePath.endsWith(QDir::separator()))
        return imagePath;
    // Most people write a folder without its trailing separator.
    return QFileInfo(imagePath).isDir() ? imagePath + u'/' : imagePath;
}

QString KeptPngPath(const QString& pngPath, const QDateTime& taken)
{
    // The day's name with the picture's time of day added before the extension.
    const QString time = QLatin1Char('_') + taken.toString(QStringLiteral("HHmmss"));
    if (pngPath.endsWith(QStringLiteral(".png")))
        return pngPath.chopped(4) + time + QStringLiteral(".png");
    return pngPath + time;
}

namespace {

// Moves the day's PNG aside before a newer picture takes its name; the path it was kept under,
// or an empty text when there was none. Two pictures within a second get a counted name.
QString KeepEarlierPng(const QString& pngPath)
{
    const QFileInfo png(pngPath);
    if (!png.exists() || png.isSymLink() || !png.isFile())
        return {};
    const QString kept = KeptPngPath(pngPath, png.lastModified());
    for (int n = 1; n < 100; ++n) {
        const QString candidate =
            n == 1 ? kept : kept.left(kept.size() - 4) + QStringLiteral("_%1.png").arg(n);
        if (QFileInfo(candidate).exists() || QFileInfo(candidate).isSymLink())
            continue;
        return QFile::rename(pngPath, candidate) ? candidate : QString();
    }
    return {};
}

// After a failed conversion the earlier picture takes its name back.
void RestoreEarlierPng(const QString& keptPath, const QString& pngPath)
{
    if (!keptPath.isEmpty() && !QFileInfo(pngPath).exists() && !QFileInfo(pngPath).isSymLink())
        QFile::rename(keptPath, pngPath);
}

}  // namespace

QString AnnouncedPngPath(const QString& bitmapPath)
{
    QString png = bitmapPath;
    if (png.endsWith(QStringLiteral(".bmp")))
        png.replace(png.size() - 4, 4, QStringLiteral(".png"));
    return png;
}

QStringList ConverterArguments(const QString& bitmapPath)
{
    // A relative path that starts with "-" would be read as an option.
    const QString path =
        bitmapPath.startsWith(u'-') ? QStringLiteral("./") + bitmapPath : bitmapPath;
    return {QStringLiteral("-out"),
            QStringLiteral("png"),
            QStringLiteral("-transpcolor"),
            QStringLiteral("240"),
            QStringLiteral("240"),
            QStringLiteral("240"),
            QStringLiteral("-colors"),
            QStringLiteral("256"),
            QStringLiteral("-quiet"),
            QStringLiteral("-D"),
            path};
}

Screenshot::Screenshot(ScreenshotControls controls, QObject* parent)
    : QObject(parent),
      controls_(controls),
      messageBox_([this](QMessageBox::Icon icon, const QString& title, const QString& text) {
          QMessageBox box(icon, title, text, QMessageBox::Ok, controls_.InnerArea);
          // Messages hold file paths, which may look like markup.
          box.setTextFormat(Qt::PlainText);
          box.exec();
      }),
      today_([] { return QDate::currentDate(); })
{
}

void Screenshot::TakeScreenshot()
{
    // Hiding the focused button hands the focus on, often to a text box whose caret would be
    // in the picture: nothing holds the focus while the picture is taken. Whatever happens
    // below, the button comes back for another screenshot, and the focus to where it was.
    QWidget* const window = controls_.InnerArea->window();
    struct ShowAgain {
        QWidget* button;
        QPointer<QWidget> focused;
        ~ShowAgain()
        {
            button->show();
            if (focused && focused->isVisible())
                focused->setFocus(Qt::OtherFocusReason);
        }
    } showAgain{controls_.Command1, window->focusWidget()};
    // The focus goes first: a hidden button that held it would hand it on, and the scroll
    // area around a window too big for its screen would scroll to where it went.
    if (QWidget* focused = window->focusWidget())
        focused->clearFocus();
    controls_.Command1->hide();

    Picture picture{controls_.InnerArea->grab().toImage(), today_()};
    if (converting_) {
        emit Status(BitmapPath(ImageFilePrefix(imagePath_), picture.Day) +
                    QStringLiteral(" waits for the conversion before it"));
        waiting_ = std::move(picture);
        return;
    }
    Save(picture);
}

void Screenshot::Save(const Picture& picture)
{
    const QString bitmapPath = BitmapPath(ImageFilePrefix(imagePath_), picture.Day);
    const QString pngPath = AnnouncedPngPath(bitmapPath);
    lastBitmapPath_ = bitmapPath;
    lastPngPath_ = pngPath;
    lastKeptPath_.clear();
    lastFailure_.clear();

    QString failedPath = bitmapPath;
    QString failure;
    if (!fault_.isEmpty()) {
        failure = fault_;
    } else if (HoldsControlCharacter(bitmapPath)) {
        // The system would cut the name at a NUL and write over whatever file is left named.
        failure = QStringLiteral("the folder name holds a control character");
    } else if (HoldsControlCharacter(converter_)) {
        // Cut at a NUL, the name would start another program.
        failure = QStringLiteral("the converter's name holds a control character");
    } else if (createImageFolder_ && !QDir().mkpath(imagePath_)) {
        failure = QStringLiteral("the folder cannot be made");
    } else if (const QString why = WhyNotReplaceable(pngPath); !why.isEmpty()) {
        // Known before anything is written: no bitmap is left for a PNG that cannot be made.
        failedPath = pngPath;
        failure = why;
    } else {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "bmp");
        if (!writer.write(picture.Image))
            failure = writer.errorString();
        else
            ReplaceFile(bitmapPath, bytes, &failure);
    }
    if (!failure.isEmpty()) {
        messageBox_(QMessageBox::Warning, QStringLiteral("Error"),
                    QStringLiteral("The screenshot could not be saved as %1: %2")
                        .arg(ShownName(failedPath), failure));
        return;
    }
    emit Status(bitmapPath + QStringLiteral(" saved"));

    converting_ = true;
    // The newest picture keeps the day's name, which a station may publish; none is lost.
    const QString keptPath = KeepEarlierPng(pngPath);
    lastKeptPath_ = keptPath;
    if (converter_.compare(QLatin1String(kBuiltinConverter), Qt::CaseInsensitive) == 0) {
        // Finished on the next turn of the event loop, as an outside converter would be.
        QMetaObject::invokeMethod(
            this,
            [this, image = picture.Image, bitmapPath, pngPath, keptPath] {
                QString failure;
                const bool written = WritePng(image, pngPath, &failure);
                if (written)
                    QFile::remove(bitmapPath);
                ConverterEnded(bitmapPath, pngPath, keptPath, written, failure);
            },
            Qt::QueuedConnection);
        return;
    }

    const QString program =
        converter_.isEmpty() ? QString::fromLatin1(kConverterProgram) : converter_;
    auto* converter = new ConverterProcess(this);
    converter->SetTimeLimit(timeLimit_);
    // Success is a PNG this conversion wrote, not one an earlier day left.
    const FileStamp before = StampOf(pngPath);
    if (!converter->Start(program, ConverterArguments(bitmapPath))) {
        delete converter;
        converting_ = false;
        RestoreEarlierPng(keptPath, pngPath);
        lastKeptPath_.clear();
        // nconvert is seldom installed: say how to have the PNG without it.
        if (converter_.isEmpty())
            emit Status(bitmapPath + QStringLiteral(" saved; ") +
                        QLatin1String(kBuiltinConverterHint));
        messageBox_(QMessageBox::Information, QStringLiteral("Error"),
                    converter_.isEmpty() ? QStringLiteral("nconvert.exe not found")
                                         : QStringLiteral("%1 not found").arg(ShownName(program)));
        return;
    }
    connect(
        converter, &ConverterProcess::Ended, this,
        [this, converter, bitmapPath, pngPath, keptPath, before](bool ok, const QString& failure) {
            converter->deleteLater();
            const FileStamp after = StampOf(pngPath);
            if (ok && !(after.Exists && after.Regular && after != before))
                ConverterEnded(bitmapPath, pngPath, keptPath, false,
                               QStringLiteral("the converter wrote no new PNG"));
            else if (ok && !HoldsPng(pngPath))
                ConverterEnded(bitmapPath, pngPath, keptPath, false,
                               QStringLiteral("the converter wrote a file that is no PNG"));
            else
                ConverterEnded(bitmapPath, pngPath, keptPath, ok, failure);
        });
}

void Screenshot::ConverterEnded(const QString& bitmapPath, const QString& pngPath,
                                const QString& keptPath, bool converted, const QString& failure)
{
    converting_ = false;
    lastFailure_ = converted ? QString() : failure;
    // The status names what is on disk now: the PNG once the bitmap is gone.
    QString status;
    if (converted) {
        // nconvert deletes the bitmap; a converter that leaves it has both on disk.
        status = QFileInfo::exists(bitmapPath)
                     ? bitmapPath + QStringLiteral(" and ") + QFileInfo(pngPath).fileName() +
                           QStringLiteral(" saved")
                     : pngPath + QStringLiteral(" saved");
        if (!keptPath.isEmpty())
            status += QStringLiteral("; the earlier one kept as ") + QFileInfo(keptPath).fileName();
    } else {
        RestoreEarlierPng(keptPath, pngPath);
        if (keptPath == lastKeptPath_)
            lastKeptPath_.clear();
        status = QFileInfo::exists(bitmapPath)
                     ? bitmapPath + QStringLiteral(" saved; its conversion to PNG failed")
                     : QStringLiteral("Conversion to %1 failed").arg(pngPath);
    }
    emit Status(status);
    emit Converted(converted ? pngPath + QStringLiteral(" converted and saved")
                             : QStringLiteral("Conversion to %1 failed").arg(pngPath));
    emit ConversionEnded(converted);
    if (waiting_ && !converting_) {
        const Picture next = std::move(*waiting_);
        waiting_.reset();
        Save(next);
    }
}

}  // namespace orvens
