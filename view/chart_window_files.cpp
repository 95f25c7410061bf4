// The chart window's pictures and data as files.

#include <QBuffer>
#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QGraphicsRectItem>
#include <QImage>
#include <QMessageBox>
#include <QPainter>
#include <QSvgGenerator>
#include <QtCharts/QChartView>

#include "files/safe_file.h"
#include "view/chart_window.h"
#include "view/plot_view.h"

namespace orvens {

// Builds the whole file in memory first and hands the bytes to ReplaceFile only at the end, so a
// failed picture writes nothing; the format follows the name's ending in any case, and lastError_
// holds the reason on every false return.
bool ChartWindow::SavePicture(const QString& path)
{
    lastError_.clear();
    // The chart lays itself out when asked to: a legend or axis just changed is drawn as it
    // will be shown.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    // An axis replaced since the event loop last ran still has its labels in the scene.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The hover text is hidden first so that it is not drawn into the picture.
    lines_->HideHover();
    const QString suffix = QFileInfo(path).suffix().toLower();
    QByteArray bytes;
    if (suffix == QLatin1String("png")) {
        // The view is grabbed as it is on screen, at its present size in pixels.
        const QImage image = view_->grab().toImage();
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        if (image.isNull() || !image.save(&buffer, "PNG")) {
            lastError_ = QStringLiteral("the picture could not be made");
            return false;
        }
    } else if (suffix == QLatin1String("svg")) {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QSvgGenerator svg;
        svg.setOutputDevice(&buffer);
        svg.setSize(view_->size());
        // Size and view box both match the view in pixels, so one unit of the SVG is one pixel of
        // the view.
        svg.setViewBox(QRect(QPoint(0, 0), view_->size()));
        svg.setTitle(windowTitle());
        QPainter painter(&svg);
        view_->render(&painter);
        // Ending the painter finishes the SVG in the buffer before its bytes are written out.
        painter.end();
    } else {
        lastError_ = QStringLiteral("a picture's name must end in .png or .svg");
        return false;
    }
    return ReplaceFile(path, bytes, &lastError_);
}

bool ChartWindow::SaveData(const QString& path)
{
    lastError_.clear();
    // The CSV is streamed piece by piece through the writer that ReplaceFileWith gives; each piece
    // is passed on as a view over its bytes, and the writer's result is returned to WriteChartCsv.
    return ReplaceFileWith(
        path,
        [this](const ByteWriter& write) {
            WriteChartCsv(records_, plot_, [&write](std::string_view piece) {
                return write(QByteArrayView(piece.data(), qsizetype(piece.size())));
            });
        },
        &lastError_);
}

void ChartWindow::ShowFailure(const QString& what)
{
    QMessageBox::warning(this, QStringLiteral("Error"),
                         QStringLiteral("%1: %2").arg(what, lastError_));
}

namespace {

// A name without an extension gets the chosen type's, as Export does.
QString AskSavePath(QWidget* parent, const QString& title, const QString& filters)
{
    QFileDialog dialog(parent, title);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilters(filters.split(QStringLiteral(";;")));
    // For "PNG picture (*.png)" the text after "(*." is "png)", and dropping its last character
    // gives "png"; a filter without "(*." gives no suffix.
    const auto suffixOf = [](const QString& filter) {
        const qsizetype dot = filter.indexOf(QStringLiteral("(*."));
        return dot < 0 ? QString() : filter.mid(dot + 3).chopped(1);
    };
    dialog.setDefaultSuffix(suffixOf(dialog.selectedNameFilter()));
    // Choosing another filter changes the suffix added to a bare name, so "chart" saved as SVG
    // becomes "chart.svg".
    QObject::connect(
        &dialog, &QFileDialog::filterSelected, &dialog,
        [&dialog, suffixOf](const QString& filter) { dialog.setDefaultSuffix(suffixOf(filter)); });
    // A cancelled dialog gives an empty path, which the callers take as nothing to save.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

}  // namespace

void ChartWindow::AskSavePicture()
{
    const QString path = AskSavePath(this, QStringLiteral("Save picture"),
                                     QStringLiteral("PNG picture (*.png);;SVG picture (*.svg)"));
    // An error is shown only when a path was chosen and the save then failed.
    if (!path.isEmpty() && !SavePicture(path))
        ShowFailure(QStringLiteral("Cannot save the picture"));
}

void ChartWindow::AskSaveData()
{
    const QString path =
        AskSavePath(this, QStringLiteral("Save data"), QStringLiteral("CSV (*.csv)"));
    if (!path.isEmpty() && !SaveData(path))
        ShowFailure(QStringLiteral("Cannot save the data"));
}

}  // namespace orvens
