// The window's sound: recordings opened as logs are, and a sound card decoded live into the
// box, with the waterfall strip.

#include <cmath>

#include <QAction>
#include <QDir>
#include <QDockWidget>
#include <QFile>
#include <QFileInfo>
#include <QInputDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollBar>
#include <QTextDocument>

#include "audio/recording_reader.h"
#include "audio/sound_input.h"
#include "audio/start_time.h"
#include "files/shown_name.h"
#include "shell/main_menus.h"
#include "shell/main_window.h"
#include "shell/window_archive.h"
#include "view/waterfall.h"

namespace orvens {

namespace {

// A count of exactly one reads as "1 record"; any other count, zero included, takes the plural
// word, so Plural(0, "line", "lines") gives "0 lines".
QString Plural(std::int64_t n, const char* one, const char* many)
{
    return n == 1 ? QStringLiteral("1 %1").arg(QLatin1String(one))
                  : QStringLiteral("%1 %2").arg(n).arg(QLatin1String(many));
}

}  // namespace

// The strip sits in a dock that cannot be moved, closed or floated, and stays hidden until
// ListenAudio shows it. A pin asked for on the strip goes to the listener first, then to the strip
// and the status line, so the three show the same pin; an empty hz is passed on as it is.
void Form1::BuildWaterfall()
{
    // The strip sits under the window's design, shown while listening only.
    waterfall_ = new Waterfall;
    waterfallDock_ = new QDockWidget(QStringLiteral("Band"), this);
    waterfallDock_->setObjectName(QStringLiteral("WaterfallDock"));
    waterfallDock_->setFeatures(QDockWidget::NoDockWidgetFeatures);
    waterfallDock_->setWidget(waterfall_);
    addDockWidget(Qt::BottomDockWidgetArea, waterfallDock_);
    waterfallDock_->hide();
    connect(waterfall_, &Waterfall::PinAsked, this, [this](std::optional<double> hz) {
        // waterfall_ outlives each listener, so a pin asked for after listening ended is dropped
        // here.
        if (!listener_)
            return;
        listener_->Pin(hz);
        waterfall_->SetPinned(hz);
        ShowListenStatus();
    });
}

void Form1::ShowWaterfall(bool show)
{
    // Doing nothing when the dock is already in the asked state means waterfallGrow_ is added once
    // per show and given back once per hide.
    if (show == !waterfallDock_->isHidden())
        return;
    // A hidden, maximized or full-screen window keeps its size: the strip then takes its room from
    // the design, and waterfallGrow_ stays 0, so hiding gives nothing back.
    const bool resizable = isVisible() && !isMaximized() && !isFullScreen();
    // The window grows by the strip, as far as the screen has room, so that the design keeps
    // its room; and gives it back.
    if (show) {
        waterfallDock_->show();
        waterfallGrow_ = 0;
        if (!resizable)
            return;
        const QRect room = screen()->availableGeometry();
        // frame is what the title bar and borders add to the client height.
        const int frame = frameGeometry().height() - height();
        // For a 600-pixel window, a 150-pixel strip and 700 free pixels on the screen under a
        // 30-pixel frame, grown is min(750, 670) = 670, so the window grows by 70 only.
        const int grown =
            std::min(height() + waterfallDock_->sizeHint().height(), room.height() - frame);
        // max keeps the growth at 0 when the window is already taller than the screen leaves room
        // for.
        waterfallGrow_ = std::max(grown - height(), 0);
        resize(width(), height() + waterfallGrow_);
        // When growing pushed the frame's bottom off the screen, the window moves up until it
        // fits, but never above the screen's top.
        if (frameGeometry().bottom() > room.bottom())
            move(x(), std::max(room.top(), room.bottom() + 1 - frame - height()));
    } else {
        waterfallDock_->hide();
        // Shrinks by what was added, but not below the smallest height the layout allows, in case
        // the user resized the window meanwhile.
        if (resizable && waterfallGrow_ > 0)
            resize(width(), std::max(height() - waterfallGrow_, minimumSizeHint().height()));
        waterfallGrow_ = 0;
    }
}

// The reader is opened before anything stops, so a recording that cannot be read leaves any
// following or listening running; only then are they stopped and the recording decoded through
// LoadText.
bool Form1::OpenRecording(const QString& path)
{
    const QFileInfo info(path);
    const QString name = ShownName(info.fileName());
    audio::RecordingReader reader;
    std::string error;
    if (!reader.Open(QFile::encodeName(path).toStdString(), error)) {
        messageBox_(
            QMessageBox::Warning, QStringLiteral("Error"),
            QStringLiteral("Cannot open %1: %2")
                .arg(ShownName(QDir::toNativeSeparators(path)), QString::fromStdString(error)));
        return false;
    }
    if (follower_)
        StopFollowing();
    StopListening();
    // The start time is sought from the path and the reader's origination stamp and duration; when
    // none is found, at stays empty and the status line says times count from the start.
    const audio::RecordingStart start =
        audio::FindRecordingStart(QFile::encodeName(path).toStdString(), std::nullopt,
                                  reader.Origination(), reader.Duration());
    std::optional<double> at;
    if (start.At)
        at = double(*start.At);
    QString reason;
    std::int64_t lines = 0;
    // A failure with an empty reason, as after a cancel, shows no message.
    if (!LoadText(RecordingPieces(reader, at, doubts_, largestLog_, &reason, &lines), name)) {
        if (!reason.isEmpty())
            messageBox_(QMessageBox::Warning, QStringLiteral("Error"),
                        QStringLiteral("Cannot open %1: %2")
                            .arg(ShownName(QDir::toNativeSeparators(path)), reason));
        return false;
    }
    LogOpened(info.absoluteFilePath());
    // The archive takes the whole box text under the recording's absolute path, with the same
    // doubts_ used to decode it.
    archive_->Take(text8_->toPlainText(), info.absoluteFilePath(), WindowArchive::Piece::Whole,
                   doubts_);
    // A new recording starts at its first record, as a log does.
    view_->Controls().HScroll1->setValue(1);
    const QString when = start.At ? QStringLiteral("starts %1 UTC (from %2)")
                                        .arg(QString::fromStdString(audio::DateTimeText(*start.At)),
                                             QString::fromStdString(start.Source))
                                  : QStringLiteral("start time unknown, times from its start");
    text7_->setText(QStringLiteral("Opened %1: %2 heard, %3; %4")
                        .arg(name, Plural(lines, "line", "lines"),
                             Plural(records_->RecordCount(), "record", "records"), when));
    return true;
}

void Form1::MenuFileListenClick()
{
    bool ok = false;
    const QString device = QInputDialog::getText(
        this, QStringLiteral("Listen"),
        QStringLiteral("Sound input to decode (empty: the default input; the receiver's audio "
                       "played on this computer: its output's name followed by .monitor):"),
        QLineEdit::Normal, QString(), &ok);
    // An empty answer still listens, to the default input; only cancelling the dialog leaves ok
    // false.
    if (ok)
        ListenAudio(device.trimmed());
}

// The input is opened first, so a device that fails leaves present following or listening as they
// were. Then following stops, an earlier listener ends without a status message, the new
// listener's signals are wired to this window, and the strip is cleared and shown.
bool Form1::ListenAudio(const QString& device)
{
    if (loading_)
        return false;
    std::string error;
    std::unique_ptr<audio::SoundInput> input =
        audio::OpenSoundInput(device.toStdString(), "orvens-telemetry", error);
    if (!input) {
        messageBox_(QMessageBox::Warning, QStringLiteral("Error"),
                    QStringLiteral("Cannot listen to %1: %2")
                        .arg(device.isEmpty() ? QStringLiteral("the default input") : device,
                             QString::fromStdString(error)));
        return false;
    }
    if (follower_)
        StopFollowing();
    EndListening();
    listener_ = std::make_unique<SoundListener>(std::move(input), doubts_);
    // Notes and tones from an earlier listener must not show in the new one's status.
    listenNote_.clear();
    tones_.clear();
    connect(listener_.get(), &SoundListener::LinesHeard, this, &Form1::AppendHeard);
    connect(listener_.get(), &SoundListener::TonesHeard, this,
            [this](const std::vector<HeardTone>& tones) {
                // Kept for ShowListenStatus, which picks the tone to name from them.
                tones_ = tones;
                std::vector<double> hz;
                for (const HeardTone& tone : tones)
                    hz.push_back(tone.Hz);
                waterfall_->SetTones(std::move(hz));
                ShowListenStatus();
            });
    connect(listener_.get(), &SoundListener::SpectrumRow, this,
            [this](double lowHz, double highHz, const std::vector<float>& db) {
                waterfall_->AddRow(lowHz, highHz, db, SoundListener::kRowSeconds);
            });
    connect(listener_.get(), &SoundListener::Failed, this, [this](const QString& reason) {
        // The device name is read here because listener_ is empty once EndListening has given it
        // up.
        const QString device = listener_ ? listener_->Device() : QString();
        EndListening();
        const QString why = QStringLiteral("Stopped listening to %1: %2").arg(device, reason);
        text7_->setText(why);
        messageBox_(QMessageBox::Warning, QStringLiteral("Error"), why);
    });
    waterfall_->Clear();
    ShowWaterfall(true);
    menus_->StopListening()->setEnabled(true);
    ShowListenStatus();
    return true;
}

void Form1::AppendHeard(const QString& lines, const FrameDoubts& doubts)
{
    // Lines that arrive while a log loads, or after listening ended, are dropped.
    if (loading_ || lines.isEmpty() || !listener_)
        return;
    // Open's limit holds for what listening takes in too.
    if (text8_->document()->characterCount() + lines.size() > largestLog_) {
        const QString device = listener_->Device();
        EndListening();
        const QString why =
            QStringLiteral("Stopped listening to %1: the paste box would hold more than %2 MB")
                .arg(device)
                .arg(largestLog_ >> 20);
        text7_->setText(why);
        messageBox_(QMessageBox::Warning, QStringLiteral("Error"), why);
        return;
    }
    if (openedUndoSteps_ >= 0)
        openedUndoSteps_ = 0;  // appending empties the history
    appending_ = true;
    AppendLogLines(text8_, slicedEdit_, lines);
    appending_ = false;
    // Only the new lines go to the archive, as a Piece::More under the device's name, with the
    // doubts the listener sent with them.
    archive_->Take(lines, listener_->Device(), WindowArchive::Piece::More, doubts);
    ShowListenStatus();
}

void Form1::ShowListenStatus()
{
    // Once listening ends nothing is redrawn here, as StopListening and the failure handler write
    // their own line.
    if (!listener_)
        return;
    QString heard = QStringLiteral("nothing heard yet");
    // The tone the decoder is held to, else the one heard best.
    const HeardTone* shown = nullptr;
    // With a pin, the tone nearest it wins, the 1e9 Hz start letting the first tone win at once;
    // tones at 600 and 720 Hz with a pin at 700 Hz name 720. Without a pin, the highest SNR wins,
    // the earlier tone on ties.
    for (const HeardTone& tone : tones_) {
        const std::optional<double> pinned = listener_->Pinned();
        if (pinned ? std::abs(tone.Hz - *pinned) < std::abs((shown ? shown->Hz : 1e9) - *pinned)
                   : !shown || tone.SnrDb > shown->SnrDb)
            shown = &tone;
    }
    if (shown)
        heard = QStringLiteral("%1 Hz, %2 WPM, SNR %3 dB")
                    .arg(std::lround(shown->Hz))
                    .arg(std::lround(shown->Wpm))
                    .arg(std::lround(shown->SnrDb));
    // The count covers every reported tone, the named one included.
    if (tones_.size() > 1)
        heard += QStringLiteral(" (%1 signals)").arg(tones_.size());
    if (listener_->Pinned())
        heard += QStringLiteral("; held to %1 Hz").arg(std::lround(*listener_->Pinned()));
    text7_->setText(
        QStringLiteral("Listening to %1: %2; %3")
            .arg(listener_->Device(), Plural(records_->RecordCount(), "record", "records"), heard));
    text7_->setCursorPosition(0);  // the start shows, where the line is too narrow
}

// Ends listening without a status message, for callers that write their own.
void Form1::EndListening()
{
    if (!listener_)
        return;
    // It may be the sender of the lines being taken: deleted once their signal is over.
    SoundListener* ending = listener_.release();
    // Cutting the connections keeps a late signal from reaching this window once listener_ is
    // empty; as a child of the window it is freed with the window if deleteLater has not run yet.
    ending->disconnect(this);
    ending->setParent(this);
    ending->deleteLater();
    tones_.clear();
    ShowWaterfall(false);
    menus_->StopListening()->setEnabled(false);
}

// Stops at the user's asking and says how many records the box holds; does nothing when not
// listening.
void Form1::StopListening()
{
    if (!listener_)
        return;
    const QString device = listener_->Device();
    EndListening();
    text7_->setText(QStringLiteral("Stopped listening to %1: %2")
                        .arg(device, Plural(records_->RecordCount(), "record", "records")));
}

}  // namespace orvens
